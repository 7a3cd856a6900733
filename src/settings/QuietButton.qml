import QtQuick
import Mufflin.Panel

// A quiet text button: its title in the secondary colour, in the primary colour while
// hovered or pressed.
Item {
    id: button

    property string text
    property Look look: Theme.look

    signal clicked()

    implicitWidth: Math.ceil(caption.implicitWidth) + 8
    implicitHeight: 22
    opacity: enabled ? 1 : 0.4

    Label {
        id: caption
        anchors.centerIn: parent
        text: button.text
        look: button.look
        font: Theme.fonts.subheadline
        color: area.containsMouse || area.pressed ? button.look.primary : button.look.secondary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (button.enabled) button.clicked()
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
}
