#include "platform/windowing/WindowSystem.hpp"

namespace mufflin::platform {

WindowSystemChoice chooseWindowSystem(const QByteArray& asked, bool x11Display, bool waylandDisplay) {
    // Qt tries a list ("wayland;xcb") in order: the first one is what was asked for.
    const QByteArray first = asked.split(';').constFirst().trimmed();
    if (first.startsWith("wayland") && x11Display)
        return {"xcb", QStringLiteral("QT_QPA_PLATFORM asks for Wayland, but Mufflin's windows use XWayland: "
                                      "there the panel opens by the tray and the overlay never takes the "
                                      "keyboard (without DISPLAY they run on Wayland itself)")};
    if (!asked.isEmpty()) return {asked, {}};
    if (x11Display) return {"xcb", {}};
    if (waylandDisplay) return {"wayland", {}};
    return {"offscreen", QStringLiteral("No display found; running without windows")};
}

} // namespace mufflin::platform
