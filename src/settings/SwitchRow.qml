import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit
import Mufflin.Settings

// A row of symbol, title, caption and switch, with the control that sets how much below
// it (its content), lined up under the title. The amount is dimmed to half while the
// switch is off, and stays usable.
Item {
    id: row

    property string symbol
    property string title
    property string caption
    property bool isOn: false
    property Look look: Look.inherited
    default property alias amount: amountHolder.data

    signal toggled(bool on)

    width: parent ? parent.width : implicitWidth
    implicitWidth: Theme.size.settingsRow
    implicitHeight: column.implicitHeight + 24

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: row.width - 24
        spacing: Theme.spacing.medium

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing.large
            Item {
                Layout.preferredWidth: Theme.size.symbolColumn
                Layout.preferredHeight: Theme.size.symbolColumn
                Symbol {
                    anchors.centerIn: parent
                    name: row.symbol
                    size: Theme.size.rowSymbol
                    color: row.look.secondary
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacing.xxSmall
                Label {
                    Layout.fillWidth: true
                    text: row.title
                    elide: Text.ElideNone
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    text: row.caption
                    font: Theme.fonts.subheadline
                    color: row.look.secondary
                    elide: Text.ElideNone
                    wrapMode: Text.Wrap
                }
            }
            SettingsSwitch {
                Layout.leftMargin: Theme.spacing.small
                checked: row.isOn
                label: row.title
                onToggled: on => row.toggled(on)
            }
        }
        Item {
            id: amountHolder
            Layout.fillWidth: true
            Layout.leftMargin: 28
            implicitHeight: childrenRect.height
            opacity: SettingsToolkit.amountOpacity(row.isOn)
        }
    }
}
