#pragma once
// WindowActivation: how a window that the user just asked for (the panel, opened from the
// tray) takes the keyboard on desktops that keep new windows from taking it unasked. A tray
// may hand over an activation token with its click (StatusNotifierItem's
// ProvideXdgActivationToken: GNOME's AppIndicator extension and Plasma do); the desktop knows
// the token as the trace of that click:
//   - X11: before the window is mapped, the token becomes its startup id (_NET_STARTUP_ID,
//     which GNOME and KWin match to the token), and the window's user time is the X server's
//     time now, not the last event Mufflin itself received, so the window manager sees a
//     window opened by the latest user action;
//   - Wayland: once the window shows, it activates itself with the token (xdg-activation);
//     without a token Qt asks for the keyboard its own way, except while the window Qt takes
//     to have the keyboard is one the compositor has closed.
// Main thread.

#include <QString>

class QWindow;

namespace mufflin::platform {

// Before the window is mapped (it is created): its startup id and user time. Nothing off X11.
void prepareActivation(QWindow& window, const QString& token);

// Whether activate() with a token has to wait until the window's first frame shows: under
// Wayland the compositor ignores a request for a surface it shows no window for yet.
bool activationWaitsForFirstFrame(const QString& token);

// Asks for the keyboard for the shown window: with the token where the desktop takes one for
// a shown window (Wayland's xdg-activation), else through Qt. Every window of the program
// asks this way, never with QWindow::requestActivate itself.
void activate(QWindow& window, const QString& token);

} // namespace mufflin::platform
