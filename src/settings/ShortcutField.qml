import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// One target's global shortcut as a control: its key caps, "None" in a dashed frame, or
// "Type shortcut…" while it records; a warning sign before the caps when the shortcut
// could not be registered. A click records a new combination. What it records and stores,
// and when recording ends, is ShortcutRecorder's; it also ends when the field goes.
Item {
    id: field

    // A built-in action's name ("openPanel", "louder", "quieter", "mute"), or a preset's id.
    property string action
    property string presetId
    // What the shortcut does, for accessibility; an action's own title when empty.
    property string title
    property Look look: Look.inherited
    readonly property bool isRecording: recorder.isRecording
    readonly property alias recorder: recorder

    implicitWidth: face.implicitWidth
    implicitHeight: 20
    activeFocusOnTab: true

    ShortcutRecorder {
        id: recorder
        action: field.action
        presetId: field.presetId
        title: field.title
    }
    // Leaving the screen ends recording.
    onVisibleChanged: if (!visible) recorder.stopRecording()
    Component.onCompleted: recorder.refresh()

    readonly property font textFont: Theme.fonts.font(11, Font.Medium)

    Item {
        id: face
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: recorder.isRecording || !recorder.hasShortcut ? framed.width : capsRow.width
        width: implicitWidth
        height: 20

        // "Type shortcut…" or "None", in a frame.
        Item {
            id: framed
            objectName: "shortcutFrame"
            visible: recorder.isRecording || !recorder.hasShortcut
            width: Math.ceil(frameText.implicitWidth) + 16
            height: 20
            ShortcutFrame {
                anchors.fill: parent
                dashed: !recorder.isRecording
                color: recorder.isRecording ? field.look.accentColor : Toolkit.withOpacity(field.look.primary, 0.15)
            }
            Label {
                id: frameText
                anchors.centerIn: parent
                text: recorder.isRecording ? "Type shortcut…" : "None"
                font: field.textFont
                color: recorder.isRecording ? field.look.accentColor : field.look.tertiary
                Accessible.ignored: true
            }
        }

        Row {
            id: capsRow
            objectName: "shortcutCaps"
            visible: !framed.visible
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            opacity: recorder.capsOpacity(area.containsMouse)
            Symbol {
                objectName: "shortcutWarning"
                visible: recorder.hasFailure
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle.fill"
                size: 13
                color: field.look.warning
            }
            Row {
                spacing: 3
                Repeater {
                    model: recorder.keyCaps
                    Rectangle {
                        required property string modelData
                        width: Math.max(20, Math.ceil(cap.implicitWidth) + 10)
                        height: 20
                        radius: Theme.radius.control
                        color: Toolkit.withOpacity(field.look.primary, 0.08)
                        border.width: 1
                        border.color: Toolkit.withOpacity(field.look.primary, 0.10)
                        Label {
                            id: cap
                            anchors.centerIn: parent
                            text: modelData
                            font: field.textFont
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }

    // Keyboard focus, as the other controls show it.
    Rectangle {
        visible: field.activeFocus && !recorder.isRecording
        anchors.fill: face
        anchors.margins: -3
        radius: Theme.radius.button
        color: "transparent"
        border.width: 2
        border.color: Toolkit.withOpacity(field.look.accentTint, 0.5)
    }

    MouseArea {
        id: area
        anchors.fill: face
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: recorder.startRecording()
    }
    Keys.onSpacePressed: recorder.startRecording()
    Keys.onReturnPressed: recorder.startRecording()

    HelpTag {
        visible: area.containsMouse && !recorder.isRecording
        text: recorder.toolTip
    }

    Accessible.role: Accessible.Button
    Accessible.name: recorder.accessibleName
    Accessible.description: recorder.accessibleValue
    Accessible.onPressAction: recorder.startRecording()
}
