import QtQuick
import Mufflin.Panel

// The panel's root: the apps in the cards or mixer layout, the model's error line and the
// optional diagnostics, padded 12 points; 320 wide with the cards, while the mixer sets its
// own width. Its height follows its content and the window follows it. Colours come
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

    // The mixer sizes itself; the panel pads it like the cards.
    implicitWidth: presenter.layout === "mixer" && apps.item ? apps.item.width + 2 * 12 : presenter.cardsWidth
    implicitHeight: stack.implicitHeight + 2 * 12
    width: implicitWidth
    height: implicitHeight

    Column {
        id: stack
        x: 12
        y: 12
        width: root.width - 2 * 12
        spacing: 12

        // The apps, in the stored layout; switching it rebuilds this place, so the mixer's
        // opened quiet app starts closed again.
        Loader {
            id: apps
            objectName: "apps"
            width: item ? item.width : 0
            sourceComponent: presenter.layout === "mixer" ? mixerLayout : cardsLayout
        }
        Component {
            id: cardsLayout
            CardsLayout {
                objectName: "cards"
                width: stack.width
                controller: root.controller
                look: root.look
            }
        }
        Component {
            id: mixerLayout
            MixerLayout {
                objectName: "mixer"
                controller: root.controller
                look: root.look
            }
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
        DiagnosticsView {
            objectName: "diagnostics"
            visible: StoredSettings.showsDiagnostics
            width: parent.width
            controller: root.controller
            look: root.look
        }
    }
}
