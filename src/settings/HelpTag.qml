import QtQuick
import QtQuick.Controls.Basic as Controls
import Mufflin.Toolkit

// The small tag that explains a control after the pointer rests on it.
Controls.ToolTip {
    id: tag

    property Look look: Look.inherited

    delay: 700
    padding: Theme.spacing.small
    topPadding: 3
    bottomPadding: 3
    contentItem: Label {
        text: tag.text
        font: Theme.fonts.subheadline
    }
    background: Rectangle {
        radius: Theme.radius.control
        color: tag.look.dark ? Qt.rgba(0.2, 0.2, 0.21, 1) : Qt.rgba(0.98, 0.98, 0.98, 1)
        border.width: 1
        border.color: Toolkit.withOpacity(tag.look.primary, 0.12)
    }
}
