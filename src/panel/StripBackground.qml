import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The platter of a mixer strip: 68 points wide, the content stacked and centred with 10
// points above and below; the master strip's platter stands out a little more.
PanelPlatter {
    id: strip

    default property alias body: stack.data
    property bool isMaster: false
    // Dims what the platter holds, not the platter.
    property real contentOpacity: 1
    readonly property real padding: Theme.spacing.large

    width: 68
    cornerRadius: 12
    washOpacity: isMaster ? 0.1 : 0.06
    prominent: isMaster
    implicitHeight: stack.implicitHeight + 2 * padding

    Column {
        id: stack
        y: strip.padding
        width: strip.width
        spacing: Theme.spacing.medium
        opacity: strip.contentOpacity
        Behavior on opacity { MotionAnimation { motion: Theme.motion.stripHover } }
    }
}
