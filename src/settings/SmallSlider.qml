import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The value slider's track at the small size: continuous, no tick marks. It draws the
// value it is given and reports each position the pointer asks for through moved(); its
// owner snaps the position and writes the setting.
Item {
    id: slider

    property real value: 0
    property real minimum: 0
    property real maximum: 1
    // The accessibility step, in stored units.
    property real step: 0.01
    property string label
    property Look look: Look.inherited

    signal moved(real value)

    readonly property real knob: 14
    readonly property real centre: SettingsToolkit.sliderKnobCentre(value, width, knob, minimum, maximum)

    implicitWidth: 200
    implicitHeight: 18
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.5

    Rectangle {
        id: groove
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 4
        radius: 2
        color: Toolkit.withOpacity(slider.look.primary, 0.14)
    }
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: slider.centre
        height: 4
        radius: 2
        color: slider.look.accentTint
    }
    Rectangle {
        x: slider.centre - width / 2
        anchors.verticalCenter: parent.verticalCenter
        width: slider.knob
        height: slider.knob
        radius: width / 2
        color: "white"
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.22)
    }
    Rectangle {
        visible: slider.activeFocus
        x: slider.centre - width / 2
        anchors.verticalCenter: parent.verticalCenter
        width: slider.knob + 6
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: Toolkit.withOpacity(slider.look.accentTint, 0.5)
    }

    MouseArea {
        anchors.fill: parent
        preventStealing: true
        function report(mouse) {
            slider.moved(SettingsToolkit.sliderValueAt(mouse.x, slider.width, slider.knob, slider.minimum, slider.maximum))
        }
        onPressed: mouse => { slider.forceActiveFocus(); report(mouse) }
        onPositionChanged: mouse => report(mouse)
    }
    Keys.onLeftPressed: moved(Math.max(minimum, value - step))
    Keys.onRightPressed: moved(Math.min(maximum, value + step))

    Accessible.role: Accessible.Slider
    Accessible.name: label
    Accessible.onIncreaseAction: moved(Math.min(maximum, value + step))
    Accessible.onDecreaseAction: moved(Math.max(minimum, value - step))
}
