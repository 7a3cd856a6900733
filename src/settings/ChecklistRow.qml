import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit
import Mufflin.Settings

// One step of the getting-started list: a check mark (green once done) or an empty circle,
// the title and caption, and the step's button while it is not done.
Item {
    id: row

    property bool isDone: false
    property string title
    property string caption
    property string button
    property Look look: Look.inherited

    signal act()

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
            Layout.preferredWidth: Theme.size.symbolColumn
            Layout.preferredHeight: Theme.size.symbolColumn
            Symbol {
                objectName: "check"
                anchors.centerIn: parent
                width: 17
                height: 17
                name: row.isDone ? "checkmark.circle.fill" : "circle"
                color: row.isDone ? row.look.green : row.look.tertiary
                Behavior on color { MotionAnimation { motion: Theme.motion.checklistRow } }
            }
            Accessible.role: Accessible.StaticText
            Accessible.name: row.isDone ? "Done" : "Not done"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing.xxSmall
            Label {
                Layout.fillWidth: true
                text: row.title
                color: row.isDone ? row.look.secondary : row.look.primary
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
        SettingsButton {
            objectName: "stepButton"
            visible: !row.isDone && row.button.length > 0
            Layout.leftMargin: Theme.spacing.small
            Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
            text: row.button
            onClicked: row.act()
        }
    }
}
