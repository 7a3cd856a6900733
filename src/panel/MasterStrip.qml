import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The mixer's strip of the system output: its speaker, "System" (and "Muted"), the folded
// boost and mute buttons, the percentage and a tall track. Scrolling anywhere over the
// strip changes the volume; a track that cannot set the output is drawn at half opacity.
Item {
    id: strip

    property SoundModel sound
    property Look look: Look.inherited
    readonly property MasterStripPresenter presenter: presenter

    MasterStripPresenter {
        id: presenter
        sound: strip.sound
    }

    implicitWidth: background.width
    implicitHeight: background.implicitHeight

    ScrollWheelReader {
        anchors.fill: parent
        enabled: presenter.isSettable
        level: presenter.volume
        onScrolled: level => presenter.scrolled(level)
    }
    HoverHandler {
        id: hover
    }
    HelpTip {
        text: presenter.helpText
        hovered: hover.hovered && !buttonsHover.hovered
    }

    StripBackground {
        id: background
        isMaster: true

        SystemVolumeIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            volume: presenter.volume
            muted: presenter.isMuted
            size: Theme.size.rowIcon
        }
        StripCaption {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 60
            title: "System"
            subtitle: presenter.subtitle
            subtitleColor: strip.look.muted
        }
        Item {
            width: parent.width
            height: 24
            // The buttons' own help wins over the strip's.
            HoverHandler {
                id: buttonsHover
            }
            ActionCluster {
                id: cluster
                objectName: "cluster"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.verticalCenter: parent.verticalCenter
                summary: presenter.summary
                size: Theme.size.rowIcon
                spacing: Theme.spacing.xSmall

                BoostMenu {
                    isLouder: presenter.isLouder
                    isEQOn: presenter.isEQOn
                    amount: presenter.boostAmount
                    eq: presenter.eq
                    target: "all apps"
                    sound: strip.sound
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
        }
        ValueLabel {
            objectName: "percent"
            width: parent.width
            height: 16
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            value: presenter.volume
            tint: presenter.effectHue !== "" ? strip.look[presenter.effectHue] : null
        }
        VolumeTrack {
            objectName: "track"
            anchors.horizontalCenter: parent.horizontalCenter
            height: 136
            orientation: Qt.Vertical
            thickness: 20
            enabled: presenter.isSettable
            opacity: enabled ? 1 : 0.5
            value: presenter.volume
            muted: presenter.isMuted
            label: "System volume"
            onMoved: value => presenter.trackMoved(value)
        }
    }
}
