import QtQuick
import Mufflin.Panel
import Mufflin.Settings

// The first-run welcome window's content, for now a short greeting and the button that
// closes the window; the steps it walks a new user through come later.
Rectangle {
    id: root

    // The output devices (OutputDeviceMonitor).
    property QtObject devices: null
    // Whether Mufflin should open at login; true when made.
    property bool opensAtLogin: true
    property Look look: Theme.look

    // Closes the welcome window.
    signal start()

    width: 420
    height: 500
    color: look.windowBackground

    Column {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 14

        LogoMark {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 80
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to Mufflin"
            look: root.look
            font: Theme.fonts.font(22, Font.DemiBold)
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Every app that plays sound gets a volume of its own. Mufflin waits in your menu bar."
            look: root.look
            color: root.look.secondary
            elide: Text.ElideNone
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 10
        }
        SettingsButton {
            objectName: "getStarted"
            anchors.horizontalCenter: parent.horizontalCenter
            width: implicitWidth + 24
            height: 28
            text: "Get Started"
            look: root.look
            onClicked: root.start()
        }
    }
}
