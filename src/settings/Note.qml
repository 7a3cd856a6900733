import QtQuick
import Mufflin.Toolkit

// A hint line under a page's groups: a symbol and a text that wraps, both quiet.
Item {
    id: note

    property string symbol
    property string text
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth
    implicitWidth: Theme.size.settingsRow
    implicitHeight: Math.max(body.implicitHeight, 16)

    Item {
        // On the first line of the text.
        width: 16
        height: body.font.pixelSize * 1.3
        Symbol {
            anchors.centerIn: parent
            name: note.symbol
            size: 12
            color: note.look.secondary
        }
    }
    Label {
        id: body
        x: 24
        width: note.width - x
        text: note.text
        font: Theme.fonts.subheadline
        color: note.look.secondary
        elide: Text.ElideNone
        wrapMode: Text.Wrap
        lineHeight: 1.15
    }
}
