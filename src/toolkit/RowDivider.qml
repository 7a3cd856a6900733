import QtQuick
import Mufflin.Toolkit

// The line between two rows of a group: from 12 in on the leading side to the box's edge.
Item {
    property Look look: Look.inherited

    width: parent ? parent.width : 0
    height: 1

    Rectangle {
        x: 12
        width: parent.width - 12
        height: 1
        color: Toolkit.withOpacity(parent.look.primary, 0.07)
    }
}
