import QtQuick
import Mufflin.Toolkit

// The one text element of the program's views. It always shows plain text, so a name or
// message from outside (an app, a device, a preset, a server) is never read as markup. Such
// a name reaches its text through Toolkit.shownName (or the same function where C++ puts a
// text together), which keeps it on one line and its direction to itself.
Text {
    property Look look: Look.inherited

    textFormat: Text.PlainText
    onTextFormatChanged: if (textFormat !== Text.PlainText) textFormat = Text.PlainText
    font: Theme.fonts.body
    color: look.primary
    elide: Text.ElideRight
    renderType: Text.QtRendering
}
