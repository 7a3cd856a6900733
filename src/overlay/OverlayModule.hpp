#pragma once
// OverlayModule: the overlays' QML module (Mufflin.Overlay): the volume overlay's and the
// pointer bubble's views. prepareEngine() registers it and the toolkit it draws with, with
// the views' store and services. Main thread.

class QQmlEngine;

namespace mufflin {

struct SystemServices;

namespace platform {
class UserDefaults;
}

class OverlayModule {
public:
    OverlayModule() = delete;
    static void prepareEngine(QQmlEngine& engine, platform::UserDefaults& store,
                              const SystemServices& services);

    static constexpr char volumeOverlayViewUrl[] = "qrc:/qt/qml/Mufflin/Overlay/VolumeOverlayView.qml";
    static constexpr char pointerBubbleViewUrl[] = "qrc:/qt/qml/Mufflin/Overlay/PointerBubbleView.qml";
};

} // namespace mufflin
