import QtQuick
import Mufflin.Panel

// The panel's root: the apps in the cards layout and the model's error line, padded 12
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

        CardsLayout {
            objectName: "cards"
            width: parent.width
            controller: root.controller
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
    }
}
