import QtQuick
import Mufflin.Toolkit

// A small indeterminate activity indicator: a ring of dots that turns.
Item {
    id: spinner

    property real size: 14
    property Look look: Look.inherited

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Indicator
    Accessible.name: "In progress"

    // Eight dots round a circle, fading behind the leading one, the whole turning.
    Item {
        id: wheel
        anchors.fill: parent
        Repeater {
            model: 8
            Rectangle {
                required property int index
                readonly property real angle: index * Math.PI / 4
                width: Math.max(2, spinner.size / 6)
                height: width
                radius: width / 2
                x: spinner.size / 2 + Math.sin(angle) * (spinner.size / 2 - width / 2) - width / 2
                y: spinner.size / 2 - Math.cos(angle) * (spinner.size / 2 - width / 2) - height / 2
                color: spinner.look.secondary
                opacity: 0.2 + 0.8 * index / 7
            }
        }
        RotationAnimator on rotation {
            running: spinner.visible
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
}
