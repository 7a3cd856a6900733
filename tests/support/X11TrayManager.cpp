/*
 * Runs a small XEmbed tray over an xcb connection of its own, beside Qt's. The constructor
 * connects and ties the socket to Qt's event loop; start() creates the panel, takes the tray
 * selection and announces it. From then on readEvents() hands dock requests to dock(), which
 * embeds the icon and records it in docked_, and removes the record when that window is destroyed.
 * A null screen marks a failed connection and a zero panel a window not yet created; the public
 * methods that send requests test one or the other first.
 */
#include "support/X11TrayManager.hpp"

#include <QSocketNotifier>

#include <algorithm>
#include <array>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace mufflin::test {

namespace {

// With 22-pixel icons the places start at x = 4, 30, 56, 82, 108 and 134; the sixth ends at 156,
// so six fit in the width.
constexpr int panelWidth = 160;
constexpr int panelHeight = 30;
constexpr int spacing = 4;
// The protocol's opcode for an icon that asks to dock, and XEmbed's first message.
constexpr uint32_t requestDock = 0;
constexpr uint32_t embeddedNotify = 0;

// Blocks for one round trip. The 0 has the server create a missing atom, so this works even when
// nobody on the display has used the name yet.
xcb_atom_t trayAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

} // namespace

// Closing the connection also makes the server destroy the panel and release the selection, so the
// tray needs no other teardown.
struct X11TrayManager::Connection {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t panel = 0;
    xcb_atom_t selection = 0, manager = 0, opcode = 0, xembed = 0;
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
};

X11TrayManager::X11TrayManager(const QString& display, QColor panel)
    : x_(std::make_unique<Connection>()), panel_(panel) {
    x_->c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for; screen
    // then stays null.
    if (!x_->c || xcb_connection_has_error(x_->c)) return;
    x_->screen = xcb_setup_roots_iterator(xcb_get_setup(x_->c)).data;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(x_->c), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11TrayManager::readEvents);
}

X11TrayManager::~X11TrayManager() {
    // As a child object the notifier would otherwise outlive x_, and so watch a descriptor already
    // closed.
    delete notifier_;
}

QRect X11TrayManager::panelFrame() const {
    if (!x_->screen) return {};
    return {x_->screen->width_in_pixels - panelWidth, x_->screen->height_in_pixels - panelHeight, panelWidth,
            panelHeight};
}

bool X11TrayManager::start() {
    if (!x_->screen) return false;
    xcb_connection_t* c = x_->c;
    x_->selection = trayAtom(c, "_NET_SYSTEM_TRAY_S0");
    x_->manager = trayAtom(c, "MANAGER");
    x_->opcode = trayAtom(c, "_NET_SYSTEM_TRAY_OPCODE");
    x_->xembed = trayAtom(c, "_XEMBED");

    x_->panel = xcb_generate_id(c);
    const QRect frame = panelFrame();
    // The values must follow the order of the mask bits: background, override-redirect, events.
    // The mask drops the alpha byte, so QColor(24, 24, 26) gives 0x18181a. Substructure events are
    // what report the end of an embedded icon's window to readEvents().
    const uint32_t values[] = {uint32_t(panel_.rgb() & 0xffffff), 1,
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, x_->panel, x_->screen->root, int16_t(frame.x()),
                      int16_t(frame.y()), uint16_t(frame.width()), uint16_t(frame.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, x_->screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // Who runs the tray, as a desktop's tray says it.
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x_->panel, trayAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    const uint32_t horizontal = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, x_->panel, trayAtom(c, "_NET_SYSTEM_TRAY_ORIENTATION"),
                        XCB_ATOM_CARDINAL, 32, 1, &horizontal);
    xcb_map_window(c, x_->panel);

    xcb_set_selection_owner(c, x_->panel, x_->selection, XCB_CURRENT_TIME);
    // Taking a selection has no reply, so the owner is read back to learn whether the panel got
    // it.
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, x_->selection), nullptr);
    const bool owns = owner && owner->owner == x_->panel;
    free(owner);
    if (!owns) return false;

    // Sent only once ownership is confirmed, so a client that looks up the owner on hearing this
    // finds the panel.
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = x_->screen->root;
    manager.type = x_->manager;
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = x_->selection;
    manager.data.data32[2] = x_->panel;
    xcb_send_event(c, 0, x_->screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&manager));
    xcb_flush(c);
    sinceStart_.start();
    return true;
}

void X11TrayManager::setPanelColour(QColor colour) {
    panel_ = colour;
    if (!x_->panel) return;
    xcb_connection_t* c = x_->c;
    const uint32_t pixel = uint32_t(colour.rgb() & 0xffffff);
    // A new background pixel alone repaints nothing, hence the clears. Zero width and height reach
    // to the window's far edges; the 1 passed for icons also sends them Expose events, which the
    // panel does not need.
    xcb_change_window_attributes(c, x_->panel, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(c, 0, x_->panel, 0, 0, 0, 0);
    // An icon's background comes from the panel: a tray clears each icon, which repaints.
    for (const Dock& icon : docked_)
        xcb_clear_area(c, 1, icon.window, 0, 0, 0, 0);
    xcb_flush(c);
}

void X11TrayManager::publishIconColour(QColor foreground) {
    if (!x_->panel) return;
    // The property takes 16-bit channels: times 257 maps 255 to 65535 and 204 to 52428.
    const auto channels = [](QColor colour) {
        return std::array<uint32_t, 3>{uint32_t(colour.red()) * 257, uint32_t(colour.green()) * 257,
                                       uint32_t(colour.blue()) * 257};
    };
    std::array<uint32_t, 12> values{};
    const QColor colours[] = {foreground, QColor(204, 0, 0), QColor(245, 121, 0), QColor(78, 154, 6)};
    for (int i = 0; i < 4; ++i) {
        const auto rgb = channels(colours[i]);
        std::copy(rgb.begin(), rgb.end(), values.begin() + 3 * i);
    }
    xcb_change_property(x_->c, XCB_PROP_MODE_REPLACE, x_->panel, trayAtom(x_->c, "_NET_SYSTEM_TRAY_COLORS"),
                        XCB_ATOM_CARDINAL, 32, 12, values.data());
    xcb_flush(x_->c);
}

// Empties the whole queue, because xcb may read several events from the socket at once and the
// notifier would not fire again for those left behind. The 0x7f mask removes the bit that marks
// events sent by another client: a client message, type 33, arrives as 161.
void X11TrayManager::readEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->c)) {
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == x_->opcode && message->data.data32[1] == requestDock)
                dock(message->data.data32[2]);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const xcb_window_t window = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
            docked_.removeIf([window](const Dock& icon) { return icon.window == window; });
            break;
        }
        default:
            break;
        }
        free(event);
    }
}

// A place is free when no recorded frame starts there. The scan repeats after each move because
// docked_ is in docking order, not left to right: with icons at 30 and then 4, the first pass
// moves x from 4 to 30, the second to 56, and the third finds it free. A place left by a closed
// icon is used again.
void X11TrayManager::dock(quint32 icon) {
    xcb_connection_t* c = x_->c;
    // The first free place from the left.
    int x = spacing;
    for (bool taken = true; taken;) {
        taken = false;
        for (const Dock& other : docked_)
            if (other.frame.x() == panelFrame().x() + x) {
                x += iconSide + spacing;
                taken = true;
            }
    }
    // Should the tray go first, the icon goes back to the root window instead of with it.
    xcb_change_save_set(c, XCB_SET_MODE_INSERT, icon);
    xcb_reparent_window(c, icon, x_->panel, int16_t(x), int16_t((panelHeight - iconSide) / 2));
    const uint32_t size[] = {iconSide, iconSide};
    xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_map_window(c, icon);
    // Tells the icon it is embedded and by which window; the fields left at zero are the detail
    // and the XEmbed version.
    xcb_client_message_event_t notify{};
    notify.response_type = XCB_CLIENT_MESSAGE;
    notify.format = 32;
    notify.window = icon;
    notify.type = x_->xembed;
    notify.data.data32[0] = XCB_CURRENT_TIME;
    notify.data.data32[1] = embeddedNotify;
    notify.data.data32[3] = x_->panel;
    xcb_send_event(c, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(c);
    // The frame is kept in screen coordinates, the same ones the search for a free place compares.
    docked_.push_back(
        {icon, sinceStart_.isValid() ? sinceStart_.elapsed() : 0,
         QRect(panelFrame().topLeft() + QPoint(x, (panelHeight - iconSide) / 2), QSize(iconSide, iconSide))});
}

} // namespace mufflin::test
