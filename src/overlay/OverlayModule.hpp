#pragma once
// OverlayModule: the overlays' QML module (Mufflin.Overlay): the volume overlay's and the
// pointer bubble's views. prepareEngine() registers it and the toolkit it draws with.
// Main thread.

class QQmlEngine;

namespace mufflin {

class OverlayModule {
public:
    OverlayModule() = delete;
    static void prepareEngine(QQmlEngine& engine);

    static constexpr char volumeOverlayViewUrl[] = "qrc:/qt/qml/Mufflin/Overlay/VolumeOverlayView.qml";
    static constexpr char pointerBubbleViewUrl[] = "qrc:/qt/qml/Mufflin/Overlay/PointerBubbleView.qml";
};

} // namespace mufflin
