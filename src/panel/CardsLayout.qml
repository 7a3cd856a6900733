import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The panel's cards: the system's output, the other outputs that listed apps play on, one
// card per listed app (or "Nothing is playing"), then the quiet apps' grid. Cards that come
// fade in once the others have made room; cards that go fade out.
Column {
    id: layout

    property VolumeController controller
    property SoundModel sound
    property Look look: Look.inherited
    readonly property CardsLayoutPresenter presenter: presenter

    CardsLayoutPresenter {
        id: presenter
        sound: layout.sound
    }

    spacing: Theme.spacing.medium

    component CardList: ListView {
        id: list
        width: layout.width
        height: contentHeight
        visible: count > 0
        interactive: false
        spacing: Theme.spacing.medium
        add: Transition {
            SequentialAnimation {
                PropertyAction { property: "opacity"; value: 0 }
                PauseAnimation { duration: Theme.motion.cardIn.delay }
                MotionAnimation {
                    property: "opacity"; to: 1
                    motion: Theme.motion.cardIn
                }
            }
        }
        remove: Transition {
            MotionAnimation {
                property: "opacity"; to: 0
                motion: Theme.motion.cardOut
            }
        }
        displaced: Transition {
            MotionAnimation {
                property: "y"
                motion: Theme.motion.content
            }
        }
        move: displaced
        Behavior on height { MotionAnimation { motion: Theme.motion.content } }
    }

    SystemCard {
        objectName: "macCard"
        width: layout.width
        sound: layout.sound
        isTipTarget: !presenter.hasListedApps
    }

    PanelTipCard {
        objectName: "emptyTipCard"
        width: layout.width
        placed: !presenter.hasListedApps
        tips: [0, 1]
        hasApps: false
    }

    CardList {
        objectName: "outputCards"
        model: presenter.outputCards
        delegate: OutputCard {
            required property var item
            width: ListView.view.width
            device: item.device
            apps: item.apps
            sound: layout.sound
        }
    }

    CardList {
        objectName: "appCards"
        model: presenter.appCards
        delegate: Column {
            id: row
            required property AppItem item
            readonly property bool isFirst: item.id === presenter.tipTargetAppID
            width: ListView.view.width
            spacing: Theme.spacing.medium
            AppCard {
                width: row.width
                app: row.item
                controller: layout.controller
                sound: layout.sound
                isTipTarget: row.isFirst
            }
            // The tips stand right under the first listed app.
            PanelTipCard {
                objectName: "appTipCard"
                width: row.width
                placed: row.isFirst
                tips: [0, 1]
                hasApps: true
            }
        }
    }

    Label {
        objectName: "nothingPlaying"
        visible: !presenter.hasListedApps
        width: layout.width
        height: Math.max(32, implicitHeight)
        text: "Nothing is playing"
        font: Theme.fonts.subheadline
        color: layout.look.secondary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    QuietApps {
        objectName: "quietApps"
        visible: presenter.quietCount > 0
        width: layout.width
        presenter: presenter
        controller: layout.controller
        sound: layout.sound
    }
}
