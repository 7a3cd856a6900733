/*
 * Opens one connection and keeps the root window of DISPLAY's screen, against which positions are
 * read and set; a null connection_ stands for no server.
 */
#include "platform/touch/X11Pointer.hpp"

#include <xcb/xcb.h>

#include <cstdlib>

namespace mufflin::platform {

X11Pointer::X11Pointer() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect never returns null, and a failed connection still has to be released with
    // xcb_disconnect.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Screen 1, as in a DISPLAY of :0.1, is reached after one step.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
}

X11Pointer::~X11Pointer() {
    if (connection_) xcb_disconnect(connection_);
}

std::optional<QPoint> X11Pointer::location() {
    if (!connection_) return std::nullopt;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr);
    if (!reply) return std::nullopt;
    const QPoint at(reply->root_x, reply->root_y);
    std::free(reply);
    return at;
}

void X11Pointer::warp(QPoint to) {
    if (!connection_) return;
    xcb_warp_pointer(connection_, XCB_NONE, root_, 0, 0, 0, 0, qint16(to.x()), qint16(to.y()));
    // xcb queues requests; without the flush the warp could stay unsent.
    xcb_flush(connection_);
}

} // namespace mufflin::platform
