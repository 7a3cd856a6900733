import QtQuick
import Mufflin.Panel

// The volume overlay's content: an app's or the output's level, a preset switched on or
// off, or the notice that changes need the permission to record system audio. VolumeHUD
// sets every property; the view only lays them out.
Item {
    id: root

    // "level", "preset", "permission", or "" for nothing.
    property string kind: ""
    property string title: ""
    property int iconPid: 0
    property real volume: 0
    property bool muted: false
    // The percentage or "Muted"; "On" or "Off" for a preset.
    property string levelText: ""
    property var preset
    property int number: 1
    property bool isOn: false
    property string detail: ""
    // The window draws in the application's look; everything in it inherits it.
    property Look look: Theme.look

    // A click on the permission notice.
    signal openSettings()

    implicitWidth: kind === "permission" ? 290 : 240
    implicitHeight: 56

    readonly property color mutedColor: look.accent === "bubblegum"
                                        ? (look.dark ? Qt.rgba(1.0, 0.33, 0.3, 1) : Qt.rgba(0.82, 0.16, 0.16, 1))
                                        : look.quiet

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        visible: root.kind !== ""
        radius: 14
        color: root.look.windowBackground
        border.width: 1
        border.color: Toolkit.withOpacity(root.look.primary, 0.1)
        antialiasing: true
    }

    // An app's or the output's level.
    Row {
        objectName: "level"
        visible: root.kind === "level"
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
                visible: root.iconPid > 0 && hasIcon
                pid: root.iconPid
                size: 28
            }
            MacIcon {
                anchors.fill: parent
                visible: !appIcon.visible
                volume: root.volume
                muted: root.muted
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
                    text: root.title
                    font: Theme.fonts.font(Theme.fonts.subheadline.pixelSize, Font.Medium)
                    maximumLineCount: 1
                }
                Label {
                    id: levelValue
                    objectName: "levelText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.levelText
                    font: Theme.fonts.subheadline
                    color: root.muted ? root.mutedColor : root.look.secondary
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
                    width: Math.max(6, root.volume * bar.width)
                    color: root.muted ? Toolkit.withOpacity(root.look.primary, 0.3) : root.look.accentColor
                    Behavior on width { MotionAnimation { motion: Theme.motion.overlayLevel } }
                }
            }
        }
    }

    // A preset switched on or off.
    Row {
        objectName: "preset"
        visible: root.kind === "preset"
        x: 14
        width: root.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacing.large

        PresetIcon {
            anchors.verticalCenter: parent.verticalCenter
            preset: root.preset
            number: root.number
            isActive: root.isOn
            size: 28
            dimsWhenOff: false
            opacity: root.isOn ? 1 : 0.6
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
                    text: root.title
                    font: Theme.fonts.font(Theme.fonts.subheadline.pixelSize, Font.Medium)
                    maximumLineCount: 1
                }
                Label {
                    id: presetState
                    anchors.right: parent.right
                    text: root.levelText
                    font: Theme.fonts.subheadline
                    color: root.look.secondary
                }
            }
            Label {
                width: parent.width
                text: root.detail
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
        visible: root.kind === "permission"
        enabled: visible
        cursorShape: Qt.PointingHandCursor
        onClicked: root.openSettings()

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
