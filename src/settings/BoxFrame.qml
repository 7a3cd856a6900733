import QtQuick
import Mufflin.Toolkit

// A rounded box around a drawing or a warning: a faint fill (none when `filled` is false)
// and a hairline border inside its edge.
Item {
    id: box

    property bool filled: true
    property Look look: Look.inherited
    default property alias content: holder.data
    property real padding: Theme.spacing.xLarge
    property real verticalPadding: padding

    width: parent ? parent.width : implicitWidth
    implicitHeight: holder.childrenRect.height + 2 * verticalPadding

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.group
        color: box.filled ? Toolkit.withOpacity(box.look.primary, 0.04) : "transparent"
        border.width: 1
        border.color: Toolkit.withOpacity(box.look.primary, 0.08)
    }
    Item {
        id: holder
        x: box.padding
        y: box.verticalPadding
        width: box.width - 2 * box.padding
        height: childrenRect.height
    }
}
