import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// Whether an app that uses the microphone counts as a call. It takes no room unless
// ducking during calls is on and the app uses the microphone now.
RoundButton {
    id: root

    // An AudioApp (id, name, isUsingInput).
    property var app
    property VolumeController controller

    CallButtonPresenter {
        id: presenter
        controller: root.controller
        appID: root.app ? root.app.id : ""
        appName: root.app ? root.app.name : ""
        isUsingInput: root.app ? root.app.isUsingInput : false
    }

    visible: presenter.shown
    symbol: presenter.symbol
    tint: presenter.tint
    hue: presenter.hue
    helpText: presenter.helpText
    accessibleName: presenter.accessibilityLabel
    onClicked: presenter.press()
}
