import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The Updates group: automatic checks, automatic installs and a check now. A build that
// cannot update itself shows the group disabled, with a note saying so.
Column {
    id: updates

    // The section's state (UpdatesSection); none shows the group disabled.
    property QtObject section: null
    property Look look: Look.inherited
    readonly property bool available: section !== null && section.isAvailable

    width: parent ? parent.width : implicitWidth
    spacing: 0

    SettingsGroup {
        objectName: "updatesGroup"
        title: "Updates"
        enabled: updates.available
        SettingsRow {
            title: "Check for updates automatically"
            caption: updates.section ? updates.section.checkCaption : "Mufflin looks once a day and asks before installing"
            SettingsSwitch {
                anchors.verticalCenter: parent.verticalCenter
                checked: updates.section !== null && updates.section.checksAutomatically
                label: "Check for updates automatically"
                onToggled: on => updates.section.checksAutomatically = on
            }
        }
        RowDivider {}
        SettingsRow {
            enabled: updates.section !== null && updates.section.checksAutomatically
            title: "Install updates automatically"
            caption: "Updates download in the background and install the next time Mufflin quits"
            opacity: enabled ? 1 : 0.5
            SettingsSwitch {
                anchors.verticalCenter: parent.verticalCenter
                checked: updates.section !== null && updates.section.installsAutomatically
                label: "Install updates automatically"
                onToggled: on => updates.section.installsAutomatically = on
            }
        }
        RowDivider {}
        SettingsRow {
            title: "Check for updates now"
            SettingsButton {
                anchors.verticalCenter: parent.verticalCenter
                text: "Check for Updates…"
                onClicked: updates.section.checkForUpdatesNow()
            }
        }
    }
    // The updater's settings as they are now.
    Component.onCompleted: if (section) section.reload()

    Note {
        visible: !updates.available
        x: 4
        width: updates.width - 8
        symbol: "info"
        text: "This build of Mufflin doesn't update itself."
    }
}
