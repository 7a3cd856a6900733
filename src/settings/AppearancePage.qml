import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The Appearance page: the theme, the accent, the panel's layout and the tray icon,
// each a row of tiles with a small drawing of the choice. Choices are written at once.
Column {
    id: page

    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth

    AppearancePresenter {
        id: choices
    }

    // A row of tiles: 12 apart, 12 in from every side of its group.
    component TileRow: Row {
        leftPadding: Theme.spacing.xLarge
        rightPadding: Theme.spacing.xLarge
        topPadding: Theme.spacing.xLarge
        bottomPadding: Theme.spacing.xLarge
        spacing: Theme.spacing.xLarge
    }
    component Explanation: Label {
        x: 12
        width: parent.width - 24
        topPadding: Theme.spacing.large
        bottomPadding: Theme.spacing.large
        font: Theme.fonts.subheadline
        color: look.secondary
        elide: Text.ElideNone
        wrapMode: Text.Wrap
    }

    PageHeader {
        page: "appearance"
        subtitle: "How Mufflin looks in the tray and when it opens"
    }

    SettingsGroup {
        objectName: "themeGroup"
        title: "Theme"
        TileRow {
            Repeater {
                model: choices.themes
                ChoiceTile {
                    required property var modelData
                    objectName: "theme-" + modelData.value
                    title: modelData.title
                    previewWidth: 96
                    previewHeight: 56
                    isSelected: choices.theme === modelData.value
                    onSelect: choices.selectTheme(modelData.value)
                    ThemePreview {
                        theme: modelData.value
                    }
                }
            }
        }
        RowDivider {
        }
        Explanation {
            objectName: "themeText"
            text: choices.themeText
        }
    }

    SettingsGroup {
        objectName: "accentGroup"
        title: "Accent"
        TileRow {
            Repeater {
                model: choices.accents
                ChoiceTile {
                    required property var modelData
                    objectName: "accent-" + modelData.value
                    title: modelData.title
                    previewWidth: 96
                    previewHeight: 56
                    isSelected: choices.accent === modelData.value
                    onSelect: choices.selectAccent(modelData.value)
                    AccentPreview {
                        accent: modelData.value
                        label: modelData.title
                    }
                }
            }
        }
        RowDivider {
        }
        Explanation {
            text: "The colour of the sliders and highlights. Louder, EQ and mute keep their own colours."
        }
    }

    SettingsGroup {
        objectName: "layoutGroup"
        title: "Layout"
        TileRow {
            Repeater {
                model: choices.layouts
                ChoiceTile {
                    required property var modelData
                    objectName: "layout-" + modelData.value
                    title: modelData.title
                    previewWidth: 132
                    previewHeight: 84
                    isSelected: choices.layout === modelData.value
                    onSelect: choices.selectLayout(modelData.value)
                    LayoutPreview {
                        layout: modelData.value
                    }
                }
            }
        }
    }

    SettingsGroup {
        objectName: "iconGroup"
        title: "Tray icon"
        TileRow {
            Repeater {
                model: choices.trayIconStyles
                ChoiceTile {
                    required property var modelData
                    objectName: "icon-" + modelData.value
                    title: modelData.title
                    previewWidth: 96
                    previewHeight: 44
                    isSelected: choices.trayIconStyle === modelData.value
                    onSelect: choices.selectTrayIconStyle(modelData.value)
                    TrayIconPreview {
                        icon: modelData.value
                    }
                }
            }
        }
    }
}
