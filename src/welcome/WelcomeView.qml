import QtQuick
import Mufflin.Toolkit
import Mufflin.Welcome

// The first-run welcome window's content: the logo and greeting, three steps (where
// Mufflin lives, the permission to record system audio, sound per output), the box for
// opening at login and "Get Started", which Return presses.
Rectangle {
    id: root

    // The welcome presenter: permissionFace, opensAtLogin, requestPermission(), recheck(),
    // getStarted().
    property QtObject presenter: null
    // The window draws in the application's look; everything in it inherits it.
    property Look look: Theme.look

    width: 420
    height: 500
    color: look.windowBackground

    // Return and Enter press "Get Started" wherever the focus is.
    focus: true
    Keys.onReturnPressed: getStarted.press()
    Keys.onEnterPressed: getStarted.press()

    component Step: Row {
        id: step
        property string symbol
        property color tint
        property string title
        property string text
        property Look look: Look.inherited
        default property alias accessory: accessoryHolder.data

        width: parent.width
        spacing: Theme.spacing.xLarge

        Rectangle {
            width: 30
            height: 30
            radius: Theme.radius.tile
            color: step.tint
            Symbol {
                anchors.centerIn: parent
                name: step.symbol
                size: 15
                color: "white"
            }
        }
        Column {
            width: step.width - 42
            spacing: Theme.spacing.xxSmall
            Label {
                width: parent.width
                text: step.title
                font: Theme.fonts.headline
            }
            Label {
                width: parent.width
                text: step.text
                font: Theme.fonts.subheadline
                color: step.look.secondary
                elide: Text.ElideNone
                wrapMode: Text.Wrap
                lineHeight: 1.1
            }
            Item {
                id: accessoryHolder
                width: parent.width
                height: childrenRect.height
                visible: children.length > 0
            }
        }
    }

    Column {
        id: content
        width: parent.width

        Item {
            width: 1
            height: 40
        }
        LogoMark {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
        }
        Item {
            width: 1
            height: 12
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to Mufflin"
            font: Theme.fonts.font(17, Font.DemiBold)
            Accessible.role: Accessible.Heading
        }
        Item {
            width: 1
            height: 2
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Turn down any app in one click"
            color: root.look.secondary
        }
        Item {
            width: 1
            height: 28
        }
        Column {
            x: 36
            width: parent.width - 72
            spacing: 16

            Step {
                symbol: "menubar.arrow.up.rectangle"
                tint: root.look.violet
                title: "It lives in the tray"
                text: "Click the wave in your panel's tray to set each app's volume."
            }
            Step {
                symbol: "waveform"
                tint: root.look.red
                title: "Allow system audio"
                text: "Mufflin changes an app's volume by passing its sound through itself. Your computer asks once. Nothing is recorded, saved or sent anywhere."

                Item {
                    objectName: "permission"
                    readonly property int face: root.presenter ? root.presenter.permissionFace : PermissionFace.Allow
                    width: parent.width
                    height: 28

                    SettingsButton {
                        objectName: "allowButton"
                        visible: parent.face === PermissionFace.Allow || parent.face === PermissionFace.Missing
                        y: 6
                        text: parent.face === PermissionFace.Missing ? "Check Again" : "Allow…"
                        onClicked: parent.face === PermissionFace.Missing ? root.presenter.recheck()
                                                             : root.presenter.requestPermission()
                    }
                    Spinner {
                        visible: parent.face === PermissionFace.Asking
                        y: 8
                    }
                    Row {
                        objectName: "allowed"
                        visible: parent.face === PermissionFace.Allowed
                        y: 8
                        spacing: Theme.spacing.xSmall
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 13
                            height: 13
                            name: "checkmark.circle.fill"
                            color: root.look.green
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Allowed"
                            font: Theme.fonts.callout
                            color: root.look.green
                        }
                    }
                }
            }
            Step {
                symbol: "hifispeaker.2.fill"
                tint: root.look.pink
                title: "Each output can sound its own way"
                text: "Headphones and speakers each keep their own boost and EQ, set in Settings."
            }
        }
    }

    Column {
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        x: 36
        width: parent.width - 72
        spacing: 14

        CheckBox {
            objectName: "opensAtLogin"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Open Mufflin when I log in"
            checked: root.presenter ? root.presenter.opensAtLogin : true
            onToggled: on => root.presenter.opensAtLogin = on
        }
        ProminentButton {
            id: getStarted
            objectName: "getStarted"
            width: parent.width
            text: "Get Started"
            onClicked: if (root.presenter) root.presenter.getStarted()
        }
    }
}
