import QtQuick
import Mufflin.Toolkit

// The panel's slider: a rounded track with an accent fill and a round knob. It draws the
// level its owner passes and reports every level the pointer asks for through moved(); the
// owner writes the model and passes the new level back.
Item {
    id: track

    property real value: 0
    property bool muted: false
    property int orientation: Qt.Horizontal
    property real thickness: 20
    property string label
    property Look look: Look.inherited

    signal moved(real value)

    readonly property bool horizontal: orientation === Qt.Horizontal
    readonly property real length: horizontal ? width : height

    // The level drawn, easing toward value.
    property real shown: value
    Behavior on shown { MotionAnimation { motion: Theme.motion.trackValue } }
    readonly property real fill: Toolkit.fillLength(shown, length, thickness)

    implicitWidth: horizontal ? 160 : thickness
    implicitHeight: horizontal ? thickness : 160

    Rectangle {
        id: groove
        anchors.fill: parent
        radius: track.thickness / 2
        color: track.look.trackGroove
    }

    Rectangle {
        id: filled
        radius: track.thickness / 2
        color: track.muted ? track.look.trackFillMuted : track.look.trackFill
        x: 0
        y: track.horizontal ? 0 : track.height - height
        width: track.horizontal ? track.fill : track.thickness
        height: track.horizontal ? track.thickness : track.fill
    }

    Item {
        id: knob
        width: track.thickness
        height: track.thickness
        x: track.horizontal ? track.fill - track.thickness : 0
        y: track.horizontal ? 0 : track.height - track.fill

        Shadow {
            anchors.fill: circle
            anchors.margins: -extent
            color: Qt.rgba(0, 0, 0, 0.25)
            blur: 1
            offsetY: 0.5
            cornerRadius: circle.radius
        }
        Rectangle {
            id: circle
            anchors.fill: parent
            anchors.margins: 3
            radius: width / 2
            color: "white"
            border.width: 0.5
            border.color: track.look.accentTrack
        }
    }

    MouseArea {
        anchors.fill: parent
        preventStealing: true
        function report(mouse) {
            const position = track.horizontal ? mouse.x : track.height - mouse.y
            track.moved(Toolkit.valueAt(position, track.length, track.thickness))
        }
        onPressed: mouse => report(mouse)
        onPositionChanged: mouse => report(mouse)
    }

    Accessible.role: Accessible.Slider
    Accessible.name: label
    Accessible.description: Toolkit.percentText(value)
    Accessible.onIncreaseAction: moved(Toolkit.adjusted(value, 1))
    Accessible.onDecreaseAction: moved(Toolkit.adjusted(value, -1))
}
