import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The round face of every round action button: a symbol in the colour of its tint on a
// circle that brightens under the pointer. The buttons around it decide what a click does.
Item {
    id: root

    property string systemName
    property int tint: RoundIconStyle.Off
    // A feature tint's colour: a palette hue by name ("orange"), else featureColor.
    property string featureHue
    property color featureColor: "transparent"
    property real size: 28
    // Each change plays one bounce of the symbol.
    property int bounce: 0
    property bool hovered: hover.hovered
    property Look look: Look.inherited

    implicitWidth: size
    implicitHeight: size

    RoundIconStyle {
        id: style
        look: root.look
        tint: root.tint
        hue: root.featureHue
        featureColor: root.featureColor
        hovered: root.hovered
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: style.circleColor
        Behavior on color { MotionAnimation { motion: Theme.motion.hover } }
    }

    Symbol {
        id: symbol
        anchors.centerIn: parent
        name: root.systemName
        color: style.symbolColor
        size: Math.round(root.size * 0.56)
    }

    HoverHandler {
        id: hover
    }

    // Changes after the icon is made animate; its first state simply shows.
    property bool shown: false
    Component.onCompleted: shown = true
    onBounceChanged: if (shown) bounceAnimation.restart()
    onSystemNameChanged: if (shown) swapAnimation.restart()

    SequentialAnimation {
        id: bounceAnimation
        NumberAnimation { target: symbol; property: "scale"; to: 1.22; duration: 110; easing.type: Easing.OutQuad }
        NumberAnimation { target: symbol; property: "scale"; to: 1; duration: 220; easing.type: Easing.OutBack }
    }
    ParallelAnimation {
        id: swapAnimation
        MotionAnimation {
            target: symbol; property: "scale"; from: 0.6; to: 1
            motion: Theme.motion.toggle
        }
        MotionAnimation {
            target: symbol; property: "opacity"; from: 0; to: 1
            motion: Theme.motion.toggle
        }
    }
}
