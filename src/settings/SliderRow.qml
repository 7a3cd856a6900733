import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// A value slider after a quiet title ("Volume", "Lower to"), the slider taking the rest of
// the width; an optional second title (a band's frequency) sits between them.
Item {
    id: row

    property string title
    property real titleWidth: caption.implicitWidth
    property string secondTitle
    property real secondTitleWidth: 48
    property real spacing: Theme.spacing.xLarge
    property color titleColor: look.secondary
    property Look look: Look.inherited
    default property alias slider: holder.data

    width: parent ? parent.width : implicitWidth
    implicitWidth: Theme.size.settingsRow
    implicitHeight: Theme.size.control

    Label {
        id: caption
        anchors.verticalCenter: parent.verticalCenter
        width: row.titleWidth
        text: row.title
        color: row.titleColor
    }
    Label {
        id: second
        visible: row.secondTitle.length > 0
        anchors.verticalCenter: parent.verticalCenter
        x: row.titleWidth + row.spacing
        width: row.secondTitleWidth
        text: row.secondTitle
        font: Theme.fonts.subheadline
        // The tertiary grey fades out in the light look, the more so while the row is dimmed.
        color: row.look.secondary
    }
    Item {
        id: holder
        x: (second.visible ? second.x + second.width : caption.width) + row.spacing
        width: row.width - x
        height: row.height
    }
}
