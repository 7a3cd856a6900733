import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// Pins an app to the top of the panel; clicked() is the owner's action.
RoundButton {
    id: root

    property bool isPinned: false
    property string target

    PinButtonPresenter {
        id: presenter
        isPinned: root.isPinned
        target: root.target
    }

    symbol: presenter.symbol
    tint: presenter.tint
    hue: presenter.hue
    helpText: presenter.helpText
    accessibleName: presenter.accessibilityLabel
}
