import QtQuick
import Mufflin.Panel

// A small indeterminate activity indicator: an arc that turns.
Item {
    id: spinner

    property real size: 14
    property Look look: Theme.look

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Indicator
    Accessible.name: "In progress"

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = width / 2 - 1.5
            ctx.lineWidth = 2
            ctx.lineCap = "round"
            ctx.strokeStyle = Toolkit.withOpacity(spinner.look.primary, 0.15)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = spinner.look.secondary
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, Math.PI / 3)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            running: spinner.visible
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
    Connections {
        target: spinner.look
        function onChanged() { arc.requestPaint() }
    }
}
