import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// A strip's two-line caption: the title in medium weight and under it the subtitle (a
// blank line when there is none), each on one line, cut at the tail.
Column {
    id: caption

    property string title
    property string subtitle
    // The subtitle's colour; the secondary colour when unset.
    property var subtitleColor: null
    property Look look: Look.inherited

    spacing: 1

    Label {
        objectName: "captionTitle"
        width: caption.width
        text: caption.title
        font.family: Theme.fonts.caption.family
        font.pixelSize: Theme.fonts.caption.pixelSize
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        maximumLineCount: 1
    }
    Label {
        objectName: "captionSubtitle"
        width: caption.width
        text: caption.subtitle !== "" ? caption.subtitle : " "
        font: Theme.fonts.caption2
        color: caption.subtitleColor !== null && caption.subtitleColor !== undefined ? caption.subtitleColor
                                                                                       : caption.look.secondary
        horizontalAlignment: Text.AlignHCenter
        maximumLineCount: 1
    }
}
