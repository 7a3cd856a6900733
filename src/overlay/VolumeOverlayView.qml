import QtQuick
import Mufflin.Toolkit
import Mufflin.Overlay

// The volume overlay's content: an app's or the output's level, a preset switched on or
// off, or the notice that changes need the permission to record system audio, as its
// OverlayContent says; the view only lays it out.
Item {
    id: root

    // What shows; VolumeOverlay makes the view with it and fills it on each show.
    required property OverlayContent content
    // The window draws in the application's look; everything in it inherits it.
    property Look look: Theme.look

    implicitWidth: content.kind === OverlayContent.Permission ? 290 : 240
    implicitHeight: 56

    readonly property color mutedColor: look.accent === "bubblegum"
                                        ? (look.dark ? Qt.rgba(1.0, 0.33, 0.3, 1) : Qt.rgba(0.82, 0.16, 0.16, 1))
                                        : look.quiet

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        visible: root.content.kind !== OverlayContent.Nothing
        radius: 14
        color: root.look.windowBackground
        border.width: 1
        border.color: Toolkit.withOpacity(root.look.primary, 0.1)
        antialiasing: true
    }

    // An app's or the output's level.
    Row {
        objectName: "level"
        visible: root.content.kind === OverlayContent.Level
        x: 14
        width: root.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacing.large

        Item {
            width: 28
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            AppIconImage {
                id: appIcon
                anchors.fill: parent
                visible: root.content.iconPid > 0 && hasIcon
                pid: root.content.iconPid
                size: 28
            }
            SystemVolumeIcon {
                anchors.fill: parent
                visible: !appIcon.visible
                volume: root.content.volume
                muted: root.content.muted
                size: 28
            }
        }
        Column {
            width: parent.width - 38
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            Item {
                width: parent.width
                height: Math.max(levelTitle.implicitHeight, levelValue.implicitHeight)
                Label {
                    id: levelTitle
                    objectName: "title"
                    width: parent.width - levelValue.implicitWidth - 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.content.title
                    font: Theme.fonts.font(Theme.fonts.subheadline.pixelSize, Font.Medium)
                    maximumLineCount: 1
                }
                Label {
                    id: levelValue
                    objectName: "levelText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.content.levelText
                    font: Theme.fonts.subheadline
                    color: root.content.muted ? root.mutedColor : root.look.secondary
                }
            }
            Item {
                id: bar
                width: parent.width
                height: 6
                Rectangle {
                    anchors.fill: parent
                    radius: 3
                    color: Toolkit.withOpacity(root.look.primary, 0.12)
                }
                Rectangle {
                    objectName: "barFill"
                    height: parent.height
                    radius: 3
                    width: Math.max(6, root.content.volume * bar.width)
                    color: root.content.muted ? Toolkit.withOpacity(root.look.primary, 0.3) : root.look.accentColor
                    Behavior on width { MotionAnimation { motion: Theme.motion.overlayLevel } }
                }
            }
        }
    }

    // A preset switched on or off.
    Row {
        objectName: "preset"
        visible: root.content.kind === OverlayContent.Preset
        x: 14
        width: root.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacing.large

        PresetIcon {
            anchors.verticalCenter: parent.verticalCenter
            preset: root.content.preset
            number: root.content.number
            isActive: root.content.isOn
            size: 28
            dimsWhenOff: false
            opacity: root.content.isOn ? 1 : 0.6
        }
        Column {
            width: parent.width - 38
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacing.xxSmall
            Item {
                width: parent.width
                height: Math.max(presetName.implicitHeight, presetState.implicitHeight)
                Label {
                    id: presetName
                    width: parent.width - presetState.implicitWidth - 8
                    text: root.content.title
                    font: Theme.fonts.font(Theme.fonts.subheadline.pixelSize, Font.Medium)
                    maximumLineCount: 1
                }
                Label {
                    id: presetState
                    anchors.right: parent.right
                    text: root.content.levelText
                    font: Theme.fonts.subheadline
                    color: root.look.secondary
                }
            }
            Label {
                width: parent.width
                text: root.content.detail
                font: Theme.fonts.caption
                color: root.look.secondary
                maximumLineCount: 1
            }
        }
    }

    // The permission is missing: the whole overlay is the button that leads to it.
    MouseArea {
        objectName: "permission"
        anchors.fill: parent
        visible: root.content.kind === OverlayContent.Permission
        enabled: visible
        cursorShape: Qt.PointingHandCursor
        onClicked: root.content.openSettings()

        Row {
            x: 14
            width: parent.width - 28
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacing.large
            Item {
                width: 28
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                Symbol {
                    anchors.centerIn: parent
                    name: "waveform.slash"
                    color: root.look.warning
                    size: 22
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spacing.xxSmall
                Label {
                    text: "Mufflin can't change volumes"
                    font: Theme.fonts.font(Theme.fonts.subheadline.pixelSize, Font.Medium)
                }
                Label {
                    text: "Click to allow system audio"
                    font: Theme.fonts.caption
                    color: root.look.secondary
                }
            }
        }
    }
}
