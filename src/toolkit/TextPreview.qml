import QtQuick
import QtQuick.Controls.Basic as Controls
import Mufflin.Toolkit

// A block of text shown as it will be sent (system details, the recent log): small
// monospaced plain text that can be selected, on a faint rounded background; optionally
// in a scroll area 120 high.
Item {
    id: preview

    property string text
    property bool scrolls: false
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth
    implicitHeight: box.height + 12

    Rectangle {
        id: box
        x: 12
        width: parent.width - 24
        height: preview.scrolls ? 120 : body.implicitHeight + 16
        radius: 6
        color: Toolkit.withOpacity(preview.look.primary, 0.04)

        Flickable {
            id: scroller
            anchors.fill: parent
            anchors.margins: 8
            contentWidth: width
            contentHeight: body.implicitHeight
            interactive: preview.scrolls
            clip: preview.scrolls
            boundsBehavior: Flickable.StopAtBounds
            Controls.ScrollBar.vertical: Controls.ScrollBar {
                policy: preview.scrolls && scroller.contentHeight > scroller.height ? Controls.ScrollBar.AlwaysOn
                                                                                     : Controls.ScrollBar.AlwaysOff
            }
            PlainTextArea {
                id: body
                objectName: "previewText"
                width: scroller.width - (preview.scrolls ? 10 : 0)
                text: preview.text
                readOnly: true
                font: Qt.font({ family: "DejaVu Sans Mono", pixelSize: 10 })
                color: preview.look.secondary
            }
        }
    }
}
