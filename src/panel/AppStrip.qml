import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// One app's strip in the mixer: its icon, name and state, the folded call, boost and mute
// buttons, the percentage and a tall track. The pin floats over the top corner while the
// app is pinned or the pointer is over the strip. A quiet app's strip is dimmed until the
// pointer is over it. Scrolling anywhere over the strip changes the level; a secondary
// click offers where the app goes in the panel.
Item {
    id: strip

    // The app's object, which the strip reads and acts on.
    property AppItem app
    property VolumeController controller
    property SoundModel sound
    property bool isQuiet: false
    property Look look: Look.inherited
    readonly property AppStripPresenter presenter: presenter

    AppStripPresenter {
        id: presenter
        sound: strip.sound
        app: strip.app
        isQuiet: strip.isQuiet
        isHovered: hover.hovered
    }
    PlacementMenu {
        id: placement
        controller: strip.controller
        appID: strip.app?.id ?? ""
        appName: strip.app?.name ?? ""
    }

    implicitWidth: background.width
    implicitHeight: background.implicitHeight

    ScrollWheelReader {
        anchors.fill: parent
        level: strip.app?.volume ?? 0
        onScrolled: level => presenter.scrolled(level)
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onPressed: mouse => placement.popupAt(strip, Qt.point(mouse.x, mouse.y))
    }
    HoverHandler {
        id: hover
    }
    HelpTip {
        text: Toolkit.shownName(strip.app?.name ?? "")
        hovered: hover.hovered && !buttonsHover.hovered
    }

    StripBackground {
        id: background
        contentOpacity: presenter.contentOpacity

        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            pid: strip.app?.pid ?? 0
            size: Theme.size.rowIcon
        }
        StripCaption {
            objectName: "caption"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 60
            title: Toolkit.shownName(strip.app?.name ?? "")
            subtitle: presenter.subtitle
            subtitleColor: presenter.subtitleIsMuted ? strip.look.muted : null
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

                CallButton {
                    app: strip.app
                    size: Theme.size.rowIcon
                }
                BoostMenu {
                    isLouder: strip.app?.isBoosted ?? false
                    isEQOn: strip.app?.isEQOn ?? false
                    amount: presenter.boostAmount
                    eq: presenter.eq
                    target: Toolkit.shownName(strip.app?.name ?? "")
                    sound: strip.sound
                    appID: strip.app?.id ?? ""
                    size: Theme.size.rowIcon
                }
                MuteButton {
                    objectName: "mute"
                    isMuted: strip.app?.isMuted ?? false
                    target: Toolkit.shownName(strip.app?.name ?? "")
                    size: Theme.size.rowIcon
                    onClicked: strip.app?.toggleMute()
                }
            }
        }
        ValueLabel {
            objectName: "percent"
            width: parent.width
            height: 16
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            value: strip.app?.volume ?? 0
            // Kept in the stack when left out, so the track does not move.
            opacity: presenter.showsLevel ? 1 : 0
            tint: presenter.effectHue !== "" ? strip.look[presenter.effectHue] : null
        }
        VolumeTrack {
            objectName: "track"
            anchors.horizontalCenter: parent.horizontalCenter
            height: 136
            orientation: Qt.Vertical
            thickness: 20
            value: strip.app?.volume ?? 0
            muted: strip.app?.isMuted ?? false
            label: strip.app?.name ?? ""
            onMoved: value => presenter.trackMoved(value)
        }
    }

    PinButton {
        objectName: "pin"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 3
        isPinned: strip.app?.isPinned ?? false
        target: Toolkit.shownName(strip.app?.name ?? "")
        size: 16
        visible: opacity > 0
        opacity: presenter.showsPin ? 1 : 0
        Behavior on opacity { MotionAnimation { motion: Theme.motion.stripHover } }
        onClicked: strip.app?.togglePin()
    }
}
