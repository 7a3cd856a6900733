import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// A pop-up picker or pull-down menu: its title (or a symbol) with a small chevron; a click
// opens the native menu of the given entries under it and reports the chosen entry.
Item {
    id: button

    property string text
    property string symbol
    property var entries: []
    // Borderless (a plain label in `tint`), as pull-down menus of a row are drawn.
    property bool plain: false
    property bool showsChevron: true
    property color tint: look.primary
    property string label: text
    property Look look: Look.inherited
    readonly property bool hovered: area.containsMouse

    // Before the menu opens: the last moment to bring the entries up to date.
    signal aboutToOpen()
    // The index and the entry as they were when the menu opened.
    signal chosen(int index, var entry)

    implicitWidth: content.implicitWidth + (plain ? 0 : 20)
    implicitHeight: Theme.size.control
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.5

    function open() {
        aboutToOpen()
        menu.entries = button.entries
        menu.popup(button)
    }

    SettingsMenu {
        id: menu
        onTriggered: index => button.chosen(index, menu.entries[index])
    }
    Rectangle {
        visible: !button.plain
        anchors.fill: parent
        radius: Theme.radius.control
        color: Toolkit.withOpacity(button.look.primary, area.pressed ? 0.16 : area.containsMouse ? 0.11 : 0.08)
        border.width: 1
        border.color: button.activeFocus ? Toolkit.withOpacity(button.look.accentTint, 0.6)
                                         : Toolkit.withOpacity(button.look.primary, 0.08)
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 5
        Symbol {
            visible: button.symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            size: 13
            color: button.tint
        }
        Label {
            visible: button.text.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            font: Theme.fonts.callout
            color: button.tint
            Accessible.ignored: true
        }
        Symbol {
            visible: button.showsChevron
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.down"
            size: 9
            color: button.plain ? button.tint : button.look.secondary
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (button.enabled) button.open()
    }
    Keys.onSpacePressed: if (enabled) open()

    Accessible.role: Accessible.ButtonMenu
    Accessible.name: label
    // A picker's label names it; what it shows is the choice.
    Accessible.description: label !== text ? text : ""
    Accessible.onPressAction: if (enabled) open()
}
