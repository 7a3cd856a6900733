import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// One app's card: its icon, name and status, its folded buttons (call, pin, boost, output,
// mute), and its volume track with the percentage. Scrolling anywhere on the card changes
// the level; a secondary click offers where the app goes in the panel.
Item {
    id: card

    // The app's object, which the card reads and acts on.
    property AppItem app
    property VolumeController controller
    property SoundModel sound
    property Look look: Look.inherited
    // The first-run tips point at this card's track and buttons.
    property bool isTipTarget: false
    readonly property AppCardPresenter presenter: presenter

    AppCardPresenter {
        id: presenter
        sound: card.sound
        app: card.app
    }
    PlacementMenu {
        id: placement
        controller: card.controller
        appID: card.app?.id ?? ""
        appName: card.app?.name ?? ""
    }

    implicitHeight: background.implicitHeight

    ScrollWheelReader {
        anchors.fill: parent
        level: card.app?.volume ?? 0
        onScrolled: level => presenter.scrolled(level)
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onPressed: mouse => placement.popupAt(card, Qt.point(mouse.x, mouse.y))
    }

    CardBackground {
        id: background
        width: card.width

        Item {
            width: parent.width
            height: Math.max(28, names.implicitHeight)

            AppIcon {
                id: icon
                anchors.verticalCenter: parent.verticalCenter
                pid: card.app?.pid ?? 0
                size: Theme.size.rowIcon
            }
            Column {
                id: names
                anchors.left: icon.right
                anchors.leftMargin: Theme.spacing.medium
                anchors.right: cluster.left
                anchors.rightMargin: Theme.spacing.xSmall
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Label {
                    objectName: "appName"
                    width: parent.width
                    text: Toolkit.shownName(card.app?.name ?? "")
                    font.family: Theme.fonts.body.family
                    font.pixelSize: Theme.fonts.body.pixelSize
                    font.weight: Font.Medium
                    maximumLineCount: 1
                }
                AppStatus {
                    width: parent.width
                    isPlaying: card.app?.isPlaying ?? false
                    isMuted: card.app?.isMuted ?? false
                    isBoosted: (card.app?.isBoosted || card.app?.isEQOn) ?? false
                    output: card.app?.routeName ?? ""
                    animating: PanelVisibility.isOpen
                }
            }
            ActionCluster {
                id: cluster
                objectName: "cluster"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                summary: presenter.summary
                size: Theme.size.rowIcon
                spacing: Theme.spacing.small

                CallButton {
                    app: card.app
                    size: Theme.size.rowIcon
                }
                PinButton {
                    objectName: "pin"
                    isPinned: card.app?.isPinned ?? false
                    target: Toolkit.shownName(card.app?.name ?? "")
                    size: Theme.size.rowIcon
                    onClicked: card.app?.togglePin()
                }
                BoostMenu {
                    isLouder: card.app?.isBoosted ?? false
                    isEQOn: card.app?.isEQOn ?? false
                    amount: presenter.boostAmount
                    eq: presenter.eq
                    target: Toolkit.shownName(card.app?.name ?? "")
                    sound: card.sound
                    appID: card.app?.id ?? ""
                    size: Theme.size.rowIcon
                }
                OutputButton {
                    objectName: "output"
                    app: card.app
                    target: Toolkit.shownName(card.app?.name ?? "")
                    controller: card.controller
                    size: Theme.size.rowIcon
                }
                MuteButton {
                    objectName: "mute"
                    isMuted: card.app?.isMuted ?? false
                    target: Toolkit.shownName(card.app?.name ?? "")
                    size: Theme.size.rowIcon
                    onClicked: card.app?.toggleMute()
                }
            }
            TipHighlight {
                tip: 1
                target: cluster
                isTarget: card.isTipTarget
                inset: -4
                cornerRadius: 16
            }
        }

        Item {
            width: parent.width
            height: Theme.size.trackRow

            TipHighlight {
                tip: 0
                isTarget: card.isTipTarget
                inset: -4
                cornerRadius: 8
            }

            VolumeTrack {
                objectName: "track"
                anchors.left: parent.left
                anchors.right: percent.left
                anchors.rightMargin: Theme.spacing.medium
                anchors.verticalCenter: parent.verticalCenter
                value: card.app?.volume ?? 0
                muted: card.app?.isMuted ?? false
                thickness: 20
                label: card.app?.name ?? ""
                onMoved: value => presenter.trackMoved(value)
            }
            ValueLabel {
                id: percent
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.size.valueLabel
                value: card.app?.volume ?? 0
                tint: presenter.effectHue !== "" ? card.look[presenter.effectHue] : null
            }
        }
    }
}
