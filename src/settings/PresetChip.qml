import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// A selectable capsule chip: its title on a capsule filled with the accent when selected
// (a soft fill can be lighter than the wash of the others), else a faint wash that
// brightens under the pointer.
Item {
    id: chip

    property string title
    property bool isSelected: false
    property Look look: Look.inherited
    readonly property bool hovered: hover.hovered

    signal select()

    implicitWidth: Math.ceil(caption.implicitWidth) + 20
    implicitHeight: 24

    GlassSurface {
        anchors.fill: parent
        radius: height / 2
        tint: chip.isSelected ? chip.look.accentTint : "transparent"
        fallbackOpacity: SettingsToolkit.chipFallbackOpacity(chip.hovered)
        interactive: true
    }
    Label {
        id: caption
        anchors.centerIn: parent
        text: chip.title
        font: Theme.fonts.subheadline
        color: chip.isSelected ? Toolkit.labelColorOn(chip.look.accentTint) : chip.look.secondary
        Accessible.ignored: true
    }

    HoverHandler {
        id: hover
    }
    MouseArea {
        anchors.fill: parent
        onClicked: chip.select()
    }

    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: isSelected
    Accessible.onPressAction: select()
}
