import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit
import Mufflin.Settings

// The EQ page: the target bar, the preset chips over the response curve, "EQ for all
// apps" with the three bands, and a note.
Column {
    id: page

    required property SettingsPresenter presenter
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth

    EQPagePresenter {
        id: eq
        presenter: page.presenter
    }

    PageHeader {
        page: "eq"
    }
    SoundTargetBarView {
        presenter: page.presenter
    }

    BoxFrame {
        objectName: "curveBox"
        Column {
            width: parent.width
            spacing: Theme.spacing.xLarge
            RowLayout {
                width: parent.width
                spacing: Theme.spacing.small
                Repeater {
                    model: eq.presets
                    PresetChip {
                        required property var modelData
                        objectName: "chip-" + modelData.name
                        title: modelData.title
                        isSelected: modelData.selected
                        onSelect: eq.choosePreset(modelData.name)
                    }
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "customLabel"
                    visible: eq.showsCustom
                    text: "Custom"
                    font: Theme.fonts.subheadline
                    color: page.look.secondary
                }
            }
            EQCurve {
                objectName: "eqCurve"
                width: parent.width
                height: 120
                accent: page.look.accentColor
                primary: page.look.primary
                secondary: page.look.secondary
                // The curve glides to new gains, as the sliders do.
                bass: eq.bass
                mids: eq.mids
                treble: eq.treble
                Behavior on bass { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
                Behavior on mids { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
                Behavior on treble { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
                Accessible.role: Accessible.Graphic
                Accessible.name: eq.curveLabel
            }
        }
    }
    Item { width: 1; height: 20 }

    SettingsGroup {
        SwitchRow {
            objectName: "eqSwitchRow"
            symbol: "slider.vertical.3"
            title: "EQ for all apps"
            caption: "Or turn it on for one app from the bolt on its card or strip"
            isOn: eq.isEQOn
            onToggled: on => eq.setEQOn(on)
            Column {
                width: parent.width
                spacing: Theme.spacing.small
                Repeater {
                    model: eq.bands
                    SliderRow {
                        required property var modelData
                        required property int index
                        title: modelData.name
                        titleWidth: 48
                        titleColor: page.look.primary
                        secondTitle: modelData.label
                        spacing: Theme.spacing.medium
                        ValueSlider {
                            objectName: "band-" + index
                            value: index === 0 ? eq.bass : index === 1 ? eq.mids : eq.treble
                            minimum: page.presenter.settings.minimum("eqBass")
                            maximum: page.presenter.settings.maximum("eqBass")
                            step: 0.5
                            unit: " dB"
                            isSigned: true
                            decimals: 1
                            label: modelData.name
                            onEdited: v => eq.setBand(index, v)
                        }
                    }
                }
            }
        }
    }

    Note {
        x: 4
        width: page.width - 8
        symbol: "exclamationmark.triangle"
        text: "Big lifts can strain small speakers. If it distorts, cut what you don't want instead."
    }
}
