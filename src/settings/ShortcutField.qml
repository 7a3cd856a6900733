import QtQuick
import Mufflin.Panel
import Mufflin.Settings

// The shortcut of a preset or a built-in action as key caps text; "None" in a dashed
// outline when there is none.
Item {
    id: field

    // A preset's id, for a preset's shortcut.
    property string presetId
    // A built-in action's name, for an action's shortcut.
    property string action
    property Look look: Theme.look

    implicitWidth: Math.max(caption.implicitWidth + 16, 60)
    implicitHeight: 22

    PresetShortcutText {
        id: stored
        presetId: field.presetId
        action: field.action
    }
    Rectangle {
        anchors.fill: parent
        radius: 5
        color: stored.text.length > 0 ? Toolkit.withOpacity(field.look.primary, 0.06) : "transparent"
        border.width: 1
        border.color: Toolkit.withOpacity(field.look.primary, stored.text.length > 0 ? 0.1 : 0.15)
    }
    Label {
        id: caption
        objectName: "shortcutText"
        anchors.centerIn: parent
        text: stored.text.length > 0 ? stored.text : "None"
        look: field.look
        font: Theme.fonts.callout
        color: stored.text.length > 0 ? field.look.primary : field.look.tertiary
    }
    Accessible.role: Accessible.Button
    Accessible.name: "Shortcut"
    Accessible.description: caption.text
}
