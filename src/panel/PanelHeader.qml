import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The panel's first row: the logo and the program's name, and at the right the menu of the
// output that plays sound now.
Item {
    id: header

    property SoundModel sound
    property Look look: Look.inherited

    implicitHeight: Math.max(24, name.implicitHeight)

    LogoMark {
        id: logo
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
    }
    Label {
        id: name
        anchors.left: logo.right
        anchors.leftMargin: Theme.spacing.medium
        anchors.verticalCenter: parent.verticalCenter
        text: "Mufflin"
        font: Theme.fonts.headline
    }
    OutputMenu {
        objectName: "outputMenu"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        // At least 12 points from the name.
        maximumWidth: Math.min(200, header.width - name.x - name.width - 12)
        sound: header.sound
    }
}
