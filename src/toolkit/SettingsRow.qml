import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit

// One settings row: an optional symbol, the title with an optional caption that wraps
// onto as many lines as it needs, and the row's control (its accessory) at the end.
Item {
    id: row

    property string symbol
    property string title
    property string caption
    property Look look: Look.inherited
    default property alias accessory: accessoryRow.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: Theme.size.settingsRow
    implicitHeight: Math.max(44, layout.implicitHeight + 20)

    RowLayout {
        id: layout
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: Theme.spacing.xLarge
        anchors.rightMargin: Theme.spacing.xLarge
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacing.large

        Item {
            visible: row.symbol.length > 0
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
                visible: row.caption.length > 0
                text: row.caption
                font: Theme.fonts.subheadline
                color: row.look.secondary
                elide: Text.ElideNone
                wrapMode: Text.Wrap
            }
        }
        Row {
            id: accessoryRow
            Layout.leftMargin: Theme.spacing.small // with the spacing, at least 16 before the control
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            spacing: Theme.spacing.medium
        }
    }
}
