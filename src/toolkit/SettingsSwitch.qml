import QtQuick
import Mufflin.Toolkit

// The settings window's switch, at the small size. It draws the state it is given and
// reports a flip through toggled(); its owner writes the setting and passes the new state
// back. Space flips it when it has the keyboard.
Item {
    id: toggle

    property bool checked: false
    // What the switch turns on, for accessibility (its visible label is the row's title).
    property string label
    property Look look: Look.inherited

    signal toggled(bool on)

    implicitWidth: 32
    implicitHeight: 18
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.6

    // A state set while the switch is being made (a refresh as its page appears) shows at
    // once; only later changes slide.
    property bool animates: false
    Component.onCompleted: Qt.callLater(() => animates = true)

    function flip() {
        if (enabled) toggled(!checked)
    }

    Rectangle {
        id: groove
        anchors.fill: parent
        radius: height / 2
        color: toggle.checked ? toggle.look.switchOn : Toolkit.withOpacity(toggle.look.primary, 0.14)
        border.width: 1
        border.color: Toolkit.withOpacity(toggle.look.primary, toggle.checked ? 0 : 0.06)
        Behavior on color {
            enabled: toggle.animates
            ColorAnimation { duration: Theme.motion.toggle.duration }
        }
    }
    Rectangle {
        id: knob
        width: toggle.height - 4
        height: width
        radius: width / 2
        y: 2
        x: toggle.checked ? toggle.width - width - 2 : 2
        color: toggle.checked ? toggle.look.switchOnKnob : "white"
        Behavior on color {
            enabled: toggle.animates
            ColorAnimation { duration: Theme.motion.toggle.duration }
        }
        border.width: 0.5
        border.color: Qt.rgba(0, 0, 0, 0.18)
        Behavior on x {
            enabled: toggle.animates
            MotionAnimation { motion: Theme.motion.toggle }
        }
    }
    Rectangle {
        visible: toggle.activeFocus
        anchors.fill: parent
        anchors.margins: -3
        radius: height / 2
        color: "transparent"
        border.width: 2
        border.color: Toolkit.withOpacity(toggle.look.accentTint, 0.5)
    }

    MouseArea {
        anchors.fill: parent
        anchors.margins: -4
        cursorShape: Qt.PointingHandCursor
        onClicked: toggle.flip()
    }
    Keys.onSpacePressed: flip()

    Accessible.role: Accessible.CheckBox
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: flip()
    Accessible.onPressAction: flip()
}
