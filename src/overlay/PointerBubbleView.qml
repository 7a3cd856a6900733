import QtQuick
import Mufflin.Toolkit
import Mufflin.Overlay

// The pointer bubble's content: what the icon is for, under it or in a tray that does not
// say where, or how to show a hidden icon; the last two with a button that opens the panel
// anyway. Its PointerContent says which; a click anywhere on the bubble opens the panel.
Item {
    id: root

    // What the bubble says; PointerBubble makes the view with it and fills it on each show.
    required property PointerContent content
    // The window draws in the application's look; everything in it inherits it.
    property Look look: Theme.look

    readonly property bool pointing: content.form === PointerContent.Pointing

    implicitWidth: content.width
    implicitHeight: content.height

    Bubble {
        objectName: "bubble"
        anchors.fill: parent
        arrowX: root.pointing ? root.content.arrowX : -1
        arrowHeight: 9
        fill: root.look.windowBackground
        stroke: Toolkit.withOpacity(root.look.primary, 0.1)
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.content.open()
    }

    Column {
        x: 14
        y: 19
        width: root.width - 28
        spacing: 3

        Label {
            objectName: "title"
            width: parent.width
            text: root.content.title
            font: Theme.fonts.headline
        }
        Label {
            objectName: "message"
            width: parent.width
            text: root.content.message
            font: Theme.fonts.subheadline
            color: root.look.secondary
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        Item {
            visible: !root.pointing
            width: 1
            height: 6
        }
        Rectangle {
            objectName: "openButton"
            visible: !root.pointing
            width: buttonLabel.implicitWidth + 20
            height: 22
            radius: 6
            color: buttonArea.pressed ? Toolkit.withOpacity(root.look.primary, 0.2)
                                      : Toolkit.withOpacity(root.look.primary, 0.1)
            border.width: 1
            border.color: Toolkit.withOpacity(root.look.primary, 0.12)
            Label {
                id: buttonLabel
                anchors.centerIn: parent
                text: "Open Mufflin"
                font: Theme.fonts.footnote
            }
            MouseArea {
                id: buttonArea
                anchors.fill: parent
                onClicked: root.content.open()
            }
        }
    }
}
