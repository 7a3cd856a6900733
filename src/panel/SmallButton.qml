import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// A push button at the small size ("Save", "Try Again"); prominent fills it with the accent
// ("Next", "Done").
Item {
    id: button

    property string text
    property bool prominent: false
    property string helpText
    property Look look: Look.inherited

    signal clicked()

    implicitWidth: Math.ceil(caption.implicitWidth) + 16
    implicitHeight: 20
    opacity: enabled ? 1 : 0.5

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.control
        color: button.prominent
               ? button.look.accentTint
               : Toolkit.withOpacity(button.look.primary, area.pressed ? 0.16 : area.containsMouse ? 0.12 : 0.08)
        border.width: button.prominent ? 0 : 1
        border.color: Toolkit.withOpacity(button.look.primary, 0.1)
        Rectangle {
            visible: button.prominent
            anchors.fill: parent
            radius: parent.radius
            color: area.pressed ? Qt.rgba(0, 0, 0, 0.15) : area.containsMouse ? Qt.rgba(1, 1, 1, 0.1) : "transparent"
        }
    }
    Label {
        id: caption
        anchors.centerIn: parent
        text: button.text
        font: Theme.fonts.font(11, Font.Medium)
        color: button.prominent ? Toolkit.labelColorOn(button.look.accentTint) : button.look.primary
        Accessible.ignored: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (button.enabled) button.clicked()
    }
    HelpTip {
        text: button.helpText
        hovered: area.containsMouse
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
}
