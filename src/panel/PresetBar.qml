import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The panel's row of presets: a button per preset, the name of the one in force, "Save"
// while the levels differ from it, and the presets menu. Absent while there is no preset.
Item {
    id: bar

    property SoundModel sound
    property Look look: Look.inherited
    readonly property PresetBarPresenter presenter: presenter

    signal openPresets()

    PresetBarPresenter {
        id: presenter
        sound: bar.sound
        onOpenPresets: bar.openPresets()
    }

    visible: presenter.hasPresets
    implicitHeight: visible ? 26 : 0

    Row {
        id: buttons
        height: parent.height
        spacing: Theme.spacing.xSmall
        Repeater {
            model: presenter.buttons
            delegate: PresetButton {
                required property var item
                required property string key
                // Not the parent: a button the row lets go of has none.
                anchors.verticalCenter: buttons.verticalCenter
                preset: item.preset
                number: item.number
                isActive: item.isActive
                helpText: item.helpText
                onClicked: presenter.press(key)
            }
        }
    }
    Label {
        objectName: "activePresetName"
        visible: presenter.activeName !== ""
        anchors.left: buttons.right
        anchors.leftMargin: 4 + 4
        anchors.right: save.visible ? save.left : menu.left
        anchors.rightMargin: Theme.spacing.medium
        anchors.verticalCenter: parent.verticalCenter
        text: Toolkit.shownName(presenter.activeName)
        font: Theme.fonts.subheadline
        color: bar.look.secondary
        maximumLineCount: 1
    }
    SmallButton {
        id: save
        objectName: "savePreset"
        visible: presenter.showsSave
        anchors.right: menu.left
        anchors.rightMargin: Theme.spacing.xSmall
        anchors.verticalCenter: parent.verticalCenter
        text: "Save"
        helpText: presenter.saveHelp
        onClicked: presenter.save()
    }
    Item {
        id: menu
        objectName: "presetsMenu"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        Symbol {
            anchors.centerIn: parent
            name: "ellipsis"
            color: menuArea.containsMouse ? bar.look.primary : bar.look.secondary
            size: 14
        }
        MouseArea {
            id: menuArea
            anchors.fill: parent
            hoverEnabled: true
            onPressed: presenter.popupMenuBelow(menu)
        }
        HelpTip {
            text: presenter.menuHelp
            hovered: menuArea.containsMouse
        }
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: presenter.menuHelp
        Accessible.onPressAction: presenter.popupMenuBelow(menu)
    }
}
