import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The quiet apps: a header with their count, a grid of small icons (seven to a row in the
// cards), and under it the card of the app whose icon was clicked.
Column {
    id: quiet

    property CardsLayoutPresenter presenter
    property VolumeController controller
    property SoundModel sound
    // The mixer shows the opened app as a strip of its own instead of a card here.
    property bool showsOpened: true
    property Look look: Look.inherited
    readonly property real cell: 32
    readonly property real gap: 6

    spacing: Theme.spacing.medium
    topPadding: Theme.spacing.xSmall

    Item {
        width: quiet.width
        height: header.implicitHeight
        Label {
            id: header
            x: 2
            text: "Quiet apps"
            font: Theme.fonts.subheadline
            color: quiet.look.secondary
        }
        Label {
            objectName: "quietCount"
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacing.xxSmall
            text: quiet.presenter ? quiet.presenter.quietCount : 0
            font.family: Theme.fonts.subheadline.family
            font.pixelSize: Theme.fonts.subheadline.pixelSize
            color: quiet.look.secondary
        }
    }

    GridView {
        id: grid
        objectName: "quietGrid"
        width: quiet.presenter ? quiet.presenter.perRow * cellWidth : 0
        height: quiet.presenter ? quiet.presenter.quietRowCount * cellHeight : 0
        cellWidth: quiet.cell + quiet.gap
        cellHeight: quiet.cell + quiet.gap
        interactive: false
        model: quiet.presenter ? quiet.presenter.quietApps : null
        delegate: QuietAppIcon {
            required property AppItem item
            required property string key
            app: item
            helpText: quiet.presenter.quietHelpText(item.name, item.isMuted)
            isOpen: quiet.presenter.openQuietAppID === key
            controller: quiet.controller
            onClicked: quiet.presenter.toggleQuietApp(key)
        }
        add: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.motion.toggle.duration }
                NumberAnimation { property: "scale"; from: 0.6; to: 1; duration: Theme.motion.toggle.duration }
            }
        }
        remove: Transition {
            ParallelAnimation {
                NumberAnimation { property: "opacity"; to: 0; duration: Theme.motion.toggle.duration }
                NumberAnimation { property: "scale"; to: 0.6; duration: Theme.motion.toggle.duration }
            }
        }
        displaced: Transition {
            NumberAnimation { properties: "x,y"; duration: Theme.motion.content.duration }
        }
    }

    Loader {
        objectName: "openedQuietApp"
        width: quiet.width
        active: quiet.showsOpened && quiet.presenter !== null && quiet.presenter.openedQuietApp !== null
        visible: active
        sourceComponent: AppCard {
            width: quiet.width
            app: quiet.presenter.openedQuietApp
            controller: quiet.controller
            sound: quiet.sound
            opacity: 0
            Component.onCompleted: opacity = 1
            Behavior on opacity {
                SequentialAnimation {
                    PauseAnimation { duration: Theme.motion.cardIn.delay }
                    MotionAnimation { motion: Theme.motion.cardIn }
                }
            }
        }
    }
}
