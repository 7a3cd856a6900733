#pragma once
// LayerSurface: under native Wayland, gives one of Mufflin's floating windows (the volume
// overlay, the pointer bubble) the compositor's layer-shell role while it shows: it sits above
// the other windows at the place Mufflin picks, is in no task list and never gets the
// keyboard, as an override-redirect window on X11. An ordinary Wayland window can do none of
// that: the compositor places it and hands it the keyboard, so a key typed elsewhere is lost.
//
// The layer shell (zwlr_layer_shell_v1) is offered by KWin and the wlroots compositors; it is
// reached over Qt's own connection, so Qt still draws the window and delivers its pointer
// events. Qt gives the window no role of its own: the window carries
// Qt::BypassWindowManagerHint (the constructor sets it) and QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT
// is set before the window is first shown (main sets it). Qt makes a new surface on every
// show: map() gives it the role right after show(), before Qt draws into it, and unmap() takes
// the role back before hide() lets Qt destroy the surface.
//
// Owned by the window's owner, next to the window it serves, which it outlives never. Main
// thread.

#include <QRect>

#include <memory>

class QWindow;

namespace mufflin::platform {

// Whether the program runs as a native Wayland client.
bool isWayland();

class LayerSurface {
public:
    // Whether the compositor offers the layer shell: asked once, on Wayland only; the answer
    // is logged then.
    static bool isAvailable();

    explicit LayerSurface(QWindow& window);
    ~LayerSurface();
    LayerSurface(const LayerSurface&) = delete;
    LayerSurface& operator=(const LayerSurface&) = delete;

    // Gives the shown window the role at `frame` (Qt's logical coordinates) and waits for the
    // compositor's first answer. False when there is no layer shell or the compositor closed
    // the surface at once.
    bool map(const QRect& frame);
    // Takes the role back; call before hiding the window.
    void unmap();
    bool isMapped() const { return surface_ != nullptr; }

    // Moves or resizes the mapped surface to `frame`.
    void setFrame(const QRect& frame);
    // Whether presses go through to what lies below.
    void setClickThrough(bool through);

private:
    struct Role;
    void place(const QRect& frame);
    void applyInputRegion();

    QWindow& window_;
    bool clickThrough_ = false;
    std::unique_ptr<Role> role_;
    void* surface_ = nullptr; // the window's wl_surface while mapped
};

} // namespace mufflin::platform
