import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The Advanced page: opening at login, the panel's diagnostics and updates.
Column {
    id: page

    required property SettingsPresenter presenter
    property QtObject login: null
    property QtObject updates: null
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth

    PageHeader {
        page: "advanced"
    }

    SettingsGroup {
        objectName: "loginGroup"
        SettingsRow {
            title: "Open at login"
            caption: page.login && page.login.needsApproval
                     ? "Waiting for you to allow it in your desktop's startup applications"
                     : "Mufflin starts with your computer, ready in the tray"
            SettingsButton {
                visible: page.login !== null && page.login.needsApproval
                anchors.verticalCenter: parent.verticalCenter
                text: "Open Login Items…"
                onClicked: page.login.openLoginItems()
            }
            SettingsSwitch {
                objectName: "loginSwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: page.login !== null && page.login.isEnabled
                enabled: page.login !== null
                label: "Open at login"
                onToggled: on => page.login.setEnabled(on)
            }
        }
        // The system may have changed it in the meantime.
        Component.onCompleted: if (page.login) page.login.refresh()
    }

    SettingsGroup {
        SettingsRow {
            title: "Show diagnostics"
            caption: "Lists each app Mufflin plays, with its output, latency and any audio gaps"
            SettingsSwitch {
                objectName: "diagnosticsSwitch"
                anchors.verticalCenter: parent.verticalCenter
                checked: page.presenter.settings.showsDiagnostics
                label: "Show diagnostics"
                onToggled: on => page.presenter.settings.showsDiagnostics = on
            }
        }
    }

    UpdatesGroup {
        section: page.updates
    }
}
