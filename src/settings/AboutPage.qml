import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The About page: the logo, the name, the tagline and the version with its build.
Item {
    id: page

    property var version
    property var build
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth
    implicitWidth: 560
    implicitHeight: column.y + column.implicitHeight

    Column {
        id: column
        y: 48
        width: parent.width
        spacing: Theme.spacing.xLarge

        LogoMark {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
        }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Theme.spacing.xSmall
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Mufflin"
                font: Theme.fonts.font(17, Font.DemiBold)
                // The page's title, as the other pages' headers have.
                Accessible.role: Accessible.Heading
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Turn down any app in one click"
                color: page.look.secondary
            }
        }
        Label {
            objectName: "versionLine"
            anchors.horizontalCenter: parent.horizontalCenter
            text: SettingsToolkit.versionText(page.version, page.build)
            font: Theme.fonts.subheadline
            color: page.look.secondary
        }
    }
}
