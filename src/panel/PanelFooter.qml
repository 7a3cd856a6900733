import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The panel's last line: "Settings…", the keep-open pin and "Quit Mufflin", which asks
// before it quits. Ctrl+, opens the settings; Ctrl+Q asks, and quits when typed again.
Item {
    id: footer

    property Look look: Look.inherited
    // The footer is where the settings tip points.
    property bool isTipTarget: true
    readonly property PanelFooterPresenter presenter: presenter

    signal openSettings()

    PanelFooterPresenter {
        id: presenter
    }

    implicitHeight: 18

    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.WindowShortcut
        onActivated: footer.openSettings()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.WindowShortcut
        onActivated: presenter.quitShortcut()
    }

    // The normal row.
    Item {
        anchors.fill: parent
        visible: !presenter.isConfirmingQuit

        QuietTextButton {
            objectName: "settingsButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "Settings\u2026"
            onClicked: footer.openSettings()
            TipHighlight {
                tip: 2
                isTarget: footer.isTipTarget
                // The text is the button's whole extent: the outline keeps clear of its letters.
                inset: -5
                cornerRadius: 8
            }
        }
        Item {
            id: pin
            objectName: "pinButton"
            anchors.right: quit.left
            anchors.rightMargin: Theme.spacing.large
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 16
            Symbol {
                anchors.centerIn: parent
                name: presenter.pinSymbol
                color: presenter.keepsOpen ? footer.look.accentColor
                                           : pinArea.containsMouse ? footer.look.primary : footer.look.secondary
                size: 13
            }
            MouseArea {
                id: pinArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: presenter.togglePin()
            }
            HelpTip {
                text: presenter.pinHelp
                hovered: pinArea.containsMouse
            }
            Accessible.role: Accessible.Button
            Accessible.name: presenter.pinAccessibleName
            Accessible.onPressAction: presenter.togglePin()
        }
        QuietTextButton {
            id: quit
            objectName: "quitButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "Quit Mufflin"
            onClicked: presenter.askToQuit()
        }
    }

    // The question.
    Item {
        anchors.fill: parent
        visible: presenter.isConfirmingQuit

        Label {
            objectName: "quitQuestion"
            anchors.left: parent.left
            anchors.right: cancel.left
            anchors.rightMargin: Theme.spacing.xSmall
            anchors.verticalCenter: parent.verticalCenter
            text: "Quit? Apps go back to full volume"
            font: Theme.fonts.subheadline
            color: footer.look.secondary
            maximumLineCount: 1
        }
        QuietTextButton {
            id: cancel
            objectName: "cancelQuit"
            anchors.right: confirm.left
            anchors.rightMargin: Theme.spacing.large
            anchors.verticalCenter: parent.verticalCenter
            text: "Cancel"
            onClicked: presenter.cancel()
        }
        QuietTextButton {
            id: confirm
            objectName: "confirmQuit"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "Quit"
            strong: true
            onClicked: presenter.quit()
        }
    }
}
