import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The card of an output other than the default that listed apps play on: its badge, its
// name and who plays there, its boost and mute buttons and its own volume.
Item {
    id: card

    // An OutputDevice and the listed apps routed to it.
    property var device
    property var apps
    property SoundModel sound
    property Look look: Look.inherited
    readonly property OutputCardPresenter presenter: presenter

    OutputCardPresenter {
        id: presenter
        sound: card.sound
        device: card.device
        apps: card.apps
        look: card.look
    }

    implicitHeight: background.implicitHeight

    ScrollWheelReader {
        anchors.fill: parent
        enabled: !presenter.isUnavailable
        level: presenter.volume
        onScrolled: level => presenter.scrolled(level)
    }

    CardBackground {
        id: background
        width: card.width

        Item {
            width: parent.width
            height: Math.max(28, names.implicitHeight)

            Rectangle {
                id: badge
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                radius: 6
                color: presenter.badgeColor
                Behavior on color { MotionAnimation { motion: Theme.motion.toggle } }
                Accessible.ignored: true
                Symbol {
                    anchors.centerIn: parent
                    name: presenter.symbolName
                    color: "white"
                    size: 13
                }
            }
            Column {
                id: names
                anchors.left: badge.right
                anchors.leftMargin: Theme.spacing.medium
                anchors.right: cluster.left
                anchors.rightMargin: Theme.spacing.xSmall
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1
                Label {
                    objectName: "deviceName"
                    width: parent.width
                    text: Toolkit.shownName(presenter.displayName)
                    font.family: Theme.fonts.body.family
                    font.pixelSize: Theme.fonts.body.pixelSize
                    font.weight: Font.Medium
                    maximumLineCount: 1
                }
                Label {
                    objectName: "statusText"
                    width: parent.width
                    text: presenter.statusText
                    font: Theme.fonts.subheadline
                    color: card.look.secondary
                    maximumLineCount: 1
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

                BoostMenu {
                    isLouder: presenter.isLouder
                    isEQOn: presenter.isEQOn
                    amount: presenter.boostAmount
                    eq: presenter.eq
                    target: presenter.boostTarget
                    sound: card.sound
                    outputKey: presenter.deviceKey
                    size: Theme.size.rowIcon
                }
                MuteButton {
                    objectName: "mute"
                    enabled: presenter.canMute
                    opacity: enabled ? 1 : 0.5
                    isMuted: presenter.isMuted
                    target: Toolkit.shownName(presenter.displayName)
                    size: Theme.size.rowIcon
                    onClicked: presenter.pressMute()
                }
            }
        }

        Item {
            width: parent.width
            height: Theme.size.trackRow

            VolumeTrack {
                objectName: "track"
                anchors.left: parent.left
                anchors.right: percent.left
                anchors.rightMargin: Theme.spacing.medium
                anchors.verticalCenter: parent.verticalCenter
                enabled: !presenter.isUnavailable
                opacity: enabled ? 1 : 0.5
                value: presenter.volume
                muted: presenter.isMuted
                thickness: 20
                label: presenter.displayName
                onMoved: value => presenter.trackMoved(value)
            }
            ValueLabel {
                id: percent
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Theme.size.valueLabel
                value: presenter.volume
                tint: presenter.effectHue !== "" ? card.look[presenter.effectHue] : null
            }
        }
    }
}
