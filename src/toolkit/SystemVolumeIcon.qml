import QtQuick
import Mufflin.Toolkit

// The system output's speaker: white on a rounded square in the accent's icon colour, its
// waves lit up to the output volume; crossed out on the muted colour while muted.
Item {
    id: root

    property real volume: 0
    property bool muted: false
    property real size: 28
    property Look look: Look.inherited

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: root.size * 0.26
        color: root.muted ? root.look.muted : root.look.accentIcon
        Behavior on color { MotionAnimation { motion: Theme.motion.toggle } }
    }

    Symbol {
        anchors.centerIn: parent
        name: root.muted ? "speaker.slash.fill" : "speaker.wave.3.fill"
        level: root.muted ? -1 : root.volume
        color: "white"
        size: Math.round(root.size * 0.6)
    }
}
