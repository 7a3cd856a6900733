import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The round boost button of a row; a press opens the menu that switches Louder and the
// equaliser. It switches an app's own flags (appID), an output's own settings (outputKey)
// or, with neither, the settings in force.
RoundButton {
    id: root

    property bool isLouder: false
    property bool isEQOn: false
    property real amount: 0.1
    // An EQ, or any object with bass, mids and treble.
    property var eq: ({ bass: 0, mids: 0, treble: 0 })
    property string target
    property SoundModel sound
    property string appID
    property string outputKey

    BoostMenuPresenter {
        id: presenter
        isLouder: root.isLouder
        isEQOn: root.isEQOn
        amount: root.amount
        eq: root.eq
        target: root.target
        sound: root.sound
        appID: root.appID
        outputKey: root.outputKey
    }

    symbol: presenter.symbol
    tint: presenter.tint
    hue: presenter.hue
    bounce: presenter.bounce
    helpText: presenter.helpText
    accessibleName: presenter.accessibilityLabel
    onClicked: presenter.popupBelow(root)
}
