import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// A row's round buttons folded into one summary button that shows the state the owner
// chose; the pointer over it (or within 8 points of it) or a press on the summary opens the
// full row, and it folds a quarter of a second after the pointer left. The buttons are the
// owner's children of the cluster. Clicks in the margin reach whatever lies beneath.
Item {
    id: root

    // RowActions.Summary, or any object with symbol, tint, hue and glassID.
    property var summary: ({ symbol: "ellipsis", tint: RoundIconStyle.Off, hue: "", glassID: "mute" })
    property real size: Theme.size.rowIcon
    property real spacing: Theme.spacing.small
    property Look look: Look.inherited
    default property alias buttons: row.data
    readonly property alias fold: fold
    readonly property bool expanded: fold.expanded

    ActionClusterFold {
        id: fold
    }

    implicitHeight: Math.max(size, row.implicitHeight)
    implicitWidth: expanded ? row.implicitWidth : size
    Behavior on implicitWidth {
        MotionAnimation { motion: root.expanded ? Theme.motion.clusterExpand : Theme.motion.clusterFold }
    }

    // The hover region reaches past the cluster; it only listens, never takes a click.
    Item {
        anchors.fill: parent
        anchors.margins: -fold.hoverMargin
        HoverHandler {
            onHoveredChanged: fold.hoverChanged(hovered)
        }
    }

    Row {
        id: row
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: root.spacing
        enabled: root.expanded
        opacity: root.expanded ? 1 : 0
        scale: root.expanded ? 1 : 0.5
        transformOrigin: Item.Right
        Behavior on opacity { NumberAnimation { duration: Theme.motion.clusterFold.duration } }
        Behavior on scale {
            MotionAnimation { motion: root.expanded ? Theme.motion.clusterExpand : Theme.motion.clusterFold }
        }
    }

    RoundButton {
        objectName: "summary"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        size: root.size
        symbol: root.summary.symbol
        tint: root.summary.tint
        hue: root.summary.hue
        accessibleName: fold.summaryLabel
        enabled: !root.expanded
        opacity: root.expanded ? 0 : 1
        scale: root.expanded ? 0.5 : 1
        transformOrigin: Item.Right
        Behavior on opacity { NumberAnimation { duration: Theme.motion.clusterFold.duration } }
        Behavior on scale {
            MotionAnimation { motion: root.expanded ? Theme.motion.clusterExpand : Theme.motion.clusterFold }
        }
        onClicked: fold.press()
    }
}
