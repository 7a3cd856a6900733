import QtQuick
import Mufflin.Toolkit

// A checkbox with its label. It draws the state it is given and reports a click through
// toggled(); its owner keeps the state. Space flips it when it has the keyboard.
Item {
    id: box

    property bool checked: false
    property string text
    property Look look: Look.inherited

    signal toggled(bool on)

    implicitWidth: 14 + 6 + caption.implicitWidth
    implicitHeight: Math.max(16, caption.implicitHeight)
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.5

    function flip() {
        if (enabled) toggled(!checked)
    }

    Rectangle {
        id: square
        anchors.verticalCenter: parent.verticalCenter
        width: 14
        height: 14
        radius: 3.5
        color: box.checked ? box.look.accentTint : Toolkit.withOpacity(box.look.primary, 0.06)
        border.width: box.checked ? 0 : 1
        border.color: Toolkit.withOpacity(box.look.primary, 0.3)
        // The tick: a short and a long stroke.
        Item {
            anchors.fill: parent
            visible: box.checked
            Rectangle {
                x: 3.2
                y: 7.4
                width: 4
                height: 1.8
                radius: 0.9
                rotation: 45
                transformOrigin: Item.Left
                color: Toolkit.labelColorOn(box.look.accentTint)
            }
            Rectangle {
                x: 5.3
                y: 10
                width: 7.6
                height: 1.8
                radius: 0.9
                rotation: -50
                transformOrigin: Item.Left
                color: Toolkit.labelColorOn(box.look.accentTint)
            }
        }
    }
    Rectangle {
        visible: box.activeFocus
        anchors.fill: square
        anchors.margins: -3
        radius: Theme.radius.control
        color: "transparent"
        border.width: 2
        border.color: Toolkit.withOpacity(box.look.accentTint, 0.5)
    }
    Label {
        id: caption
        anchors.verticalCenter: parent.verticalCenter
        x: 20
        text: box.text
        Accessible.ignored: true
    }
    MouseArea {
        anchors.fill: parent
        onClicked: box.flip()
    }
    Keys.onSpacePressed: flip()

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: flip()
    Accessible.onPressAction: flip()
}
