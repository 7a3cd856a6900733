import QtQuick
import QtQuick.Layouts
import Mufflin.Panel
import Mufflin.Settings

// The Breaks page: the timeline of the rule with the chosen numbers, the switch with how
// long the quiet lasts and how low the volume goes, and notes.
Column {
    id: page

    required property SettingsPresenter presenter
    property Look look: Theme.look

    width: parent ? parent.width : implicitWidth

    PageHeader {
        page: "breaks"
        look: page.look
    }

    BoxFrame {
        objectName: "breakTimeline"
        look: page.look
        opacity: page.presenter.settings.lowersVolumeAfterBreak ? 1 : 0.5
        Accessible.role: Accessible.Graphic
        Accessible.name: BreakTexts.accessibleLabel(page.presenter.settings.breakMinutes, page.presenter.settings.breakVolume)
        Column {
            width: parent.width
            spacing: 10
            RowLayout {
                width: parent.width
                Label {
                    text: "Left at 90%"
                    look: page.look
                    font: Theme.fonts.subheadline
                    color: page.look.secondary
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "backAt"
                    text: "Back at " + BreakTexts.percentage(page.presenter.settings.breakVolume) + "%"
                    look: page.look
                    font: Theme.fonts.subheadline
                    color: page.look.secondary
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
        look: page.look
        SwitchRow {
            objectName: "breakSwitchRow"
            symbol: "cup.and.saucer"
            title: "Turn down after a break"
            caption: "When nothing has played for a while, Mufflin lowers the System volume"
            isOn: page.presenter.settings.lowersVolumeAfterBreak
            look: page.look
            onToggled: on => page.presenter.settings.lowersVolumeAfterBreak = on
            Column {
                width: parent.width
                spacing: 10
                RowLayout {
                    width: parent.width
                    Label {
                        text: "After"
                        look: page.look
                        color: page.look.secondary
                    }
                    Item { Layout.fillWidth: true }
                    PopupButton {
                        objectName: "afterPicker"
                        text: BreakTexts.choiceTitle(page.presenter.settings.breakMinutes)
                        label: "After"
                        look: page.look
                        onAboutToOpen: entries = BreakTexts.minuteChoices(page.presenter.settings.breakMinutes)
                        onChosen: (index, entry) => page.presenter.settings.breakMinutes = entry.value
                    }
                }
                SliderRow {
                    title: "Lower to"
                    look: page.look
                    ValueSlider {
                        objectName: "breakVolume"
                        value: page.presenter.settings.breakVolume
                        minimum: page.presenter.settings.minimum("breakVolume")
                        maximum: page.presenter.settings.maximum("breakVolume")
                        step: 0.05
                        scale: 100
                        unit: "%"
                        label: "Lower to"
                        look: page.look
                        onEdited: v => page.presenter.settings.breakVolume = v
                    }
                }
            }
        }
    }

    Column {
        x: 4
        width: page.width - 8
        spacing: 6
        Note {
            symbol: "ear"
            text: "It checks whether apps are playing, never what they play. Time asleep counts."
            look: page.look
        }
        Note {
            symbol: "arrow.down"
            text: "It only turns the volume down, once per break. Turn it back up and it stays there."
            look: page.look
        }
        Note {
            symbol: "waveform"
            text: "Some apps keep their audio open while silent. If you've been away that long, it listens to the level for a few seconds and only turns down if everything is silent."
            look: page.look
        }
    }
}
