import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// A small card in a theme's colours, centred in its tile: light, dark, light on the left
// half and dark on the right for auto, or a white card on the marshmallow stage.
Item {
    id: preview

    property string theme: "dark"
    property Look look: Look.inherited

    anchors.fill: parent

    component Card: Rectangle {
        property bool dark: false
        width: 72
        height: 40
        radius: 5
        color: dark ? Qt.rgba(0.16, 0.16, 0.16, 1) : Qt.rgba(0.96, 0.96, 0.96, 1)
        // The card's edge, so a dark card still stands out on a dark tile (and a light one on
        // a light tile).
        border.width: 1
        border.color: dark ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(0, 0, 0, 0.1)
        ContentLines {
            x: 8
            y: 8
            ink: parent.dark ? "white" : "black"
        }
    }

    Item {
        objectName: "card"
        anchors.centerIn: parent
        width: 72
        height: 40

        Card {
            visible: preview.theme !== "marshmallow"
            dark: preview.theme === "dark"
        }
        // Auto: the right half shows the dark card.
        Item {
            visible: preview.theme === "auto"
            x: 36
            width: 36
            height: 40
            clip: true
            Card {
                x: -36
                dark: true
            }
        }

        PreviewStage {
            visible: preview.theme === "marshmallow"
            anchors.fill: parent
            radius: 5
        }
        Rectangle {
            visible: preview.theme === "marshmallow"
            x: 5
            y: 5
            width: marshmallowLines.width + 12
            height: marshmallowLines.height + 12
            radius: 3
            color: "white"
            ContentLines {
                id: marshmallowLines
                x: 6
                y: 6
                ink: Theme.marshmallowInk
                firstOpacity: 0.5
                secondOpacity: 0.25
            }
        }
    }
}
