import QtQuick
import Mufflin.Toolkit

// An animation that runs along one of the theme's motions (Theme.motion): its duration and
// its curve. It takes the animated property's own type, so numbers and colours alike use it.
PropertyAnimation {
    required property Motion motion

    duration: motion.duration
    easing.type: Easing.BezierSpline
    easing.bezierCurve: motion.curve
}
