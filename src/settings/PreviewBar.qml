import QtQuick
import Mufflin.Toolkit

// A level bar of a layout preview: 5 thick, the full length offered, filled with the accent
// from the leading end (horizontal) or from the bottom (vertical).
Item {
    id: bar

    property real level: 0
    property bool vertical: false
    property Look look: Look.inherited

    implicitWidth: vertical ? 5 : 40
    implicitHeight: vertical ? 40 : 5

    Rectangle {
        anchors.fill: parent
        radius: 2.5
        color: Toolkit.withOpacity(bar.look.primary, 0.12)
    }
    Rectangle {
        objectName: "fill"
        radius: 2.5
        color: bar.look.accentColor
        width: bar.vertical ? bar.width : bar.width * bar.level
        height: bar.vertical ? bar.height * bar.level : bar.height
        y: bar.vertical ? bar.height - height : 0
    }
}
