import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The title block at the top of a page: its tile, its title and a line about it.
Item {
    id: header

    property string page
    property string subtitle: SettingsToolkit.pageSubtitle(page)
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth
    implicitWidth: Theme.size.settingsRow
    implicitHeight: Math.max(36, texts.implicitHeight) + 20

    PageIcon {
        id: tile
        y: (Math.max(36, texts.implicitHeight) - height) / 2
        page: header.page
        size: 36
    }
    Column {
        id: texts
        x: tile.width + 12
        y: (Math.max(36, implicitHeight) - implicitHeight) / 2
        width: header.width - x
        spacing: Theme.spacing.xxSmall
        Label {
            width: parent.width
            text: SettingsToolkit.pageTitle(header.page)
            font: Theme.fonts.font(17, Font.DemiBold)
            Accessible.role: Accessible.Heading
        }
        Label {
            width: parent.width
            text: header.subtitle
            color: header.look.secondary
            elide: Text.ElideNone
            wrapMode: Text.Wrap
        }
    }
}
