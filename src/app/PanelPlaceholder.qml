import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The panel's root view until the panel's own views take its place: the program's name and
// the apps that play now. It grows and shrinks with the list, as the real one does.
Item {
    id: root

    // The VolumeController.
    property var controller
    property var openSettings

    readonly property var apps: controller ? controller.playingApps : []

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 2 * 14

    Column {
        id: column
        x: 16
        y: 14
        width: root.width - 32
        spacing: Theme.spacing.medium

        Label {
            width: parent.width
            text: "Mufflin"
            font: Theme.fonts.headline
        }
        Repeater {
            model: root.apps
            delegate: Label {
                required property var modelData
                width: column.width
                text: Toolkit.shownName(modelData.name)
                color: Theme.look.secondary
            }
        }
        Label {
            visible: root.apps.length === 0
            width: parent.width
            text: "Nothing is playing"
            color: Theme.look.secondary
        }
    }
}
