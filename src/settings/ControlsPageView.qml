import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit
import Mufflin.Settings

// The Controls page: the scroll speed, the tray icon's scrolling and middle click, the
// global shortcuts with a recorder for each action, the slide along the trackpad's edge,
// and tips about the panel. Every control writes its stored setting at once; the status
// item, the shortcuts and the trackpad edge follow the store.
Column {
    id: page

    required property SettingsPresenter presenter
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth

    // A slider 180 wide with a quiet word under each end.
    component LabelledSlider: Column {
        id: labelled
        property alias value: track.value
        property alias minimum: track.minimum
        property alias maximum: track.maximum
        property alias step: track.step
        property alias label: track.label
        property string leftLabel
        property string rightLabel
        signal moved(real value)
        width: 180
        spacing: Theme.spacing.xxSmall
        SmallSlider {
            id: track
            width: parent.width
            onMoved: v => labelled.moved(v)
        }
        Item {
            width: parent.width
            height: leftText.implicitHeight
            Label {
                id: leftText
                text: labelled.leftLabel
                font: Theme.fonts.footnote
                color: page.look.secondary
            }
            Label {
                anchors.right: parent.right
                text: labelled.rightLabel
                font: Theme.fonts.footnote
                color: page.look.secondary
            }
        }
    }

    // A row of a switch with its label hidden (the row's title says what it turns on).
    component SwitchSettingsRow: SettingsRow {
        id: switchRow
        property bool isOn
        signal toggled(bool on)
        SettingsSwitch {
            checked: switchRow.isOn
            label: switchRow.title
            onToggled: on => switchRow.toggled(on)
        }
    }

    // An option under a switch row: its name in the secondary colour, its control at the end.
    component OptionRow: RowLayout {
        property alias title: optionTitle.text
        width: parent ? parent.width : implicitWidth
        spacing: Theme.spacing.medium
        Label {
            id: optionTitle
            font: Theme.fonts.subheadline
            color: page.look.secondary
        }
        Item { Layout.fillWidth: true }
    }

    PageHeader {
        page: "controls"
    }

    SettingsGroup {
        title: "Scrolling"
        SettingsRow {
            symbol: "scroll"
            title: "Scroll speed"
            caption: "Scroll over a slider to change its volume"
            LabelledSlider {
                objectName: "scrollSpeed"
                value: ControlsPage.scrollPosition(page.presenter.settings.scrollSpeed)
                minimum: ControlsPage.scrollPosition(page.presenter.settings.minimum("scrollSpeed"))
                maximum: ControlsPage.scrollPosition(page.presenter.settings.maximum("scrollSpeed"))
                step: 0.25
                label: "Scroll speed"
                leftLabel: "Slow"
                rightLabel: "Fast"
                onMoved: p => page.presenter.settings.scrollSpeed = ControlsPage.scrollSpeed(p)
            }
        }
    }

    SettingsGroup {
        title: "Without opening the panel"
        SwitchSettingsRow {
            objectName: "scrollsOnIconRow"
            symbol: "menubar.rectangle"
            title: "Scroll over the tray icon"
            caption: "Changes the System volume. Hold Alt to change the app in front"
            isOn: page.presenter.settings.scrollsOnIcon
            onToggled: on => page.presenter.settings.scrollsOnIcon = on
        }
        RowDivider {}
        SwitchSettingsRow {
            objectName: "middleClickRow"
            symbol: "computermouse"
            title: "Middle-click the tray icon"
            caption: "Mutes and unmutes the System output. Hold Alt to mute the app in front"
            isOn: page.presenter.settings.middleClickMutes
            onToggled: on => page.presenter.settings.middleClickMutes = on
        }
        RowDivider {}
        SwitchSettingsRow {
            objectName: "hotKeysRow"
            symbol: "command"
            title: "Keyboard shortcuts"
            caption: ControlsPage.shortcutsCaption
            isOn: page.presenter.settings.hotKeys
            onToggled: on => page.presenter.settings.hotKeys = on
        }
        // Turning the shortcuts off keeps every stored one; the list only rests.
        Column {
            objectName: "shortcutList"
            x: 40
            width: parent.width - 40 - 12
            bottomPadding: Theme.spacing.xLarge
            spacing: Theme.spacing.medium
            enabled: page.presenter.settings.hotKeys
            opacity: enabled ? 1 : 0.5
            Repeater {
                model: ControlsPage.shortcutRows
                RowLayout {
                    required property var modelData
                    width: parent.width
                    Label {
                        Layout.fillWidth: true
                        text: modelData.title
                        font: Theme.fonts.subheadline
                        color: page.look.secondary
                    }
                    ShortcutField {
                        objectName: "shortcut-" + modelData.action
                        action: modelData.action
                    }
                }
            }
            RowLayout {
                width: parent.width
                Label {
                    Layout.topMargin: Theme.spacing.xxSmall
                    Layout.fillWidth: true
                    text: "Click a shortcut and press new keys. Delete clears it."
                    font: Theme.fonts.subheadline
                    color: page.look.tertiary
                    elide: Text.ElideNone
                    wrapMode: Text.Wrap
                }
                QuietTextButton {
                    padding: Theme.spacing.xSmall
                    implicitHeight: Theme.size.control
                    objectName: "resetShortcuts"
                    Layout.topMargin: Theme.spacing.xxSmall
                    text: "Reset to Defaults"
                    onClicked: ControlsPage.resetShortcuts(page.presenter)
                }
            }
        }
        // Where the desktop keeps shortcuts that reach every app to itself: its own
        // shortcut settings can run these, whether Mufflin's shortcuts are on or not.
        RowDivider {
            visible: commandList.visible
        }
        Column {
            id: commandList
            objectName: "shortcutCommands"
            visible: ControlsPage.shortcutsNote.length > 0
            x: 40
            width: parent.width - 40 - 12
            topPadding: Theme.spacing.large
            bottomPadding: Theme.spacing.xLarge
            spacing: Theme.spacing.medium
            Label {
                objectName: "shortcutsNote"
                width: parent.width
                text: ControlsPage.shortcutsNote
                font: Theme.fonts.subheadline
                color: page.look.secondary
                elide: Text.ElideNone
                wrapMode: Text.Wrap
            }
            Repeater {
                model: ControlsPage.shortcutCommands
                Column {
                    required property var modelData
                    width: commandList.width
                    spacing: Theme.spacing.xxSmall
                    Label {
                        text: modelData.title
                        font: Theme.fonts.subheadline
                        color: page.look.secondary
                    }
                    RowLayout {
                        width: parent.width
                        spacing: Theme.spacing.medium
                        // Selectable, to copy a part of it; "Copy" takes it all.
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: commandText.implicitHeight + 2 * Theme.spacing.xSmall
                            radius: Theme.radius.control
                            color: Toolkit.withOpacity(page.look.primary, 0.05)
                            border.width: 1
                            border.color: Toolkit.withOpacity(page.look.primary, 0.10)
                            PlainTextArea {
                                id: commandText
                                objectName: "command-" + modelData.action
                                anchors.verticalCenter: parent.verticalCenter
                                x: Theme.spacing.small
                                width: parent.width - 2 * Theme.spacing.small
                                readOnly: true
                                text: modelData.command
                                font: Theme.fonts.code
                                wrapMode: TextEdit.WrapAnywhere
                            }
                        }
                        QuietTextButton {
                            objectName: "copy-" + modelData.action
                            padding: Theme.spacing.xSmall
                            implicitHeight: Theme.size.control
                            text: "Copy"
                            Accessible.name: "Copy the command to " + modelData.title.charAt(0).toLowerCase() + modelData.title.slice(1)
                            onClicked: ControlsPage.copy(modelData.command)
                        }
                    }
                }
            }
        }
    }

    SettingsGroup {
        title: "On the trackpad"
        SwitchSettingsRow {
            objectName: "edgeSlideRow"
            symbol: "hand.draw"
            title: "Slide along the trackpad's edge"
            caption: "One finger up or down the edge changes the volume. The pointer stays where it is"
            isOn: page.presenter.settings.edgeSlide
            onToggled: on => page.presenter.settings.edgeSlide = on
        }
        Column {
            objectName: "edgeSlideOptions"
            x: 40
            width: parent.width - 40 - 12
            bottomPadding: Theme.spacing.xLarge
            spacing: Theme.spacing.large
            enabled: page.presenter.settings.edgeSlide
            opacity: enabled ? 1 : 0.5
            OptionRow {
                title: "Changes"
                PopupButton {
                    objectName: "edgeSlideTarget"
                    text: ControlsPage.targetTitle(page.presenter.settings.edgeSlideTarget)
                    label: "Changes"
                    onAboutToOpen: entries = ControlsPage.targetChoices(page.presenter.settings.edgeSlideTarget)
                    onChosen: (index, entry) => page.presenter.settings.edgeSlideTarget = entry.value
                }
            }
            OptionRow {
                title: "Edge"
                SegmentedPicker {
                    objectName: "edgeSlideSide"
                    Layout.preferredWidth: 140
                    options: ControlsPage.edgeChoices
                    value: page.presenter.settings.edgeSlideSide
                    onChoose: v => page.presenter.settings.edgeSlideSide = v
                    Accessible.role: Accessible.Grouping
                    Accessible.name: "Edge"
                }
            }
            OptionRow {
                title: "Strip width"
                LabelledSlider {
                    objectName: "edgeSlideWidth"
                    value: page.presenter.settings.edgeSlideWidth
                    minimum: page.presenter.settings.minimum("edgeSlideWidth")
                    maximum: page.presenter.settings.maximum("edgeSlideWidth")
                    step: 0.01
                    label: "Strip width"
                    leftLabel: "Narrow"
                    rightLabel: "Wide"
                    onMoved: v => page.presenter.settings.edgeSlideWidth = v
                }
            }
        }
    }

    SettingsGroup {
        title: "In the panel"
        SettingsRow {
            symbol: "pin"
            title: "Pin, quiet or hide an app"
            caption: "Right-click its card or icon, or use the pin that shows on hover"
        }
        RowDivider {}
        SettingsRow {
            symbol: "square.grid.2x2"
            title: "Set a quiet app ahead of time"
            caption: "In Cards, click its icon under Quiet apps. In Mixer, it's a dimmed strip at the end"
        }
        RowDivider {}
        SettingsRow {
            symbol: "bolt"
            title: "Boost or EQ one app"
            caption: "Use the bolt on its card or strip for Louder or EQ"
        }
    }

    Column {
        x: 4
        width: page.width - 8
        spacing: Theme.spacing.small
        Note {
            objectName: "inputAccessNote"
            symbol: "hand.draw"
            text: "Sliding along the edge reads the trackpad directly, which needs read access to the input devices: add yourself to the \"input\" group (sudo adduser $USER input) and log in again."
        }
    }
}
