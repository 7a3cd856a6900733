import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel
import Mufflin.App

// The panel window's content: transparent margins that hold the panel's soft shadow, and
// the rounded panel on its background with the root view inside, at the root view's own
// size (the panel's top stays put while the window grows or shrinks under it).
Item {
    id: frame

    // The window's decisions for the frame: the background in force and the shadow.
    required property PanelFrameStyle style
    // The window draws in the application's look; everything in it inherits it.
    property Look look: Theme.look
    // The margins around the panel: the shadow falls into the bottom one.
    property real insetTop: 4
    property real insetLeft: 24
    property real insetBottom: 32
    property real insetRight: 24
    property real cornerRadius: 14
    readonly property Item contentHolder: holder

    // A press that no view of the panel took goes to the window, which decides whether it
    // fell in a margin.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: (mouse) => frame.style.pressUnclaimed(mouse.x, mouse.y)
    }

    Shadow {
        visible: frame.style.shadowed
        x: panel.x - extent
        y: panel.y - extent
        width: panel.width + 2 * extent
        height: panel.height + 2 * extent
        color: Qt.rgba(0, 0, 0, 0.3)
        blur: 12
        offsetY: 6
        cornerRadius: frame.cornerRadius
    }

    Item {
        id: panel
        objectName: "panel"
        x: frame.insetLeft
        y: frame.insetTop
        width: Math.max(0, frame.width - frame.insetLeft - frame.insetRight)
        height: Math.max(0, frame.height - frame.insetTop - frame.insetBottom)
        clip: true

        PanelBackdrop {
            id: backdrop
            objectName: "backdrop"
            anchors.fill: parent
            background: frame.style.background
            dark: frame.look.dark
            cornerRadius: frame.cornerRadius
        }
        Rectangle {
            anchors.fill: parent
            visible: !backdrop.paintsStage
            radius: frame.cornerRadius
            color: backdrop.fill
            border.width: 1
            border.color: backdrop.edge
            antialiasing: true
        }
        Item {
            id: holder
            objectName: "contentHolder"
            width: panel.width
            height: childrenRect.height
        }
    }
}
