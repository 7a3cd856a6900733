#pragma once
// ShellViews: the app shell's own views (the QML module Mufflin.App: the panel window's
// frame and backdrop, and the panel's stand-in root view). prepareEngine() makes them, the
// panel and the overlays the same engine loads, and the toolkit they draw with, loadable in
// an engine. Main thread.

class QQmlEngine;

namespace mufflin {
struct SystemServices;
}

namespace mufflin::platform {
class UserDefaults;
}

namespace mufflin::shellviews {

void prepareEngine(QQmlEngine& engine, platform::UserDefaults& store, const SystemServices& services);

// Where the module's files are, for QQmlComponent.
inline constexpr char panelFrameUrl[] = "qrc:/qt/qml/Mufflin/App/PanelFrame.qml";
inline constexpr char panelPlaceholderUrl[] = "qrc:/qt/qml/Mufflin/App/PanelPlaceholder.qml";

} // namespace mufflin::shellviews
