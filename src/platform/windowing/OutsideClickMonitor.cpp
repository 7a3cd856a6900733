/*
 * Turns raw X11 button presses into clicked signals for points off the program's windows.
 * forSession falls back to a silent monitor when open() fails a check, so its caller gets an
 * object either way. While the root window's events are selected, the socket notifier wakes
 * readEvents, which drains the queue and hands button presses to handlePress. running_ keeps
 * repeated start() or stop() calls from sending requests, and drops presses still queued after
 * stop().
 */
#include "platform/windowing/OutsideClickMonitor.hpp"

#include "platform/Log.hpp"
#include "platform/windowing/DesktopMap.hpp"
#include "platform/windowing/WindowHints.hpp"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace mufflin::platform {

namespace {

const Logger& outsideClickMonitorLog() {
    static const Logger logger(QStringLiteral("Windowing"));
    return logger;
}

} // namespace

OutsideClickMonitor::~OutsideClickMonitor() = default;

std::unique_ptr<OutsideClickMonitor> OutsideClickMonitor::forSession() {
    if (isX11()) {
        if (auto x11 = X11OutsideClickMonitor::open()) return x11;
        outsideClickMonitorLog().notice(
            QStringLiteral("No XInput 2.2 on this display: clicks outside the panel close it only "
                           "when they take its focus"));
    }
    return std::make_unique<NoOutsideClicks>();
}

bool isOverOwnWindow(QPointF p) {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || window->type() == Qt::Desktop) continue;
        const QRect frame = window->frameGeometry();
        if (!QRectF(frame).contains(p)) continue;
        const QRegion mask = window->mask();
        // The mask is relative to the client area, not the frame: with geometry() at (100, 50),
        // the point (110, 70) is tested as (10, 20). An empty mask means the window has none, so
        // its whole frame counts, decorations included.
        if (mask.isEmpty() || mask.contains((p - window->geometry().topLeft()).toPoint())) return true;
    }
    return false;
}

// Closes the connection on the early returns of open() too; xcb needs xcb_disconnect even after a
// failed connect.
struct X11OutsideClickMonitor::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    std::uint8_t xinputOpcode = 0;
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
};

std::unique_ptr<X11OutsideClickMonitor> X11OutsideClickMonitor::open() {
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    connection->c = xcb_connect(nullptr, &screenNumber);
    if (!connection->c || xcb_connection_has_error(connection->c)) return nullptr;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection->c, &xcb_input_id);
    if (!extension || !extension->present) return nullptr;
    connection->xinputOpcode = extension->major_opcode;
    xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
        connection->c, xcb_input_xi_query_version(connection->c, 2, 2), nullptr);
    // 2.1 is turned down, 2.2 and 3.0 pass; a query that fails gives null and counts as too old.
    const bool recent = version && (version->major_version > 2 ||
                                    (version->major_version == 2 && version->minor_version >= 2));
    free(version);
    if (!recent) return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) return nullptr;
    connection->root = screens.data->root;
    return std::unique_ptr<X11OutsideClickMonitor>(new X11OutsideClickMonitor(std::move(connection)));
}

X11OutsideClickMonitor::X11OutsideClickMonitor(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_->c), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11OutsideClickMonitor::readEvents);
}

X11OutsideClickMonitor::~X11OutsideClickMonitor() {
    // The notifier goes before the connection whose descriptor it watches.
    delete notifier_;
    // Left to its QObject parent, the notifier would be deleted only after connection_ was gone.
    notifier_ = nullptr;
}

void X11OutsideClickMonitor::start() {
    if (running_) return;
    running_ = true;
    select(true);
}

void X11OutsideClickMonitor::stop() {
    if (!running_) return;
    running_ = false;
    select(false);
}

void X11OutsideClickMonitor::select(bool on) {
    // The request carries the mask bits right behind their header, so the two sit together in one
    // struct; the 1 is the mask's length in 32-bit words. A zero mask ends the selection.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
           on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0u};
    xcb_input_xi_select_events(connection_->c, connection_->root, 1, &mask.head);
    // Without the flush the request could stay in xcb's buffer, as nothing else here need send it
    // soon.
    xcb_flush(connection_->c);
}

void X11OutsideClickMonitor::readEvents() {
    // Runs until the queue is empty: waiting for the pointer reply in handlePress can move further
    // events from the socket into xcb's queue, where the notifier would not see them.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->c)) {
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == connection_->xinputOpcode &&
                generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                auto* press = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
                handlePress(int(press->detail));
            }
        }
        free(event);
    }
}

void X11OutsideClickMonitor::handlePress(int button) {
    // Left and right only: the middle button and the wheel's buttons say nothing about focus.
    if (!running_ || (button != 1 && button != 3)) return;
    xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(
        connection_->c, xcb_query_pointer(connection_->c, connection_->root), nullptr);
    if (!pointer) return;
    const QPointF native(pointer->root_x, pointer->root_y);
    free(pointer);
    const QPointF logical = DesktopMap::current().nativeToLogical(native);
    if (isOverOwnWindow(logical)) return;
    // A slot may call stop(), but must not delete the monitor: readEvents goes on using
    // connection_ afterwards.
    emit clicked(logical);
}

} // namespace mufflin::platform
