import QtQuick
import Mufflin.Toolkit

// The icon of an app the pickers offer (a KnownApp): the running app's own icon while it
// runs, else the installed app's by its id; a dashed placeholder when there is none.
Item {
    id: root

    // A KnownApp (id, pid while it runs).
    property var app
    property real size: Theme.size.rowIcon
    property Look look: Look.inherited

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    AppIconImage {
        id: image
        anchors.fill: parent
        pid: root.app && root.app.isRunning ? root.app.pid : 0
        bundleID: root.app ? root.app.id : ""
        size: root.size
    }
    Symbol {
        anchors.centerIn: parent
        visible: !image.hasIcon
        name: "app.dashed"
        color: root.look.secondary
        size: root.size * 0.8
    }
}
