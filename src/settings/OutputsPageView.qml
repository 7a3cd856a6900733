import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit
import Mufflin.Settings

// The Outputs page: the global row, one row per remembered output, the switch for app
// volumes per output, and notes.
Column {
    id: page

    required property SettingsPresenter presenter
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth

    OutputsPagePresenter {
        id: outputsModel
        presenter: page.presenter
    }

    component OutputRow: Item {
        id: row

        required property var info
        required property QtObject outputs
        property Look look: Look.inherited
        readonly property string key: info.key

        width: parent ? parent.width : Theme.size.settingsRow
        implicitHeight: Math.max(46, layout.implicitHeight + 20)

        SettingsMenu {
            id: contextMenu
            onTriggered: index => row.outputs.perform(row.key, entries[index].action)
        }
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onClicked: {
                contextMenu.entries = row.outputs.contextEntries(row.key)
                contextMenu.popup(row)
            }
        }
        RowLayout {
            id: layout
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: Theme.spacing.xLarge
            anchors.rightMargin: Theme.spacing.xLarge
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacing.large

            Rectangle {
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                radius: Theme.radius.button
                color: row.info.followsGlobal ? row.look.grey : row.look.pink
                Symbol {
                    anchors.centerIn: parent
                    name: row.info.symbol
                    size: 14
                    color: "white"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacing.xxSmall
                RowLayout {
                    spacing: Theme.spacing.small
                    Label {
                        Layout.maximumWidth: 320
                        text: Toolkit.shownName(row.info.name)
                    }
                    Rectangle {
                        visible: row.info.isPlaying
                        Layout.preferredWidth: badge.implicitWidth + 12
                        Layout.preferredHeight: badge.implicitHeight + 2
                        radius: height / 2
                        color: Toolkit.withOpacity(row.look.pink, 0.15)
                        Label {
                            id: badge
                            anchors.centerIn: parent
                            text: "Playing"
                            font: Theme.fonts.font(10, Font.Medium)
                            color: row.look.pink
                        }
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: row.info.summary
                    font: Theme.fonts.subheadline
                    color: row.look.secondary
                }
            }
            Row {
                visible: !row.info.isGlobal
                Layout.leftMargin: Theme.spacing.medium
                spacing: 0
                Repeater {
                    model: [{ title: "Global", own: false }, { title: "Its own", own: true }]
                    Rectangle {
                        required property var modelData
                        required property int index
                        readonly property bool chosen: modelData.own === !row.info.followsGlobal
                        objectName: "segment-" + row.key + "-" + (modelData.own ? "own" : "global")
                        width: segment.implicitWidth + 16
                        height: 20
                        radius: Theme.radius.control
                        color: chosen ? row.look.accentSoftFill : Toolkit.withOpacity(row.look.primary, 0.05)
                        border.width: 1
                        border.color: Toolkit.withOpacity(row.look.primary, 0.08)
                        Label {
                            id: segment
                            anchors.centerIn: parent
                            text: modelData.title
                            font: Theme.fonts.subheadline
                            color: parent.chosen ? row.look.primary : row.look.secondary
                            Accessible.ignored: true
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: row.outputs.setOwnSettings(row.key, modelData.own)
                        }
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData.title
                        Accessible.checked: chosen
                    }
                }
            }
            PopupButton {
                objectName: "more-" + (row.key.length > 0 ? row.key : "global")
                symbol: "ellipsis"
                plain: true
                showsChevron: false
                tint: row.look.secondary
                label: "More"
                implicitWidth: 22
                onAboutToOpen: entries = row.outputs.moreEntries(row.key)
                onChosen: (index, entry) => row.outputs.perform(row.key, entry.action)
            }
        }
    }

    PageHeader {
        page: "outputs"
    }

    SettingsGroup {
        OutputRow {
            objectName: "globalRow"
            info: outputsModel.globalRow
            outputs: outputsModel
        }
    }

    SettingsGroup {
        title: "Outputs"
        Repeater {
            model: outputsModel.outputRows
            Column {
                required property var modelData
                required property int index
                width: parent.width
                RowDivider { visible: index > 0 }
                OutputRow {
                    objectName: "outputRow-" + modelData.key
                    info: modelData
                    outputs: outputsModel
                }
            }
        }
    }

    SettingsGroup {
        SettingsRow {
            symbol: "square.grid.2x2"
            title: "App volumes for each output"
            caption: "Outputs with their own settings also remember each app's volume, mute and boosts"
            SettingsSwitch {
                objectName: "keepsAppLevelsSwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: outputsModel.keepsAppLevels
                label: "App volumes for each output"
                onToggled: on => outputsModel.setKeepsAppLevels(on)
            }
        }
    }

    Column {
        x: 4
        width: page.width - 8
        spacing: Theme.spacing.small
        Note {
            symbol: "arrow.triangle.swap"
            text: "When you switch outputs, or plug in headphones, their settings come back."
        }
        Note {
            symbol: "doc.on.doc"
            text: "Copy one output's settings and paste them onto another from the … menu."
        }
        Note {
            symbol: "hifispeaker.2"
            text: "To play one app on another output, such as music on the speakers while a call stays in your headphones, choose it under Settings › Apps or by right-clicking the app in the panel."
        }
    }
}
