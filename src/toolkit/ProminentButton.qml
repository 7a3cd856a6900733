import QtQuick
import Mufflin.Toolkit

// A window's default button: filled with the accent, at the large size. press() is what
// Return calls.
Item {
    id: button

    property string text
    property Look look: Look.inherited

    signal clicked()

    function press() {
        if (enabled && visible) clicked()
    }

    implicitWidth: Math.ceil(caption.implicitWidth) + 32
    implicitHeight: 30
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.45

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.button
        color: button.look.accentTint
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: area.pressed ? Qt.rgba(0, 0, 0, 0.15) : area.containsMouse ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
        }
    }
    Label {
        id: caption
        anchors.centerIn: parent
        text: button.text
        font: Theme.fonts.font(13, Font.Medium)
        color: Toolkit.labelColorOn(button.look.accentTint)
        Accessible.ignored: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.press()
    }
    Keys.onSpacePressed: press()

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: press()
}
