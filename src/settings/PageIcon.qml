import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// A page's tile: its symbol in white on a rounded square of the page's tint.
Item {
    id: icon

    property string page
    property real size: 20
    property Look look: Look.inherited

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: icon.size * 0.26
        color: icon.look[SettingsToolkit.pageTint(icon.page)]
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }
    Symbol {
        anchors.centerIn: parent
        name: SettingsToolkit.pageSymbol(icon.page)
        size: Math.round(icon.size * 0.56)
        color: "white"
    }
}
