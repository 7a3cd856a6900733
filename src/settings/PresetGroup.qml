import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit
import Mufflin.Settings

// One preset on the Presets page: its header (icon menu, name, on or off, delete), when it
// turns on, its shortcut, one row per app and the Add App row.
SettingsGroup {
    id: group

    required property var info
    required property QtObject page
    required property SettingsPresenter presenter
    readonly property string presetId: info.id

    // The header row.
    Item {
        objectName: "header-" + group.presetId
        width: parent.width
        height: 44
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.spacing.xLarge
            anchors.rightMargin: Theme.spacing.xLarge
            spacing: Theme.spacing.large
            PresetIconMenu {
                objectName: "iconMenu-" + group.presetId
                presenter: group.presenter
                presetId: group.presetId
                preset: group.info.preset
                number: group.info.number
                isActive: group.info.isActive
            }
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 24
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: name.text.length === 0
                    text: "Name"
                    font: Theme.fonts.font(13, Font.Medium)
                    color: group.look.tertiary
                }
                TextInput {
                    id: name
                    objectName: "name-" + group.presetId
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    text: group.info.name
                    font: Theme.fonts.font(13, Font.Medium)
                    color: group.look.primary
                    selectionColor: Toolkit.withOpacity(group.look.accentTint, 0.35)
                    selectedTextColor: group.look.primary
                    selectByMouse: true
                    clip: true
                    onTextEdited: group.page.rename(group.presetId, text)
                    Keys.onReturnPressed: focus = false
                    Keys.onEnterPressed: focus = false
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Name"
                }
            }
            Label {
                objectName: "on-" + group.presetId
                visible: group.info.isActive
                text: "On"
                font: Theme.fonts.subheadline
                color: group.look.secondary
            }
            SettingsButton {
                objectName: "turn-" + group.presetId
                text: group.info.isActive ? "Turn Off" : "Turn On"
                onClicked: group.info.isActive ? group.page.turnOff() : group.page.turnOn(group.presetId)
            }
            Item {
                objectName: "delete-" + group.presetId
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                Symbol {
                    anchors.centerIn: parent
                    name: "trash"
                    size: 14
                    color: deleteArea.containsMouse ? group.look.primary : group.look.secondary
                }
                MouseArea {
                    id: deleteArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: group.page.deletePreset(group.presetId)
                }
                HelpTag {
                    visible: deleteArea.containsMouse
                    text: "Delete " + Toolkit.shownName(group.info.name)
                }
                Accessible.role: Accessible.Button
                Accessible.name: "Delete " + group.info.name
                Accessible.onPressAction: group.page.deletePreset(group.presetId)
            }
        }
    }

    // When it turns on.
    RowDivider {}
    Item {
        objectName: "trigger-" + group.presetId
        width: parent.width
        height: Math.max(40, triggerColumn.implicitHeight + 16)
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.spacing.xLarge
            anchors.rightMargin: Theme.spacing.xLarge
            spacing: Theme.spacing.large
            Item {
                Layout.preferredWidth: Theme.size.symbolColumn
                Layout.preferredHeight: Theme.size.symbolColumn
                Symbol {
                    objectName: "triggerSymbol-" + group.presetId
                    anchors.centerIn: parent
                    name: group.info.triggerSymbol
                    size: 14
                    color: group.look.secondary
                }
            }
            Label {
                text: "Turns on"
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
            Column {
                id: triggerColumn
                spacing: Theme.spacing.small
                PopupButton {
                    objectName: "triggerMenu-" + group.presetId
                    anchors.right: parent.right
                    text: group.info.triggerTitle
                    label: "Turns on"
                    onAboutToOpen: entries = group.page.triggerMenuEntries(group.presetId)
                    onChosen: (index, entry) => group.page.performTrigger(group.presetId, entry)
                }
                PopupButton {
                    objectName: "when-" + group.presetId
                    anchors.right: parent.right
                    visible: group.info.showsWhen
                    text: group.info.whenTitle
                    label: "When"
                    onAboutToOpen: entries = group.page.whenEntries(group.presetId)
                    onChosen: (index, entry) => group.page.chooseWhen(group.presetId, entry)
                }
            }
        }
    }

    // Its shortcut.
    RowDivider {}
    Item {
        objectName: "shortcut-" + group.presetId
        width: parent.width
        height: 40
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.spacing.xLarge
            anchors.rightMargin: Theme.spacing.xLarge
            spacing: Theme.spacing.large
            Item {
                Layout.preferredWidth: Theme.size.symbolColumn
                Layout.preferredHeight: Theme.size.symbolColumn
                Symbol {
                    anchors.centerIn: parent
                    name: "command"
                    size: 14
                    color: group.look.secondary
                }
            }
            Label {
                text: "Shortcut"
                elide: Text.ElideNone
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
            Label {
                objectName: "hotKeysOff-" + group.presetId
                visible: !group.presenter.settings.hotKeys
                text: "Keyboard shortcuts are off in Controls"
                font: Theme.fonts.subheadline
                color: group.look.secondary
            }
            ShortcutField {
                objectName: "shortcutField-" + group.presetId
                presetId: group.presetId
                title: group.info.name
                enabled: group.presenter.settings.hotKeys
                opacity: enabled ? 1 : 0.5
            }
        }
    }

    // Its apps.
    Repeater {
        model: group.info.levels
        Column {
            required property var modelData
            width: parent.width
            RowDivider {}
            PresetLevelRow {
                objectName: "level-" + group.presetId + "-" + modelData.id
                info: modelData
                page: group.page
                presetId: group.presetId
            }
        }
    }

    // Add App.
    RowDivider {}
    Item {
        objectName: "addRow-" + group.presetId
        width: parent.width
        height: 40
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Theme.spacing.xLarge
            anchors.rightMargin: Theme.spacing.xLarge
            spacing: Theme.spacing.large
            PopupButton {
                objectName: "addApp-" + group.presetId
                symbol: "plus"
                text: "Add App"
                plain: true
                showsChevron: false
                tint: group.look.accentColor
                onAboutToOpen: entries = group.page.addMenuEntries(group.presetId)
                onChosen: (index, entry) => group.page.performAdd(group.presetId, entry)
            }
            Label {
                objectName: "noApps-" + group.presetId
                visible: group.info.isEmpty
                text: "No apps yet"
                font: Theme.fonts.subheadline
                color: group.look.secondary
            }
            Item { Layout.fillWidth: true }
        }
    }
}
