import QtQuick
import Mufflin.Panel

// A symbol by name, in one colour, `size` points square. A level from 0 to 1 lights a
// speaker's waves up to it.
Image {
    id: root

    property string name
    property color color: Theme.look.primary
    property real size: 16
    property real level: -1

    width: size
    height: size
    sourceSize: Qt.size(Math.ceil(size * Screen.devicePixelRatio), Math.ceil(size * Screen.devicePixelRatio))
    source: name.length > 0 ? Toolkit.symbolSource(name, color, level) : ""
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.ignored: true
}
