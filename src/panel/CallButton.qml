import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// Whether an app that uses the microphone counts as a call. It takes no room unless
// ducking during calls is on and the app uses the microphone now.
RoundButton {
    id: root

    // The app's object.
    property AppItem app

    CallButtonPresenter {
        id: presenter
        app: root.app
    }

    visible: presenter.shown
    symbol: presenter.symbol
    tint: presenter.tint
    hue: presenter.hue
    helpText: presenter.helpText
    accessibleName: presenter.accessibilityLabel
    onClicked: presenter.press()
}
