#pragma once
// X11Pointer: the pointer of the X server on DISPLAY, read and warped on a connection of its
// own (xcb connections may be used from any thread). Without a server the pointer reads as
// unknown and never moves. Owned by the trackpad edge monitor; used on its reader thread.

#include "platform/touch/Pointer.hpp"

struct xcb_connection_t;

namespace mufflin::platform {

class X11Pointer final : public Pointer {
public:
    // DISPLAY's server; without one the pointer reads as unknown and never moves.
    X11Pointer();
    ~X11Pointer() override;

    std::optional<QPoint> location() override;
    void warp(QPoint to) override;

private:
    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
};

} // namespace mufflin::platform
