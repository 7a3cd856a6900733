import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The icon of a running app by its pid, size points square; a dashed placeholder in the
// secondary colour when it has none.
Item {
    id: root

    property int pid: 0
    property real size: Theme.size.rowIcon
    property Look look: Look.inherited

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    AppIconImage {
        id: image
        anchors.fill: parent
        pid: root.pid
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
