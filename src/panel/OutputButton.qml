import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The round output button of an app row; a press opens the choice of where the app plays.
RoundButton {
    id: root

    // The app's object, and how the texts name it.
    property AppItem app
    property string target
    property VolumeController controller

    OutputButtonPresenter {
        id: presenter
        controller: root.controller
        app: root.app
        target: root.target
    }

    symbol: presenter.symbol
    tint: presenter.tint
    hue: presenter.hue
    helpText: presenter.helpText
    accessibleName: presenter.accessibilityLabel
    onClicked: presenter.popupBelow(root)
}
