import QtQuick
import Mufflin.Toolkit

// A push button at the small size ("Check for Updates…", "Open Login Items…").
Item {
    id: button

    property string text
    property Look look: Look.inherited

    signal clicked()

    implicitWidth: Math.ceil(caption.implicitWidth) + 20
    implicitHeight: Theme.size.control
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.5

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.control
        color: Toolkit.withOpacity(button.look.primary, area.pressed ? 0.16 : area.containsMouse ? 0.11 : 0.08)
        border.width: 1
        border.color: button.activeFocus ? Toolkit.withOpacity(button.look.accentTint, 0.6)
                                         : Toolkit.withOpacity(button.look.primary, 0.08)
    }
    Label {
        id: caption
        anchors.centerIn: parent
        text: button.text
        font: Theme.fonts.callout
        Accessible.ignored: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (button.enabled) button.clicked()
    }
    Keys.onSpacePressed: if (enabled) clicked()
    Keys.onReturnPressed: if (enabled) clicked()

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
}
