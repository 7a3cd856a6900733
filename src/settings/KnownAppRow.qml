import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit
import Mufflin.Settings

// One app on the Apps page: its header (chevron, icon, name, summary, placement) and, while
// open, its volume, output and chips.
Item {
    id: row

    required property var info
    required property QtObject apps
    property Look look: Look.inherited
    readonly property string appID: info.id

    width: parent ? parent.width : Theme.size.settingsRow
    implicitHeight: column.implicitHeight + 24

    Column {
        id: column
        x: 12
        y: 12
        width: row.width - 24
        spacing: Theme.spacing.large

        RowLayout {
            width: parent.width
            spacing: Theme.spacing.large
            Item {
                objectName: "header-" + row.appID
                Layout.fillWidth: true
                Layout.preferredHeight: headerRow.implicitHeight
                RowLayout {
                    id: headerRow
                    anchors.fill: parent
                    spacing: Theme.spacing.large
                    Item {
                        Layout.preferredWidth: 10
                        Layout.preferredHeight: 10
                        Symbol {
                            anchors.centerIn: parent
                            name: "chevron.right"
                            size: 10
                            color: row.look.tertiary
                            rotation: row.info.isOpen ? 90 : 0
                            Behavior on rotation { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
                        }
                    }
                    KnownAppIcon {
                        app: row.info.app
                        size: Theme.size.rowIcon
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Theme.spacing.xxSmall
                        Label {
                            objectName: "name-" + row.appID
                            Layout.fillWidth: true
                            text: Toolkit.shownName(row.info.name)
                            Accessible.ignored: true
                        }
                        Label {
                            objectName: "summary-" + row.appID
                            Layout.fillWidth: true
                            text: row.info.summary
                            font: Theme.fonts.subheadline
                            color: row.look.secondary
                            Accessible.ignored: true
                        }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: row.apps.toggle(row.appID)
                }
                Accessible.role: Accessible.Button
                Accessible.name: (row.info.isOpen ? "Hide " : "Show ") + row.info.name + "'s settings"
                Accessible.description: row.info.summary
                Accessible.onPressAction: row.apps.toggle(row.appID)
            }
            PopupButton {
                objectName: "placement-" + row.appID
                Layout.leftMargin: Theme.spacing.medium
                text: row.info.placement
                label: "Placement"
                onAboutToOpen: entries = row.apps.placementEntries(row.appID)
                onChosen: (index, entry) => row.apps.setPlacement(row.appID, entry.placement)
            }
        }

        Column {
            objectName: "settings-" + row.appID
            visible: row.info.isOpen
            x: 54
            width: parent.width - 54
            spacing: Theme.spacing.large

            SliderRow {
                title: "Volume"
                ValueSlider {
                    objectName: "volume-" + row.appID
                    value: row.info.volume
                    minimum: 0
                    maximum: 1
                    step: 0.01
                    scale: 100
                    unit: "%"
                    label: "Volume"
                    onEdited: v => row.apps.setVolume(row.appID, v)
                }
            }
            RowLayout {
                width: parent.width
                spacing: Theme.spacing.xLarge
                Label {
                    text: "Plays on"
                    color: row.look.secondary
                }
                PopupButton {
                    objectName: "output-" + row.appID
                    text: row.info.output
                    label: "Plays on"
                    onAboutToOpen: entries = row.apps.outputEntries(row.appID)
                    onChosen: (index, entry) => row.apps.chooseOutput(row.appID, entry.uid)
                }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                width: parent.width
                spacing: Theme.spacing.small
                PresetChip {
                    objectName: "muted-" + row.appID
                    title: "Muted"
                    isSelected: row.info.isMuted
                    onSelect: row.apps.toggleMute(row.appID)
                }
                PresetChip {
                    objectName: "louder-" + row.appID
                    title: "Louder"
                    isSelected: row.info.isBoosted
                    onSelect: row.apps.toggleBoost(row.appID)
                }
                PresetChip {
                    objectName: "eq-" + row.appID
                    title: "EQ"
                    isSelected: row.info.isEQOn
                    onSelect: row.apps.toggleEQ(row.appID)
                }
                PresetChip {
                    objectName: "ignoreCalls-" + row.appID
                    title: "Ignore calls"
                    isSelected: row.info.ignoresCalls
                    onSelect: row.apps.toggleIgnoresCalls(row.appID)
                    HelpTag {
                        visible: parent.hovered
                        text: "Never turned down for a call, and its microphone doesn't count as one"
                    }
                }
                Item { Layout.fillWidth: true }
                QuietTextButton {
                    padding: Theme.spacing.xSmall
                    implicitHeight: Theme.size.control
                    objectName: "reset-" + row.appID
                    text: "Reset"
                    enabled: row.info.canReset
                    onClicked: row.apps.reset(row.appID)
                }
            }
        }
    }
}
