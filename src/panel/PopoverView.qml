import QtQuick
import Mufflin.Panel

// The panel's root: the header with the output menu, the presets, the apps in the cards
// layout, the notices, the model's error line, the settings tip and the footer, padded 12
// points, 320 wide; its height follows its content and the window follows it. Colours come
// from the look in force; the window draws the background (marshmallow's stage included).
Item {
    id: root

    property VolumeController controller
    property Look look: Theme.look
    readonly property PopoverPresenter presenter: presenter

    PopoverPresenter {
        id: presenter
        objectName: "popoverPresenter"
        controller: root.controller
    }
    PanelNoticesPresenter {
        id: notices
        controller: root.controller
    }

    implicitWidth: presenter.cardsWidth
    implicitHeight: stack.implicitHeight + 2 * 12
    width: implicitWidth
    height: implicitHeight

    Column {
        id: stack
        x: 12
        y: 12
        width: root.width - 2 * 12
        spacing: 12

        PopoverHeader {
            objectName: "header"
            width: parent.width
            controller: root.controller
            look: root.look
        }
        PresetBar {
            objectName: "presetBar"
            width: parent.width
            controller: root.controller
            look: root.look
            onOpenPresets: presenter.openSettingsPage("presets")
        }
        CardsLayout {
            objectName: "cards"
            width: parent.width
            controller: root.controller
            look: root.look
        }
        PermissionNotice {
            objectName: "permissionNotice"
            width: parent.width
            presenter: notices
            look: root.look
        }
        SoundServiceNotice {
            objectName: "stuckNotice"
            width: parent.width
            presenter: notices
            look: root.look
        }
        Label {
            objectName: "errorLine"
            visible: presenter.errorMessage !== ""
            width: parent.width
            text: presenter.errorMessage
            look: root.look
            font: Theme.fonts.subheadline
            color: root.look.red
            wrapMode: Text.Wrap
            elide: Text.ElideNone
        }
        PanelTipCard {
            objectName: "settingsTipCard"
            width: parent.width
            tips: [2]
            hasApps: true
            look: root.look
        }
        PopoverFooter {
            objectName: "footer"
            width: parent.width
            look: root.look
            isTipTarget: true
            onOpenSettings: presenter.showSettings()
        }
    }
}
