/*
 * Starts an Xvfb server, learns its display number and works on it in two ways. Painting,
 * screenshots, geometry and properties each open a short xcb connection and close it on return;
 * pointer, keyboard and window searches go through an xdotool process. The helpers share only
 * name_, which stays empty until the server has reported its number and must be set before they
 * are used.
 */
#include "support/XvfbDisplay.hpp"

#include "support/ChildLifetime.hpp"
#include "support/Patience.hpp"

#include <QColor>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace mufflin::test {

namespace {

// A null screen means the connection failed. The screen points into memory the connection owns, so
// it must not be used after this object ends.
struct Connection {
    explicit Connection(const QString& display) : c(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {
        if (c && !xcb_connection_has_error(c)) screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    }
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
    xcb_connection_t* c;
    xcb_screen_t* screen = nullptr;
};

// xcb replies are allocated with malloc and belong to the caller. A failed request gives null, for
// which free is not called.
template <class Reply> using Owned = std::unique_ptr<Reply, decltype(&free)>;

// The 1 asks only for an existing atom, so a lookup adds no name to the server; an unknown name
// gives XCB_ATOM_NONE.
xcb_atom_t atom(xcb_connection_t* c, const QString& name) {
    const QByteArray latin = name.toLatin1();
    Owned<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(latin.size()), latin.constData()), nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

XvfbDisplay::XvfbDisplay(QSize screen) : screen_(screen) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) return;
    endWithTest(server_);
    // -displayfd: the server takes the first free number and writes it to that descriptor.
    // -noreset: the short connections of the helpers below must not reset the server (and
    // the desktop's colour) when they close.
    server_.start(program,
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
    // The server writes its number once it accepts connections, so this wait also covers its
    // startup. A line of "99" becomes ":99".
    if (!server_.waitForReadyRead(kPatienceMs)) return;
    const QString number = QString::fromLatin1(server_.readLine()).trimmed();
    if (!number.isEmpty()) name_ = QLatin1Char(':') + number;
}

// The polite end lets the server remove its lock and socket; kill follows only if that takes over
// five seconds.
XvfbDisplay::~XvfbDisplay() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(5000)) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

void XvfbDisplay::paintRoot(QColor color) {
    Connection x(name_);
    if (!x.screen) return;
    const uint32_t pixel =
        uint32_t(color.red()) << 16 | uint32_t(color.green()) << 8 | uint32_t(color.blue());
    xcb_change_window_attributes(x.c, x.screen->root, XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(x.c, 0, x.screen->root, 0, 0, 0, 0);
    // A request with a reply, used for its round trip: it sends what is buffered and returns after
    // the server has handled the painting, so a screenshot taken next on another connection shows
    // the new colour.
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
}

QImage XvfbDisplay::screenshot() const {
    Connection x(name_);
    if (!x.screen) return {};
    const auto w = x.screen->width_in_pixels;
    const auto h = x.screen->height_in_pixels;
    Owned<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(
            x.c, xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.screen->root, 0, 0, w, h, ~0u), nullptr),
        &free);
    // The conversion below holds only for depth 24, so another depth gives a null image.
    if (!reply || reply->depth != 24) return {};
    // These bytes belong to the reply, which is freed on return; the final copy() gives the image
    // its own. A row is w * 4 bytes, 5120 for a width of 1280.
    const uint8_t* data = xcb_get_image_data(reply.get());
    // A 24-bit screen comes as 32 bits a pixel, blue first: Qt's RGB32 on a little-endian machine.
    return QImage(data, w, h, w * 4, QImage::Format_RGB32).copy();
}

// Waits up to 20 seconds. The exit code is not looked at, so a failed command and one that prints
// nothing both give an empty string.
QString XvfbDisplay::xdotool(const QStringList& arguments) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name_);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(20000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// xdotool prints one decimal id a line; no match gives an empty list.
QList<quint32> XvfbDisplay::windowsOf(qint64 pid) const {
    QList<quint32> windows;
    const QString output = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                    QStringLiteral("--pid"), QString::number(pid)});
    for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        windows << line.trimmed().toUInt();
    return windows;
}

std::optional<QRect> XvfbDisplay::geometryOf(quint32 window) const {
    Connection x(name_);
    if (!x.screen) return std::nullopt;
    Owned<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(x.c, xcb_get_geometry(x.c, window), nullptr), &free);
    // The geometry's own position is relative to the parent window, so the window's corner (0, 0)
    // is translated to the root for a screen position. A window already gone fails both requests
    // and gives nullopt.
    Owned<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(x.c, xcb_translate_coordinates(x.c, window, x.screen->root, 0, 0),
                                        nullptr),
        &free);
    if (!geometry || !origin) return std::nullopt;
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

QStringList XvfbDisplay::atomsOf(quint32 window, const QString& property) const {
    Connection x(name_);
    QStringList names;
    if (!x.screen) return names;
    Owned<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            x.c, xcb_get_property(x.c, 0, window, atom(x.c, property), XCB_ATOM_ATOM, 0, 1024), nullptr),
        &free);
    // An absent property comes back with format 0, and so gives an empty list.
    if (!reply || reply->format != 32) return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes four: 8 bytes are two atoms. Each name costs a
    // further round trip.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i) {
        Owned<xcb_get_atom_name_reply_t> name(
            xcb_get_atom_name_reply(x.c, xcb_get_atom_name(x.c, atoms[i]), nullptr), &free);
        if (name)
            names << QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                         xcb_get_atom_name_name_length(name.get()));
    }
    return names;
}

} // namespace mufflin::test
