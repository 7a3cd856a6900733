import QtQuick
import Mufflin.Toolkit

// A boxed group of settings rows, with an optional title above the box. Pages put a
// RowDivider between consecutive rows. A disabled group dims its rows.
Column {
    id: group

    property string title
    property Look look: Look.inherited
    default property alias rows: rowsColumn.data

    width: parent ? parent.width : implicitWidth
    spacing: Theme.spacing.medium
    bottomPadding: 20

    Label {
        visible: group.title.length > 0
        x: 4
        width: group.width - 8
        text: group.title
        font: Theme.fonts.font(11, Font.Medium)
        color: group.look.secondary
    }

    Item {
        width: group.width
        height: rowsColumn.height

        Rectangle {
            anchors.fill: parent
            radius: Theme.radius.group
            color: Toolkit.withOpacity(group.look.primary, 0.04)
        }
        Column {
            id: rowsColumn
            width: parent.width
            opacity: group.enabled ? 1 : 0.5
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.radius.group
            color: "transparent"
            border.width: 1
            border.color: Toolkit.withOpacity(group.look.primary, 0.08)
        }
    }
}
