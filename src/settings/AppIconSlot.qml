import QtQuick
import Mufflin.Panel

// An app's icon on the settings pages (a KnownApp map: id, isRunning, pid): a rounded
// tile with the app's initial.
Item {
    id: root

    property var app
    property string name
    property real size: 24
    property Look look: Theme.look

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: root.size * 0.24
        color: Toolkit.withOpacity(root.look.primary, 0.1)
        border.width: 1
        border.color: Toolkit.withOpacity(root.look.primary, 0.08)
    }
    Label {
        anchors.centerIn: parent
        text: root.name.length > 0 ? root.name.charAt(0).toUpperCase() : ""
        look: root.look
        font: Theme.fonts.font(root.size * 0.5, Font.DemiBold)
        color: root.look.secondary
    }
}
