import QtQuick
import QtQuick.Controls.Basic as Controls
import Mufflin.Toolkit
import Mufflin.Settings

// The icon button of a preset's header row; a click opens the panel of icon tiles below
// it: Automatic, Apps and Symbols.
Item {
    id: menu

    required property SettingsPresenter presenter
    required property string presetId
    property var preset
    property int number: 1
    property bool isActive: false
    property Look look: Look.inherited
    readonly property alias iconMenu: icons

    implicitWidth: 28
    implicitHeight: 28

    PresetIconMenuPresenter {
        id: icons
        presenter: menu.presenter
        presetId: menu.presetId
        number: menu.number
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Toolkit.withOpacity(menu.look.primary, area.pressed ? 0.1 : area.containsMouse ? 0.06 : 0)
    }
    PresetIcon {
        anchors.centerIn: parent
        preset: menu.preset
        number: menu.number
        isActive: menu.isActive
        size: 22
    }
    MouseArea {
        id: area
        objectName: "iconButton"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: icons.toggle()
    }
    HelpTag {
        visible: area.containsMouse && !icons.isOpen
        text: "Choose an icon"
    }
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: "Choose an icon"
    Accessible.onPressAction: icons.toggle()

    Controls.Popup {
        id: popover
        objectName: "iconPopover"
        y: menu.height + 6
        width: 264
        padding: Theme.spacing.xLarge
        // Kept inside the window: near its bottom edge the panel moves up rather than being cut.
        margins: Theme.spacing.medium
        visible: icons.isOpen
        closePolicy: Controls.Popup.CloseOnEscape | Controls.Popup.CloseOnPressOutsideParent
        onClosed: icons.dismiss()
        // Raised over the page: lighter than the groups beneath it in the dark look, with a
        // shadow under it in both.
        background: Item {
            Shadow {
                anchors.fill: parent
                anchors.margins: -extent
                color: Qt.rgba(0, 0, 0, menu.look.dark ? 0.5 : 0.2)
                blur: 12
                offsetY: 4
                cornerRadius: 10
            }
            Rectangle {
                anchors.fill: parent
                radius: Theme.radius.group
                color: menu.look.dark ? Qt.rgba(0.23, 0.23, 0.245, 1) : Qt.rgba(0.99, 0.99, 0.99, 1)
                border.width: 1
                border.color: Toolkit.withOpacity(menu.look.primary, menu.look.dark ? 0.18 : 0.14)
            }
        }
        contentItem: Column {
            spacing: Theme.spacing.large
            Repeater {
                model: [{ title: "Automatic", tiles: icons.automaticTiles },
                        { title: "Apps", tiles: icons.appTiles },
                        { title: "Symbols", tiles: icons.symbolTiles }]
                Column {
                    id: section
                    required property var modelData
                    objectName: "section-" + modelData.title
                    spacing: Theme.spacing.small
                    Label {
                        text: section.modelData.title
                        font: Theme.fonts.subheadline
                        color: menu.look.secondary
                    }
                    // Seven 32 pt columns need 248 pt: the grid reaches 4 pt into each side inset.
                    Grid {
                        x: -4
                        columns: 7
                        spacing: Theme.spacing.xSmall
                        Repeater {
                            model: section.modelData.tiles
                            Item {
                                id: tile
                                required property var modelData
                                objectName: "tile-" + modelData.key
                                readonly property bool isSelected: modelData.isSelected
                                width: 32
                                height: 32
                                Rectangle {
                                    anchors.fill: parent
                                    radius: Theme.radius.button
                                    color: tile.isSelected ? Toolkit.withOpacity(menu.look.lime, 0.25)
                                                           : Toolkit.withOpacity(menu.look.primary, tileArea.containsMouse ? 0.09 : 0.05)
                                    border.width: 1
                                    border.color: tile.isSelected ? menu.look.lime : "transparent"
                                }
                                PresetIcon {
                                    anchors.centerIn: parent
                                    visible: tile.modelData.preset !== undefined
                                    preset: tile.modelData.preset
                                    number: menu.number
                                    size: 22
                                }
                                KnownAppIcon {
                                    anchors.centerIn: parent
                                    visible: tile.modelData.app !== undefined
                                    app: tile.modelData.app
                                    size: 22
                                }
                                Symbol {
                                    anchors.centerIn: parent
                                    visible: tile.modelData.symbol !== undefined
                                    name: tile.modelData.symbol || ""
                                    size: 16
                                    color: menu.look.primary
                                }
                                MouseArea {
                                    id: tileArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: icons.choose(tile.modelData)
                                }
                                HelpTag {
                                    visible: tileArea.containsMouse && tile.modelData.tooltip.length > 0
                                    text: tile.modelData.tooltip
                                }
                                Accessible.role: Accessible.RadioButton
                                Accessible.name: tile.modelData.tooltip.length > 0 ? tile.modelData.tooltip
                                                                                   : (tile.modelData.symbol || "")
                                Accessible.checked: tile.isSelected
                                Accessible.onPressAction: icons.choose(tile.modelData)
                            }
                        }
                    }
                }
            }
        }
    }
}
