import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// A first-run tip: title and "n of 3", the text, "Skip Tips" and "Next" (or "Done"), on a
// wash of the accent. It shows only on the steps it is given and fades in and out.
Item {
    id: card

    // The steps it shows, by raw value (0 slider, 1 buttons, 2 settings).
    property var tips: []
    property bool hasApps: true
    // Whether the card stands here at all (its owner's placement rule).
    property bool placed: true
    property Look look: Look.inherited
    readonly property PanelTipCardPresenter presenter: presenter

    PanelTipCardPresenter {
        id: presenter
        tips: card.tips
        hasApps: card.hasApps
    }

    readonly property bool showing: placed && presenter.shows
    implicitHeight: showing ? stack.implicitHeight + 20 : 0
    height: implicitHeight
    visible: opacity > 0
    opacity: showing ? 1 : 0
    Behavior on opacity {
        NumberAnimation { duration: Theme.motion.tipOutline.duration }
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.group
        color: Toolkit.withOpacity(card.look.accentColor, 0.1)
        border.width: 1
        border.color: Toolkit.withOpacity(card.look.accentColor, 0.3)
        antialiasing: true
    }

    Column {
        id: stack
        x: 10
        y: 10
        width: card.width - 20
        spacing: Theme.spacing.xSmall

        Item {
            width: parent.width
            height: title.implicitHeight
            Label {
                id: title
                objectName: "tipTitle"
                anchors.left: parent.left
                anchors.right: counter.left
                anchors.rightMargin: Theme.spacing.medium
                text: presenter.title
                font: Theme.fonts.font(Theme.fonts.subheadline.pixelSize, Font.DemiBold)
            }
            Label {
                id: counter
                objectName: "tipCounter"
                anchors.right: parent.right
                anchors.baseline: title.baseline
                text: presenter.counter
                font: Theme.fonts.caption
                color: card.look.secondary
            }
        }
        Label {
            objectName: "tipText"
            width: parent.width
            text: presenter.text
            font: Theme.fonts.subheadline
            color: card.look.secondary
            wrapMode: Text.Wrap
            elide: Text.ElideNone
        }
        Item {
            width: parent.width
            height: 4 + next.implicitHeight
            QuietTextButton {
                objectName: "skipTips"
                visible: presenter.showsSkip
                anchors.left: parent.left
                anchors.verticalCenter: next.verticalCenter
                text: "Skip Tips"
                onClicked: presenter.skip()
            }
            SmallButton {
                id: next
                objectName: "nextTip"
                y: 4
                anchors.right: parent.right
                prominent: true
                text: presenter.nextTitle
                onClicked: presenter.next()
            }
        }
    }
}
