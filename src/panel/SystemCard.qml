import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The system output's card: its speaker, "System volume" with the line that says what
// holds the volume now, the boost and mute buttons, and its track. A track that cannot set
// the output is drawn at half opacity and takes no input.
Item {
    id: card

    property SoundModel sound
    property Look look: Look.inherited
    // The first-run tips point at this card's track and buttons.
    property bool isTipTarget: false
    readonly property SystemCardPresenter presenter: presenter

    SystemCardPresenter {
        id: presenter
        sound: card.sound
    }

    implicitHeight: background.implicitHeight

    ScrollWheelReader {
        anchors.fill: parent
        enabled: presenter.isSettable
        level: presenter.volume
        onScrolled: level => presenter.scrolled(level)
    }

    CardBackground {
        id: background
        width: card.width
        prominent: true

        Item {
            width: parent.width
            height: Math.max(28, names.implicitHeight)

            SystemVolumeIcon {
                id: icon
                anchors.verticalCenter: parent.verticalCenter
                volume: presenter.volume
                muted: presenter.isMuted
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
                    width: parent.width
                    text: "System volume"
                    font.family: Theme.fonts.body.family
                    font.pixelSize: Theme.fonts.body.pixelSize
                    font.weight: Font.Medium
                }
                Item {
                    id: status
                    objectName: "status"
                    visible: presenter.statusText !== ""
                    width: parent.width
                    implicitHeight: line.implicitHeight
                    // The long form when it fits, else the short one.
                    readonly property bool fits: presenter.statusShortText === ""
                                                 || longMetrics.advanceWidth + (statusSymbol.visible ? statusSymbol.width + 4 : 0) <= width
                    TextMetrics {
                        id: longMetrics
                        font: Theme.fonts.subheadline
                        text: presenter.statusText
                    }
                    Row {
                        id: line
                        spacing: Theme.spacing.xSmall
                        width: parent.width
                        Symbol {
                            id: statusSymbol
                            anchors.verticalCenter: parent.verticalCenter
                            visible: presenter.statusSymbol !== ""
                            name: presenter.statusSymbol
                            color: presenter.statusHue !== "" ? card.look[presenter.statusHue] : card.look.secondary
                            size: 11
                        }
                        Label {
                            objectName: "statusText"
                            width: line.width - (statusSymbol.visible ? statusSymbol.width + 4 : 0)
                            text: status.fits ? presenter.statusText : presenter.statusShortText
                            font: Theme.fonts.subheadline
                            color: card.look.secondary
                            maximumLineCount: 1
                        }
                    }
                    HoverHandler {
                        id: statusHover
                    }
                    HelpTip {
                        text: presenter.statusHelp
                        hovered: statusHover.hovered
                    }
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
                    target: "all apps"
                    sound: card.sound
                    size: Theme.size.rowIcon
                }
                MuteButton {
                    objectName: "mute"
                    enabled: presenter.isMutable
                    opacity: enabled ? 1 : 0.5
                    isMuted: presenter.isMuted
                    target: "the System"
                    size: Theme.size.rowIcon
                    onClicked: presenter.pressMute()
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
                enabled: presenter.isSettable
                opacity: enabled ? 1 : 0.5
                value: presenter.volume
                muted: presenter.isMuted
                thickness: 20
                label: "System volume"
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
