#pragma once
// WindowSystem: which of Qt's platforms Mufflin's windows run on, decided before the
// application object exists from what the session offers and what the user asked for
// (QT_QPA_PLATFORM). Pure. Main thread.
//
// X11 wherever there is an X server, XWayland under a Wayland session included, even when
// QT_QPA_PLATFORM asks for Wayland (as many set it for every Qt program): there the panel opens
// by the tray, and the overlay and the pointer bubble never take the keyboard. Native Wayland
// only where no X server runs; there LayerSurface places the overlay and the bubble where the
// compositor offers the layer shell, and the compositor places the panel.

#include <QByteArray>
#include <QString>

namespace mufflin::platform {

struct WindowSystemChoice {
    QByteArray platform; // for QT_QPA_PLATFORM; the one asked for when it is kept
    QString notice;      // what the log says of the choice, once; empty when nothing is worth saying
    friend bool operator==(const WindowSystemChoice&, const WindowSystemChoice&) = default;
};

// `asked` is QT_QPA_PLATFORM (empty when unset); the displays say whether DISPLAY and
// WAYLAND_DISPLAY are set.
WindowSystemChoice chooseWindowSystem(const QByteArray& asked, bool x11Display, bool waylandDisplay);

} // namespace mufflin::platform
