import QtQuick
import Mufflin.Toolkit

// A surface behind a view. This system has no glass, so it is a translucent fill (the
// tint, or the primary colour at fallbackOpacity) with a faint hairline.
Item {
    id: root

    property color tint: "transparent"
    property real fallbackOpacity: 0.06
    property real radius: height / 2
    property bool interactive: false
    property Look look: Look.inherited

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Toolkit.glassFill(root.tint, root.fallbackOpacity, root.look.primary)
        border.width: 1
        border.color: Toolkit.withOpacity(root.look.primary, 0.07)
        antialiasing: true
    }
}
