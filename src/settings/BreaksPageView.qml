import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit
import Mufflin.Settings

// The Breaks page: the timeline of the rule with the chosen numbers, the switch with how
// long the quiet lasts and how low the volume goes, and notes.
Column {
    id: page

    required property SettingsPresenter presenter
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth

    PageHeader {
        page: "breaks"
    }

    BoxFrame {
        objectName: "breakTimeline"
        opacity: page.presenter.settings.lowersVolumeAfterBreak ? 1 : 0.5
        Accessible.role: Accessible.Graphic
        Accessible.name: BreakTexts.accessibleLabel(page.presenter.settings.breakMinutes, page.presenter.settings.breakVolume)
        Column {
            width: parent.width
            spacing: Theme.spacing.large
            RowLayout {
                width: parent.width
                Label {
                    text: "Left at 90%"
                    font: Theme.fonts.subheadline
                    color: page.look.secondary
                    Accessible.ignored: true
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "backAt"
                    text: "Back at " + BreakTexts.percentage(page.presenter.settings.breakVolume) + "%"
                    font: Theme.fonts.subheadline
                    color: page.look.secondary
                    Accessible.ignored: true
                }
            }
            BreakTimelineCanvas {
                objectName: "timelineCanvas"
                width: parent.width
                height: 96
                minutes: page.presenter.settings.breakMinutes
                volume: page.presenter.settings.breakVolume
                accent: page.look.accentColor
                primary: page.look.primary
                secondary: page.look.secondary
            }
        }
    }
    Item { width: 1; height: 20 }

    SettingsGroup {
        SwitchRow {
            objectName: "breakSwitchRow"
            symbol: "cup.and.saucer"
            title: "Turn down after a break"
            caption: "When nothing has played for a while, Mufflin lowers the System volume"
            isOn: page.presenter.settings.lowersVolumeAfterBreak
            onToggled: on => page.presenter.settings.lowersVolumeAfterBreak = on
            Column {
                width: parent.width
                spacing: Theme.spacing.large
                RowLayout {
                    width: parent.width
                    Label {
                        text: "After"
                        color: page.look.secondary
                    }
                    Item { Layout.fillWidth: true }
                    PopupButton {
                        objectName: "afterPicker"
                        text: BreakTexts.choiceTitle(page.presenter.settings.breakMinutes)
                        label: "After"
                        onAboutToOpen: entries = BreakTexts.minuteChoices(page.presenter.settings.breakMinutes)
                        onChosen: (index, entry) => page.presenter.settings.breakMinutes = entry.value
                    }
                }
                SliderRow {
                    title: "Lower to"
                    ValueSlider {
                        objectName: "breakVolume"
                        value: page.presenter.settings.breakVolume
                        minimum: page.presenter.settings.minimum("breakVolume")
                        maximum: page.presenter.settings.maximum("breakVolume")
                        step: 0.05
                        scale: 100
                        unit: "%"
                        label: "Lower to"
                        onEdited: v => page.presenter.settings.breakVolume = v
                    }
                }
            }
        }
    }

    Column {
        x: 4
        width: page.width - 8
        spacing: Theme.spacing.small
        Note {
            symbol: "ear"
            text: "It checks whether apps are playing, never what they play. Time asleep counts."
        }
        Note {
            symbol: "arrow.down"
            text: "It only turns the volume down, once per break. Turn it back up and it stays there."
        }
        Note {
            symbol: "waveform"
            text: "Some apps keep their audio open while silent. If you've been away that long, it listens to the level for a few seconds and only turns down if everything is silent."
        }
    }
}
