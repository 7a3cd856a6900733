import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The thin line between the master strip and the app strips.
Item {
    id: divider

    property Look look: Look.inherited

    implicitWidth: 1
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: Theme.spacing.xLarge
        anchors.bottomMargin: Theme.spacing.xLarge
        color: Qt.rgba(divider.look.primary.r, divider.look.primary.g, divider.look.primary.b, 0.08)
    }
}
