import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// Mutes or unmutes what its row stands for; clicked() is the owner's action.
RoundButton {
    id: root

    property bool isMuted: false
    // What is muted, as the texts name it: an app's name, "the System".
    property string target

    MuteButtonPresenter {
        id: presenter
        isMuted: root.isMuted
        target: root.target
    }

    symbol: presenter.symbol
    tint: presenter.tint
    hue: presenter.hue
    helpText: presenter.helpText
    accessibleName: presenter.accessibilityLabel
}
