import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// One quiet app in the grid: its icon, dimmed until hovered or opened, on a faint square,
// with a dot while its level is muted. A click opens or closes its card; a secondary click
// offers where it goes in the panel.
Item {
    id: icon

    // The app's object.
    property AppItem app
    property bool isOpen: false
    property string helpText
    property VolumeController controller
    property Look look: Look.inherited

    signal clicked()

    width: 32
    height: 32

    PlacementMenu {
        id: placement
        controller: icon.controller
        appID: icon.app?.id ?? ""
        appName: icon.app?.name ?? ""
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.tile
        color: Toolkit.withOpacity(icon.look.primary, icon.isOpen ? 0.1 : hover.hovered ? 0.06 : 0)
    }
    AppIcon {
        anchors.centerIn: parent
        pid: icon.app?.pid ?? 0
        size: Theme.size.rowIcon
        opacity: icon.isOpen || hover.hovered ? 1 : 0.6
    }
    Rectangle {
        objectName: "mutedDot"
        visible: icon.app?.isMuted ?? false
        width: 7
        height: 7
        radius: 3.5
        x: parent.width - width - 3
        y: parent.height - height - 3
        color: icon.look.muted
    }

    HoverHandler {
        id: hover
    }
    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: icon.clicked()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (point) => placement.popupAt(icon, point.position)
    }
    HelpTip {
        text: icon.helpText
        hovered: hover.hovered
    }

    Accessible.role: Accessible.Button
    Accessible.name: icon.app?.name ?? ""
    Accessible.onPressAction: icon.clicked()
}
