import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The accent outline of one first-run tip around a control (its parent, or a sibling given
// as target), grown by -inset. It shows only on its tip's step and only where the
// owner says the control is the tips' target; it fades, and takes no clicks.
Item {
    id: outline

    property int tip
    property bool isTarget: false
    property real inset: -4
    property real cornerRadius: 8
    property Look look: Look.inherited
    property Item target: parent
    readonly property bool shows: presenter.shows

    TipHighlightPresenter {
        id: presenter
        tip: outline.tip
        isTarget: outline.isTarget
    }

    anchors.fill: target
    anchors.margins: inset
    z: 10
    enabled: false
    opacity: presenter.shows ? 1 : 0
    visible: opacity > 0
    Behavior on opacity { MotionAnimation { motion: Theme.motion.tipOutline } }

    Rectangle {
        anchors.fill: parent
        radius: outline.cornerRadius
        color: "transparent"
        border.width: 1.5
        border.color: outline.look.accentColor
        antialiasing: true
    }
}
