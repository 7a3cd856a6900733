/*
 * Answers from the X server on a private connection that open() makes and the destructor closes.
 * Nothing is cached, so each call asks the server again. A query that fails reads as no button
 * held, or as input just now.
 */
#include "platform/input/X11InputState.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace mufflin::platform {

namespace {
::Display* dpy(void* d) {
    return static_cast<::Display*>(d);
}
} // namespace

std::unique_ptr<X11InputState> X11InputState::open() {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    int eventBase = 0, errorBase = 0;
    // The idle time depends on this extension. No object owns the display yet, so it is closed by
    // hand here.
    if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<X11InputState>(new X11InputState(display));
}

X11InputState::X11InputState(void* display) : display_(display) {}

X11InputState::~X11InputState() {
    XCloseDisplay(dpy(display_));
}

unsigned X11InputState::pressedMouseButtons() const {
    ::Window root = DefaultRootWindow(dpy(display_)), rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(dpy(display_), root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask)) return 0;
    // Button1Mask is bit 8; buttons 1 (primary), 3 (secondary) and 2 (middle) map to 0, 1, 2.
    unsigned buttons = 0;
    if (mask & Button1Mask) buttons |= 1u << 0;
    if (mask & Button3Mask) buttons |= 1u << 1;
    if (mask & Button2Mask) buttons |= 1u << 2;
    if (mask & Button4Mask) buttons |= 1u << 3;
    if (mask & Button5Mask) buttons |= 1u << 4;
    return buttons;
}

Seconds X11InputState::secondsSinceLastInput() const {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info) return 0;
    Seconds idle = 0;
    // The server counts in milliseconds: 2500 becomes 2.5 seconds. On failure idle stays 0, and
    // info is freed either way.
    if (XScreenSaverQueryInfo(dpy(display_), DefaultRootWindow(dpy(display_)), info))
        idle = Seconds(info->idle) / 1000.0;
    XFree(info);
    return idle;
}

} // namespace mufflin::platform
