import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// One page in the sidebar: its tile and title on a rounded fill, the accent's soft fill
// while it is the page shown and a faint wash under the pointer. A click selects it.
Item {
    id: row

    property string page
    property bool isSelected: false
    property Look look: Look.inherited
    readonly property bool hovered: hover.hovered

    signal select()

    width: parent ? parent.width : implicitWidth
    implicitWidth: 164
    implicitHeight: 30
    objectName: "sidebar-" + page

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.button
        color: SettingsToolkit.sidebarRowFill(row.isSelected, row.hovered, row.look.accentSoftFill, row.look.primary)
    }
    Row {
        anchors.left: parent.left
        anchors.leftMargin: Theme.spacing.small
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacing.medium
        PageIcon {
            anchors.verticalCenter: parent.verticalCenter
            page: row.page
            size: 20
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 6 - 20 - 8 - 6
            text: SettingsToolkit.pageTitle(row.page)
            Accessible.ignored: true
        }
    }

    HoverHandler {
        id: hover
    }
    MouseArea {
        anchors.fill: parent
        onClicked: row.select()
    }

    Accessible.role: Accessible.PageTab
    Accessible.name: SettingsToolkit.pageTitle(page)
    Accessible.selectable: true
    Accessible.selected: isSelected
    Accessible.onPressAction: select()
}
