import QtQuick
import Mufflin.Toolkit

// The one text element of the program's views. It always shows plain text, so a name or
// message from outside (an app, a device, a preset, a server) is never read as markup. Such
// a name reaches its text through Toolkit.shownName (or the same function where C++ puts a
// text together), which keeps it on one line and its direction to itself. A reader reads
// what it shows; a label that shows nothing (empty, or a blank that holds a line's place)
// is left out, and so is one inside a control that reads as one element (a button's title,
// a key cap), where the control's own name says it: `Accessible.ignored: true` there.
Text {
    property Look look: Look.inherited

    textFormat: Text.PlainText
    onTextFormatChanged: if (textFormat !== Text.PlainText) textFormat = Text.PlainText
    font: Theme.fonts.body
    color: look.primary
    elide: Text.ElideRight
    renderType: Text.QtRendering

    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Accessible.ignored: text.trim().length === 0
}
