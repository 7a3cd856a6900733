import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// A tray icon style as the tray shows it, in the text colour, centred in its tile.
Item {
    id: preview

    property string icon: "wave"
    property Look look: Look.inherited

    anchors.fill: parent

    TrayIconItem {
        anchors.centerIn: parent
        width: 22
        height: 22
        icon: preview.icon
        color: preview.look.primary
    }
}
