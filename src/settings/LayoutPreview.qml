import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The panel's two layouts in miniature: three cards with a bar each, or four mixer strips.
// Both keep 8 clear of the tile's top and bottom, where the selection ring is drawn.
Item {
    id: preview

    property string layout: "cards"
    property Look look: Look.inherited

    anchors.fill: parent

    Column {
        objectName: "cards"
        visible: preview.layout !== "mixer"
        anchors.centerIn: parent
        width: parent.width - 44
        spacing: 4
        Repeater {
            model: [0.75, 1.0, 0.45]
            Rectangle {
                required property real modelData
                width: parent.width
                height: cardColumn.height + 6
                radius: 4
                color: Toolkit.withOpacity(preview.look.primary, 0.06)
                Column {
                    id: cardColumn
                    x: 5
                    y: 3
                    width: parent.width - 10
                    spacing: 3
                    Row {
                        spacing: 4
                        Rectangle {
                            width: 6
                            height: 6
                            radius: 3
                            color: Toolkit.withOpacity(preview.look.primary, 0.25)
                        }
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 28
                            height: 3
                            radius: 1.5
                            color: Toolkit.withOpacity(preview.look.primary, 0.2)
                        }
                    }
                    PreviewBar {
                        width: parent.width
                        level: modelData
                    }
                }
            }
        }
    }

    Row {
        visible: preview.layout === "mixer"
        anchors.centerIn: parent
        height: parent.height - 16
        spacing: 6
        Repeater {
            model: [0.75, 1.0, 0.45, 0.6]
            Rectangle {
                required property real modelData
                width: 18
                height: parent.height
                radius: 4
                color: Toolkit.withOpacity(preview.look.primary, 0.06)
                Rectangle {
                    id: dot
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 6
                    width: 7
                    height: 7
                    radius: 3.5
                    color: Toolkit.withOpacity(preview.look.primary, 0.25)
                }
                PreviewBar {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: dot.y + dot.height + 4
                    height: parent.height - y - 6
                    vertical: true
                    level: modelData
                }
            }
        }
    }
}
