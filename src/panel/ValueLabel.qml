import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The percentage of a level. With hidesFull and no tint, full level shows nothing.
Label {
    id: root

    property real value: 0
    property var tint: null
    property bool hidesFull: false

    readonly property bool hasTint: tint !== null && tint !== undefined
    // The number rolls toward a new level.
    property real shown: value
    Behavior on shown { MotionAnimation { motion: Theme.motion.valueText } }

    text: Toolkit.valueLabelText(value === shown ? value : shown, hidesFull, hasTint)
    font: Theme.fonts.callout
    color: hasTint ? tint : look.secondary
    maximumLineCount: 1
    horizontalAlignment: Text.AlignRight
}
