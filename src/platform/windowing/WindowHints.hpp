#pragma once
// WindowHints: how a floating window asks the window manager to treat it. A window is
// described by its level (normal, floating, pop-up menu) and whether it joins
// every workspace, is transient (no taskbar or pager entry) and may show over full-screen
// windows; on X11 those become EWMH hints, computed here as plain data (so tests read
// them) and written to the window before it is mapped.
//
//   level floating or pop-up menu   _NET_WM_STATE_ABOVE (through Qt's stays-on-top flag,
//                                   which Qt re-applies on every show); a managed window has
//                                   no higher layer, so both levels sit above normal windows
//   all spaces                      _NET_WM_STATE_STICKY and _NET_WM_DESKTOP 0xFFFFFFFF
//   transient                       _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER
//   full-screen auxiliary           _NET_WM_STATE_ABOVE as well: the nearest X11 has
//   every such window               _NET_WM_WINDOW_TYPE_UTILITY (Qt's tool window)
//
// applyHints() and isCompositing() do nothing (and answer false) off X11. Main thread.

#include <QStringList>

#include <cstdint>
#include <optional>

class QWindow;

namespace mufflin::platform {

enum class WindowLevel : int { normal = 0, floating = 3, popUpMenu = 101 };

struct WindowBehaviour {
    WindowLevel level = WindowLevel::normal;
    bool allSpaces = false;
    bool transient = false;
    bool fullScreenAuxiliary = false;
    friend bool operator==(const WindowBehaviour&, const WindowBehaviour&) = default;
};

struct EwmhHints {
    bool staysOnTop = false; // Qt's flag; it writes _NET_WM_STATE_ABOVE itself
    QStringList extraStates; // the _NET_WM_STATE atoms written here, in a fixed order
    QString windowType;
    std::optional<std::uint32_t> desktop;
    friend bool operator==(const EwmhHints&, const EwmhHints&) = default;
};

EwmhHints ewmhHints(const WindowBehaviour& behaviour);

// Writes the extra states and the desktop on the window's native window (creating it);
// call before showing it. Nothing off X11.
void applyHints(QWindow& window, const EwmhHints& hints);

// Whether a compositing manager runs on the window's screen (it owns _NET_WM_CM_S<n>):
// only then does a translucent window show what lies behind it.
bool isCompositing();

// Whether the program runs on X11.
bool isX11();

} // namespace mufflin::platform
