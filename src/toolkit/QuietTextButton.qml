import QtQuick
import Mufflin.Toolkit

// A quiet text button: its title in the secondary colour, in the primary colour while the
// pointer is over it or it is pressed; strong draws it semibold in the primary colour. The
// whole title is the button, with `padding` on either side of it.
Item {
    id: button

    property string text
    property bool strong: false
    property real padding: 0
    property string helpText
    property Look look: Look.inherited
    readonly property bool hovered: area.containsMouse

    signal clicked()

    implicitWidth: Math.ceil(caption.implicitWidth) + 2 * padding
    implicitHeight: Math.ceil(caption.implicitHeight)
    opacity: enabled ? 1 : 0.4

    Label {
        id: caption
        anchors.centerIn: parent
        text: button.text
        font: button.strong ? Theme.fonts.font(Theme.fonts.subheadline.pixelSize, Font.DemiBold) : Theme.fonts.subheadline
        color: button.strong || area.containsMouse || area.pressed ? button.look.primary : button.look.secondary
        maximumLineCount: 1
        Accessible.ignored: true
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: if (button.enabled) button.clicked()
    }
    HelpTip {
        text: button.helpText
        hovered: area.containsMouse
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()
}
