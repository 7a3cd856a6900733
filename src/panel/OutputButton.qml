import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The round output button of an app row; a press opens the choice of where the app plays.
RoundButton {
    id: root

    // The app's id, and how the texts name it.
    property string appID
    property string target
    property SoundModel sound

    OutputButtonPresenter {
        id: presenter
        sound: root.sound
        appID: root.appID
        target: root.target
    }

    symbol: presenter.symbol
    tint: presenter.tint
    hue: presenter.hue
    helpText: presenter.helpText
    accessibleName: presenter.accessibilityLabel
    onClicked: presenter.popupBelow(root)
}
