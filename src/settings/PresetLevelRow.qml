import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit
import Mufflin.Settings

// One app's level in a preset: its icon, name, output and Remove; its volume; its Muted,
// Louder and EQ chips with the summary of what is set.
Item {
    id: row

    required property var info
    required property QtObject page
    required property string presetId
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
            KnownAppIcon {
                app: row.info.app
                size: Theme.size.rowIcon
            }
            Label {
                Layout.fillWidth: true
                Layout.minimumWidth: 40
                text: Toolkit.shownName(row.info.name)
            }
            Row {
                visible: row.info.output.length > 0
                Layout.leftMargin: Theme.spacing.medium
                Layout.maximumWidth: 200
                spacing: Theme.spacing.xSmall
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "hifispeaker"
                    size: 12
                    color: row.look.secondary
                }
                Label {
                    objectName: "output-" + row.appID
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 180)
                    text: row.info.output
                    font: Theme.fonts.subheadline
                    color: row.look.secondary
                }
            }
            QuietTextButton {
                padding: Theme.spacing.xSmall
                implicitHeight: Theme.size.control
                objectName: "remove-" + row.appID
                text: "Remove"
                onClicked: row.page.removeApp(row.presetId, row.appID)
            }
        }
        SliderRow {
            x: 30
            width: parent.width - 30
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
                onEdited: v => row.page.setVolume(row.presetId, row.appID, v)
            }
        }
        RowLayout {
            x: 30
            width: parent.width - 30
            spacing: Theme.spacing.small
            Repeater {
                model: [{ key: "muted", title: "Muted", on: row.info.isMuted, tip: row.info.mutedTip },
                        { key: "louder", title: "Louder", on: row.info.isBoosted, tip: row.info.louderTip },
                        { key: "eq", title: "EQ", on: row.info.isEQOn, tip: row.info.eqTip }]
                PresetChip {
                    id: chip
                    required property var modelData
                    objectName: modelData.key + "-" + row.appID
                    title: modelData.title
                    isSelected: modelData.on
                    onSelect: {
                        if (modelData.key === "muted") row.page.toggleMute(row.presetId, row.appID)
                        else if (modelData.key === "louder") row.page.toggleBoost(row.presetId, row.appID)
                        else row.page.toggleEQ(row.presetId, row.appID)
                    }
                    HelpTag {
                        visible: chip.hovered
                        text: chip.modelData.tip
                    }
                }
            }
            Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
            Label {
                objectName: "summary-" + row.appID
                text: row.info.summary
                font: Theme.fonts.caption
                color: row.look.secondary
            }
        }
    }
}
