#include "platform/tray/X11Backdrop.hpp"

#include "platform/windowing/WindowHints.hpp"

#include <QSocketNotifier>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdlib>

namespace mufflin::platform {

namespace {

template <class Reply> using XcbReply = std::unique_ptr<Reply, decltype(&free)>;

template <class Reply> XcbReply<Reply> owned(Reply* reply) {
    return XcbReply<Reply>(reply, &free);
}

xcb_atom_t internAtom(xcb_connection_t* c, const QByteArray& name) {
    auto reply = owned(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QList<quint32> cardinals(xcb_get_property_reply_t* reply) {
    QList<quint32> values;
    if (!reply || reply->format != 32) return values;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < count; ++i)
        values << data[i];
    return values;
}

QString colourName(const std::optional<QColor>& colour) {
    return colour ? colour->name() : QStringLiteral("unknown");
}

} // namespace

struct X11Backdrop::Connection {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t managerMessage = XCB_ATOM_NONE;
    xcb_atom_t colours = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t dockType = XCB_ATOM_NONE;
    // The first event number of DAMAGE; 0 without the extension.
    uint8_t damageEvent = 0;
    ~Connection() {
        if (c) xcb_disconnect(c);
    }

    void selectEvents(xcb_window_t window, uint32_t mask) const {
        xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    }

    // A window's pixels in that rectangle (its own coordinates), with what its children show
    // where they have its depth; null unless they come as 32-bit true colour.
    QImage imageOf(xcb_window_t window, const QRect& rect) const {
        if (rect.isEmpty()) return {};
        auto reply = owned(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(rect.x()), int16_t(rect.y()),
                          uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
            nullptr));
        if (!reply || (reply->depth != 24 && reply->depth != 32)) return {};
        const xcb_setup_t* setup = xcb_get_setup(c);
        if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return {};
        bool fourBytes = false;
        for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
            if (formats.data->depth == reply->depth) fourBytes = formats.data->bits_per_pixel == 32;
        if (!fourBytes || !isPlainTrueColour(reply->visual)) return {};
        const int bytes = xcb_get_image_data_length(reply.get());
        if (bytes < rect.width() * rect.height() * 4) return {};
        // A 32-bit window's pixels are premultiplied, as a compositing manager blends them.
        const QImage image(xcb_get_image_data(reply.get()), rect.width(), rect.height(), rect.width() * 4,
                           reply->depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        return image.copy();
    }

    // What the screen shows of a window's rectangle. A window of 32 bits is translucent: the
    // screen shows it blended over what is under it by a compositing manager, or without one
    // as its colours are, and either way the screen's own pixels say what a person sees.
    QImage shownOf(xcb_window_t window, const QRect& rect) const {
        QImage image = imageOf(window, rect);
        if (image.format() != QImage::Format_ARGB32_Premultiplied) return image;
        auto at = owned(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, screen->root, int16_t(rect.x()), int16_t(rect.y())),
            nullptr));
        if (!at) return image;
        const QImage shown = imageOf(screen->root, QRect(QPoint(at->dst_x, at->dst_y), rect.size()));
        return shown.isNull() ? image : shown;
    }

    bool isPlainTrueColour(xcb_visualid_t visual) const {
        for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == visual)
                    return visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00 &&
                           visuals.data->blue_mask == 0xff;
        return false;
    }
};

std::unique_ptr<X11Backdrop> X11Backdrop::open() {
    if (!isX11()) return nullptr;
    auto x = std::make_unique<Connection>();
    int screenNumber = 0;
    x->c = xcb_connect(nullptr, &screenNumber);
    if (!x->c || xcb_connection_has_error(x->c)) return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x->c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) return nullptr;
    x->screen = screens.data;
    xcb_connection_t* c = x->c;
    x->selection = internAtom(c, QByteArray("_NET_SYSTEM_TRAY_S") + QByteArray::number(screenNumber));
    x->managerMessage = internAtom(c, "MANAGER");
    x->colours = internAtom(c, "_NET_SYSTEM_TRAY_COLORS");
    x->wmPid = internAtom(c, "_NET_WM_PID");
    x->windowType = internAtom(c, "_NET_WM_WINDOW_TYPE");
    x->dockType = internAtom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (damage && damage->present) {
        owned(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
        x->damageEvent = damage->first_event;
    }
    return std::unique_ptr<X11Backdrop>(new X11Backdrop(std::move(x)));
}

X11Backdrop::X11Backdrop(std::unique_ptr<Connection> connection) : x_(std::move(connection)) {
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(x_->c), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11Backdrop::readEvents);
    // A new tray announces itself to the root window's structure listeners.
    watch({});
    xcb_flush(x_->c);
}

X11Backdrop::~X11Backdrop() {
    // The server drops the damage objects and the selected events with the connection. The
    // notifier goes before the connection whose descriptor it watches.
    delete notifier_;
    notifier_ = nullptr;
}

void X11Backdrop::followIcon(quint32 iconWindow) {
    if (icon_ == iconWindow && !pid_) return;
    icon_ = iconWindow;
    pid_ = 0;
    read();
}

void X11Backdrop::followPanelsOf(qint64 pid) {
    if (pid_ == pid && !icon_) return;
    pid_ = pid;
    icon_ = 0;
    manager_ = 0;
    read();
}

void X11Backdrop::readSoon() {
    if (settling_.isRunning()) return;
    settling_ = readAfterSettling(this);
}

Task X11Backdrop::readAfterSettling(QPointer<X11Backdrop> self) {
    const bool slept = co_await sleepFor(settle);
    if (!slept || !self) co_return;
    self->settling_.detach();
    self->read();
}

void X11Backdrop::read() {
    TrayIcon::Backdrop next;
    std::optional<QColor> nextEdge;
    QList<quint32> surfaces;
    if (icon_)
        readTray(next, nextEdge, surfaces);
    else if (pid_)
        readPanels(next, surfaces);
    // A window first read here may be repainted between that read and the start of its
    // watch (a tray painting its panel just after it took the icon in), which no repaint
    // event would report: read once more when it has settled.
    if (watch(surfaces)) readSoon();
    xcb_flush(x_->c);
    if (next == backdrop_ && nextEdge == iconEdge_) return;
    if (next != backdrop_)
        log_.info(QStringLiteral("The tray icon sits on %1; the tray's colour for icons is %2")
                      .arg(colourName(next.background), colourName(next.foreground)));
    backdrop_ = next;
    iconEdge_ = nextEdge;
    emit changed();
}

void X11Backdrop::readTray(TrayIcon::Backdrop& next, std::optional<QColor>& nextEdge,
                           QList<quint32>& surfaces) {
    xcb_connection_t* c = x_->c;
    const xcb_window_t root = x_->screen->root;

    // The tray of the moment and the colours it asks for; a change of them is a new read.
    auto owner = owned(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x_->selection), nullptr));
    manager_ = owner ? owner->owner : 0;
    if (manager_) {
        auto colours = owned(xcb_get_property_reply(
            c, xcb_get_property(c, 0, manager_, x_->colours, XCB_ATOM_CARDINAL, 0, 12), nullptr));
        next.foreground = trayForeground(cardinals(colours.get()));
    }

    // The top-level window the icon is shown in, and where in it.
    auto geometry = owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, icon_), nullptr));
    if (!geometry) return;
    xcb_window_t top = icon_;
    for (;;) {
        auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr));
        if (!tree || tree->parent == XCB_WINDOW_NONE) return;
        if (tree->parent == root) break;
        top = tree->parent;
    }
    // Not in a tray yet.
    if (top == icon_) return;
    auto topGeometry = owned(xcb_get_geometry_reply(c, xcb_get_geometry(c, top), nullptr));
    auto at =
        owned(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, icon_, top, 0, 0), nullptr));
    if (!topGeometry || !at) return;
    surfaces << top;

    const QRect icon(at->dst_x, at->dst_y, geometry->width, geometry->height);
    const QRect area =
        icon.adjusted(-ring, -ring, ring, ring) & QRect(0, 0, topGeometry->width, topGeometry->height);
    const QImage image = x_->shownOf(top, area);
    if (image.isNull()) return;
    const QRect inImage = icon.translated(-area.topLeft());
    const QRegion around = QRegion(image.rect()) - inImage;
    // The icon's own pixels come with the tray's where both have the same depth, or where the
    // screen's are read.
    if (geometry->depth == topGeometry->depth || topGeometry->depth == 32)
        nextEdge = dominantColour(image, QRegion(inImage) - inImage.adjusted(edge, edge, -edge, -edge));
    // A tray that fits its icons tightly leaves a pixel or two around them, or none: then the
    // icon's edge, which shows the tray through, says it.
    int aroundPixels = 0;
    for (const QRect& rect : around)
        aroundPixels += rect.width() * rect.height();
    next.background = aroundPixels >= 4 * ring * ring ? dominantColour(image, around) : nextEdge;
}

void X11Backdrop::readPanels(TrayIcon::Backdrop& next, QList<quint32>& surfaces) {
    xcb_connection_t* c = x_->c;
    auto tree = owned(xcb_query_tree_reply(c, xcb_query_tree(c, x_->screen->root), nullptr));
    if (!tree) return;
    // The top-level windows, and those a window manager put into frames of its own. Every
    // question goes out at once, then the answers are read: a desktop has a few hundred.
    QList<xcb_window_t> windows;
    QList<xcb_query_tree_cookie_t> frames;
    const auto* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        windows << children[i];
        frames << xcb_query_tree(c, children[i]);
    }
    for (const xcb_query_tree_cookie_t& frame : frames) {
        auto framed = owned(xcb_query_tree_reply(c, frame, nullptr));
        if (!framed) continue;
        const auto* inner = xcb_query_tree_children(framed.get());
        for (int j = 0; j < xcb_query_tree_children_length(framed.get()); ++j)
            windows << inner[j];
    }
    struct Asked {
        xcb_window_t window;
        xcb_get_property_cookie_t pid, type;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
    };
    QList<Asked> asked;
    for (xcb_window_t window : windows)
        asked.push_back({window, xcb_get_property(c, 0, window, x_->wmPid, XCB_ATOM_CARDINAL, 0, 1),
                         xcb_get_property(c, 0, window, x_->windowType, XCB_ATOM_ATOM, 0, 16),
                         xcb_get_window_attributes(c, window), xcb_get_geometry(c, window)});
    xcb_window_t panel = XCB_WINDOW_NONE;
    QSize panelSize(0, 0);
    for (const Asked& question : asked) {
        auto pid = owned(xcb_get_property_reply(c, question.pid, nullptr));
        auto type = owned(xcb_get_property_reply(c, question.type, nullptr));
        auto attributes = owned(xcb_get_window_attributes_reply(c, question.attributes, nullptr));
        auto geometry = owned(xcb_get_geometry_reply(c, question.geometry, nullptr));
        const QList<quint32> pids = cardinals(pid.get());
        if (pids.isEmpty() || qint64(pids.first()) != pid_ || !attributes ||
            attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry)
            continue;
        if (!cardinals(type.get()).contains(x_->dockType)) continue;
        const QSize size(geometry->width, geometry->height);
        if (size.width() * size.height() > panelSize.width() * panelSize.height()) {
            panel = question.window;
            panelSize = size;
        }
    }
    if (panel == XCB_WINDOW_NONE) return;
    surfaces << panel;
    const QImage image = x_->shownOf(panel, QRect(QPoint(0, 0), panelSize));
    next.background = dominantColour(image, QRegion(image.rect()));
}

bool X11Backdrop::watch(const QList<quint32>& surfaces) {
    xcb_connection_t* c = x_->c;
    // What each window is watched for: one mask per window and client, so a window that is
    // two of these (a tray whose panel owns the selection) gets both.
    QMap<quint32, uint32_t> wanted;
    wanted[x_->screen->root] |= XCB_EVENT_MASK_STRUCTURE_NOTIFY; // MANAGER
    if (icon_) wanted[icon_] |= XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    if (manager_) wanted[manager_] |= XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (quint32 window : surfaces)
        wanted[window] |= XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (auto it = masks_.cbegin(); it != masks_.cend(); ++it)
        if (!wanted.contains(it.key())) x_->selectEvents(it.key(), XCB_EVENT_MASK_NO_EVENT);
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
        if (masks_.value(it.key()) != it.value()) x_->selectEvents(it.key(), it.value());
    masks_ = wanted;

    // Repaints of the windows the pixels come from.
    for (auto it = damages_.begin(); it != damages_.end();) {
        if (surfaces.contains(it.key())) {
            ++it;
            continue;
        }
        xcb_damage_destroy(c, it.value());
        it = damages_.erase(it);
    }
    if (!x_->damageEvent) return false;
    bool began = false;
    for (quint32 window : surfaces) {
        if (damages_.contains(window)) continue;
        const quint32 damage = xcb_generate_id(c);
        xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        damages_.insert(window, damage);
        began = true;
    }
    return began;
}

void X11Backdrop::readEvents() {
    xcb_connection_t* c = x_->c;
    bool again = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const uint8_t type = event->response_type & 0x7f;
        if (x_->damageEvent && type == x_->damageEvent + XCB_DAMAGE_NOTIFY) {
            // Reported once until taken away: take it, so that the next repaint reports again.
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            xcb_damage_subtract(c, damage->damage, XCB_NONE, XCB_NONE);
            again = true;
        }
        switch (type) {
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == x_->managerMessage && message->data.data32[1] == x_->selection) again = true;
            break;
        }
        case XCB_PROPERTY_NOTIFY:
            if (reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == x_->colours) again = true;
            break;
        case XCB_DESTROY_NOTIFY: {
            // The server dropped the damage and the selected events with the window.
            const xcb_window_t window = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
            damages_.remove(window);
            masks_.remove(window);
            again = true;
            break;
        }
        case XCB_CONFIGURE_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
            again = true;
            break;
        default:
            break;
        }
        free(event);
    }
    xcb_flush(c);
    if (again && (icon_ || pid_)) readSoon();
}

std::optional<QColor> X11Backdrop::dominantColour(const QImage& source, const QRegion& area) {
    const QImage image = source.format() == QImage::Format_ARGB32_Premultiplied
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    struct Step {
        int count = 0;
        qint64 red = 0, green = 0, blue = 0;
    };
    std::array<Step, 4096> steps{};
    int translucent = 0;
    for (const QRect& rect : area& image.rect()) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QRgb pixel = line[x];
                // What shows through a translucent pixel is not known here.
                if (qAlpha(pixel) < 230) {
                    ++translucent;
                    continue;
                }
                const QRgb plain = qUnpremultiply(pixel);
                Step& step = steps[(qRed(plain) >> 4) << 8 | (qGreen(plain) >> 4) << 4 | qBlue(plain) >> 4];
                ++step.count;
                step.red += qRed(plain);
                step.green += qGreen(plain);
                step.blue += qBlue(plain);
            }
        }
    }
    const Step* commonest = &steps[0];
    for (const Step& step : steps)
        if (step.count > commonest->count) commonest = &step;
    if (commonest->count == 0 || commonest->count <= translucent) return std::nullopt;
    const int n = commonest->count;
    return QColor(int((commonest->red + n / 2) / n), int((commonest->green + n / 2) / n),
                  int((commonest->blue + n / 2) / n));
}

std::optional<QColor> X11Backdrop::trayForeground(const QList<quint32>& values) {
    if (values.size() != 12) return std::nullopt;
    const auto channel = [&](int i) { return int(std::min<quint32>(values[i], 0xffff) >> 8); };
    return QColor(channel(0), channel(1), channel(2));
}

} // namespace mufflin::platform
