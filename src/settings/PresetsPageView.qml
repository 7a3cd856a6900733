import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit
import Mufflin.Settings

// The Presets page: one group per preset, the two ways to make one, and notes.
Column {
    id: view

    required property SettingsPresenter presenter
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth

    PresetsPagePresenter {
        id: presets
        presenter: view.presenter
    }

    PageHeader {
        page: "presets"
    }

    Repeater {
        model: presets.groups
        PresetGroup {
            required property var item
            objectName: "preset-" + item.id
            info: item
            page: presets
            presenter: view.presenter
        }
    }

    Item {
        objectName: "creationButtons"
        x: 4
        width: view.width - 8
        height: 22 + 20
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20
            Repeater {
                model: [{ key: "newEmpty", title: "New Empty Preset", symbol: "plus", tip: "" },
                        { key: "newFromCurrent", title: "New from Current Levels", symbol: "square.and.arrow.down",
                          tip: "A preset with every app in the panel at the level it has now" }]
                Item {
                    id: creation
                    required property var modelData
                    objectName: modelData.key
                    implicitWidth: content.implicitWidth
                    implicitHeight: Theme.size.control
                    Row {
                        id: content
                        anchors.centerIn: parent
                        spacing: 5
                        opacity: creationArea.pressed ? 0.6 : 1
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: creation.modelData.symbol
                            size: 13
                            color: view.look.accentColor
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: creation.modelData.title
                            color: view.look.accentColor
                            Accessible.ignored: true
                        }
                    }
                    function activate() {
                        if (modelData.key === "newEmpty") presets.makeEmptyPreset()
                        else presets.makePresetFromCurrentLevels()
                    }
                    MouseArea {
                        id: creationArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: creation.activate()
                    }
                    HelpTag {
                        visible: creationArea.containsMouse && creation.modelData.tip.length > 0
                        text: creation.modelData.tip
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: creation.modelData.title
                    Accessible.onPressAction: creation.activate()
                }
            }
        }
    }

    Column {
        x: 4
        width: view.width - 8
        spacing: Theme.spacing.small
        Repeater {
            model: [
                "A preset sets only the apps in it. The rest keep their levels.",
                "For each app: Muted silences it, Louder lets it go past 100% by the amount on the Boost page, and EQ plays it through the EQ page's settings.",
                "Change levels here, or turn the preset on, change them in the panel, then choose Save. Unsaved changes in the panel last until the preset ends.",
                "A preset's shortcut turns it on from any app, and off again. Click it and press the keys you want. Delete clears it.",
                "When a preset ends, every app goes back to exactly where it was.",
                "Only one preset is on at a time. If two could turn on, the one whose condition began last wins. Choosing a preset in the panel wins until that happens again.",
                "Turn off a preset while its condition holds, and it stays off until that condition has been gone for 10 minutes.",
                "Apps set to Ignore calls in Settings \u203a Apps don't count for Any App Using the Microphone, only when you choose them by name.",
                "Calls still turns other apps down while a preset is on."
            ]
            Note {
                required property string modelData
                required property int index
                symbol: ["square.stack.3d.up", "speaker.wave.2", "slider.horizontal.3", "command",
                         "arrow.uturn.backward", "app.badge", "moon.zzz", "mic", "phone"][index]
                text: modelData
            }
        }
    }
}
