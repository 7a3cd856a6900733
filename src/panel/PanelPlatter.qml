import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The rounded platter behind every card and mixer strip: a faint primary wash with a
// hairline, or under marshmallow a white, softly shadowed card with an inner highlight.
// It takes the size of its content (or the size it is given) and draws around it.
Item {
    id: root

    property real cornerRadius: 12
    // The wash's opacity in the standard look.
    property real washOpacity: 0.06
    property bool prominent: false
    property Look look: Look.inherited
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    PlatterStyle {
        id: style
        look: root.look
        opacity: root.washOpacity
        prominent: root.prominent
    }

    Shadow {
        visible: root.look.marshmallow
        anchors.fill: parent
        anchors.margins: -extent
        color: style.shadowColor
        blur: style.shadowBlur
        offsetY: style.shadowOffsetY
        cornerRadius: root.cornerRadius
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: style.fill
    }
    Item {
        id: holder
        width: root.width
        height: root.height
    }
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: style.border
    }
    Rectangle {
        visible: root.look.marshmallow
        anchors.fill: parent
        anchors.margins: 1
        radius: Math.max(0, root.cornerRadius - 1)
        color: "transparent"
        border.width: 1
        border.color: style.highlight
    }
}
