import QtQuick
import Mufflin.Toolkit

// A symbol by name, in one colour, `size` points square. A level from 0 to 1 lights a
// speaker's waves up to it.
SymbolItem {
    property real size: 16

    width: size
    height: size
    color: Theme.look.primary
    Accessible.ignored: true
}
