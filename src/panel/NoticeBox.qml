import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The box of the panel's notices: its content padded 10 points on a faint rounded wash; its
// height follows the content.
Rectangle {
    id: box

    default property alias content: padded.data
    property Look look: Look.inherited

    implicitHeight: padded.childrenRect.height + 20
    radius: Theme.radius.group
    antialiasing: true
    color: Toolkit.withOpacity(look.primary, 0.06)

    Item {
        id: padded
        x: 10
        y: 10
        width: box.width - 20
        height: childrenRect.height
    }
}
