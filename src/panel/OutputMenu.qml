import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The capsule that names the output playing now; a press opens the menu of outputs. A pink
// dot says the output keeps its own sound settings.
Item {
    id: capsule

    property SoundModel sound
    property Look look: Look.inherited
    readonly property OutputMenuPresenter presenter: presenter
    // At most this wide; a long name is cut in the middle.
    property real maximumWidth: 200

    OutputMenuPresenter {
        id: presenter
        sound: capsule.sound
    }

    readonly property real contentWidth: speaker.width + 6 + Math.ceil(nameMetrics.advanceWidth) + 1
                                         + (dot.visible ? 6 + dot.width : 0) + 6 + chevron.width
    implicitWidth: Math.min(maximumWidth, contentWidth + 20)
    implicitHeight: 24

    TextMetrics {
        id: nameMetrics
        font: Theme.fonts.subheadline
        text: presenter.name
    }

    GlassSurface {
        anchors.fill: parent
        interactive: true
        fallbackOpacity: area.containsMouse ? 0.12 : 0.07
    }

    Row {
        x: 10
        width: capsule.width - 20
        height: parent.height
        spacing: Theme.spacing.small
        Symbol {
            id: speaker
            objectName: "outputSymbol"
            anchors.verticalCenter: parent.verticalCenter
            name: presenter.symbol
            color: capsule.look.secondary
            size: 13
        }
        Label {
            objectName: "outputName"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - speaker.width - chevron.width - (dot.visible ? dot.width + 6 : 0) - 12
            text: presenter.name
            font: Theme.fonts.subheadline
            elide: Text.ElideMiddle
            maximumLineCount: 1
            Accessible.ignored: true
        }
        Rectangle {
            id: dot
            objectName: "ownSettingsDot"
            anchors.verticalCenter: parent.verticalCenter
            visible: presenter.hasOwnSettings
            width: 5
            height: 5
            radius: 2.5
            color: capsule.look.pink
            HoverHandler { id: dotHover }
            HelpTip {
                text: presenter.ownSettingsHelp
                hovered: dotHover.hovered
            }
        }
        Symbol {
            id: chevron
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            color: capsule.look.secondary
            size: 9
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onPressed: presenter.popupBelow(capsule)
    }
    HelpTip {
        text: presenter.helpText
        hovered: area.containsMouse && !dotHover.hovered
    }
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: presenter.name
    Accessible.description: presenter.helpText
    Accessible.onPressAction: presenter.popupBelow(capsule)
}
