import QtQuick
import Mufflin.Toolkit

// The one editable (or selectable) block of text in the views: like Label, it only ever
// shows plain text, so a message typed or a log line is never read as markup.
TextEdit {
    property Look look: Look.inherited

    textFormat: TextEdit.PlainText
    onTextFormatChanged: if (textFormat !== TextEdit.PlainText) textFormat = TextEdit.PlainText
    font: Theme.fonts.body
    color: look.primary
    wrapMode: TextEdit.Wrap
    selectByMouse: true
    selectionColor: Toolkit.withOpacity(look.accentTint, 0.35)
    selectedTextColor: look.primary
    renderType: TextEdit.QtRendering

    // A reader is told whether it can type here; shown text reads as its name, a field
    // is named by its owner.
    Accessible.role: readOnly ? Accessible.StaticText : Accessible.EditableText
    Accessible.name: readOnly ? text : ""
    Accessible.multiLine: true
    Accessible.readOnly: readOnly
}
