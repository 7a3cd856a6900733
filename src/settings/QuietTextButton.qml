import QtQuick
import Mufflin.Panel

// A quiet text button: its label in the secondary colour, primary while hovered or pressed.
Item {
    id: button

    property string text
    property font font: Theme.fonts.subheadline
    property Look look: Theme.look

    signal clicked()

    implicitWidth: caption.implicitWidth
    implicitHeight: caption.implicitHeight
    activeFocusOnTab: true

    Label {
        id: caption
        text: button.text
        look: button.look
        font: button.font
        color: area.containsMouse || area.pressed ? button.look.primary : button.look.secondary
    }
    MouseArea {
        id: area
        anchors.fill: parent
        anchors.margins: -4
        hoverEnabled: true
        onClicked: button.clicked()
    }
    Keys.onSpacePressed: clicked()

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
}
