import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// One preset's small button in the preset bar: its icon on a lime wash while it is in force.
Item {
    id: button

    property var preset
    property int number: 1
    property bool isActive: false
    property string helpText
    property Look look: Look.inherited

    signal clicked()

    implicitWidth: 30
    implicitHeight: 26

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.button
        antialiasing: true
        color: button.isActive ? Toolkit.withOpacity(button.look.lime, 0.22)
                               : Toolkit.withOpacity(button.look.primary, area.containsMouse ? 0.1 : 0.05)
        border.width: button.isActive ? 1 : 0
        border.color: Toolkit.withOpacity(button.look.lime, 0.7)
    }
    PresetIcon {
        anchors.centerIn: parent
        preset: button.preset
        number: button.number
        isActive: button.isActive
        size: 20
        dimsWhenOff: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
    HelpTip {
        text: button.helpText
        hovered: area.containsMouse
    }
    Accessible.role: Accessible.Button
    Accessible.name: button.preset ? button.preset.name : ""
    Accessible.onPressAction: clicked()
}
