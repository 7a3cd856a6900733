import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The panel's root: the header with the output menu, the presets, the apps in the cards or
// mixer layout, the notices, the model's error line, the optional diagnostics, the settings
// tip and the footer, padded 12 points; 320 wide with the cards, while the mixer sets its
// own width. Its height follows its content and the window follows it. Colours come
// from the look in force; the window draws the background (marshmallow's stage included).
Item {
    id: root

    property VolumeController controller
    property SoundModel sound
    property Look look: Look.inherited
    readonly property PanelPresenter presenter: presenter

    PanelPresenter {
        id: presenter
        objectName: "popoverPresenter"
        sound: root.sound
    }
    PanelNoticesPresenter {
        id: notices
        controller: root.controller
    }

    readonly property bool isMixer: presenter.layout === "mixer"
    // The mixer sizes itself; the panel pads it like the cards.
    implicitWidth: isMixer && apps.item ? apps.item.width + 2 * 12 : presenter.cardsWidth
    implicitHeight: stack.implicitHeight + 2 * 12
    width: implicitWidth
    height: implicitHeight

    Column {
        id: stack
        x: 12
        y: 12
        width: root.width - 2 * 12
        spacing: Theme.spacing.xLarge

        PanelHeader {
            objectName: "header"
            width: parent.width
            sound: root.sound
        }
        PresetBar {
            objectName: "presetBar"
            width: parent.width
            sound: root.sound
            onOpenPresets: presenter.openSettingsPage("presets")
        }
        // The apps, in the stored layout; switching it rebuilds this place, so the mixer's
        // opened quiet app starts closed again.
        Loader {
            id: apps
            objectName: "apps"
            width: item ? item.width : 0
            sourceComponent: root.isMixer ? mixerLayout : cardsLayout
        }
        Component {
            id: cardsLayout
            CardsLayout {
                objectName: "cards"
                width: stack.width
                controller: root.controller
                sound: root.sound
            }
        }
        Component {
            id: mixerLayout
            MixerLayout {
                objectName: "mixer"
                controller: root.controller
                sound: root.sound
            }
        }
        // The cards place their own slider and buttons tips; the mixer's go under it.
        PanelTipCard {
            objectName: "mixerTipCard"
            width: parent.width
            placed: root.isMixer && apps.item !== null
            tips: [0, 1]
            hasApps: placed && apps.item.presenter.hasListedApps
        }
        PermissionNotice {
            objectName: "permissionNotice"
            width: parent.width
            presenter: notices
        }
        SoundServiceNotice {
            objectName: "stuckNotice"
            width: parent.width
            presenter: notices
        }
        Label {
            objectName: "errorLine"
            visible: presenter.errorMessage !== ""
            width: parent.width
            text: presenter.errorMessage
            font: Theme.fonts.subheadline
            color: root.look.red
            wrapMode: Text.Wrap
            elide: Text.ElideNone
        }
        DiagnosticsView {
            objectName: "diagnostics"
            visible: presenter.showsDiagnostics
            width: parent.width
            controller: root.controller
        }
        PanelTipCard {
            objectName: "settingsTipCard"
            width: parent.width
            tips: [2]
            hasApps: true
        }
        PanelFooter {
            objectName: "footer"
            width: parent.width
            isTipTarget: true
            onOpenSettings: presenter.showSettings()
        }
    }
}
