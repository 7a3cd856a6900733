import QtQuick
import Mufflin.Toolkit

// The three lines of text a preview card stands for: ink, accent, ink.
Column {
    id: lines

    property color ink: "black"
    property real firstOpacity: 0.35
    property real secondOpacity: 0.2
    property Look look: Look.inherited

    spacing: 4

    Rectangle {
        width: 30
        height: 3
        radius: 1.5
        color: Toolkit.withOpacity(lines.ink, lines.firstOpacity)
    }
    Rectangle {
        objectName: "accentLine"
        width: 44
        height: 3
        radius: 1.5
        color: lines.look.accentColor
    }
    Rectangle {
        width: 24
        height: 3
        radius: 1.5
        color: Toolkit.withOpacity(lines.ink, lines.secondOpacity)
    }
}
