import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// A selectable tile: a preview drawing (its content), an optional badge over the preview's
// top-trailing corner and a title below. The caller decides isSelected and selects in
// onSelect.
Item {
    id: tile

    property string title
    property bool isSelected: false
    property real previewWidth: 120
    property real previewHeight: 80
    property string badge
    property Look look: Look.inherited
    default property alias preview: previewHolder.data
    readonly property bool hovered: hover.hovered

    signal select()

    implicitWidth: Math.max(previewWidth, caption.implicitWidth)
    implicitHeight: previewHeight + 6 + caption.implicitHeight

    Item {
        id: frame
        anchors.horizontalCenter: parent.horizontalCenter
        width: tile.previewWidth
        height: tile.previewHeight

        Rectangle {
            anchors.fill: parent
            radius: Theme.radius.tile
            color: Toolkit.withOpacity(tile.look.primary, SettingsToolkit.tileFillOpacity(tile.hovered, tile.isSelected))
        }
        Item {
            id: previewHolder
            anchors.fill: parent
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.radius.tile
            color: "transparent"
            border.width: tile.isSelected ? 2 : 1
            border.color: tile.isSelected ? tile.look.accentColor : Toolkit.withOpacity(tile.look.primary, 0.1)
        }
        Rectangle {
            visible: tile.badge.length > 0
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: Theme.spacing.xSmall
            width: badgeText.implicitWidth + 12
            height: badgeText.implicitHeight + 4
            radius: height / 2
            color: tile.look.dark ? Qt.rgba(0.24, 0.24, 0.26, 0.92) : Qt.rgba(1, 1, 1, 0.92)
            border.width: 1
            border.color: Toolkit.withOpacity(tile.look.primary, 0.12)
            Label {
                id: badgeText
                anchors.centerIn: parent
                text: tile.badge
                font: Theme.fonts.font(10, Font.DemiBold)
                Accessible.ignored: true
            }
        }
    }
    Label {
        id: caption
        anchors.top: frame.bottom
        anchors.topMargin: Theme.spacing.small
        anchors.horizontalCenter: parent.horizontalCenter
        text: tile.title
        font: Theme.fonts.subheadline
        color: tile.isSelected ? tile.look.primary : tile.look.secondary
        Accessible.ignored: true
    }

    HoverHandler {
        id: hover
    }
    MouseArea {
        anchors.fill: parent
        onClicked: tile.select()
    }

    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.description: badge
    Accessible.checkable: true
    Accessible.checked: isSelected
    Accessible.onPressAction: select()
}
