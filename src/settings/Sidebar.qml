import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The settings window's sidebar: the logo and name, the nine main pages under it and the
// help, advanced and about pages at its foot.
Rectangle {
    id: sidebar

    property string page
    property Look look: Look.inherited

    signal select(string page)

    // A shade apart from the pages beside it.
    color: look.dark ? Qt.rgba(1, 1, 1, 0.035) : Qt.rgba(0, 0, 0, 0.03)

    Column {
        id: top
        x: 10
        width: parent.width - 20
        spacing: Theme.spacing.xxSmall

        Row {
            // Under this desktop's own title bar there is nothing to clear: a smaller top inset.
            x: 8
            topPadding: 20
            bottomPadding: 16
            spacing: Theme.spacing.medium
            LogoMark {
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "Mufflin"
                font: Theme.fonts.headline
            }
        }
        Repeater {
            model: SettingsToolkit.mainPages
            delegate: SidebarRow {
                required property string modelData
                page: modelData
                isSelected: sidebar.page === modelData
                onSelect: sidebar.select(modelData)
            }
        }
    }
    Column {
        x: 10
        width: parent.width - 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Theme.spacing.large
        spacing: Theme.spacing.xxSmall
        Repeater {
            model: SettingsToolkit.bottomPages
            delegate: SidebarRow {
                required property string modelData
                page: modelData
                isSelected: sidebar.page === modelData
                onSelect: sidebar.select(modelData)
            }
        }
    }
}
