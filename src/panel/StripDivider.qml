import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The thin line between the master strip and the app strips.
Item {
    id: divider

    property Look look: Theme.look

    implicitWidth: 1
    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        color: Qt.rgba(divider.look.primary.r, divider.look.primary.g, divider.look.primary.b, 0.08)
    }
}
