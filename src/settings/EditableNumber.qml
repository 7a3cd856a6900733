import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The number of a value slider, shown in the unit the user thinks in; a click turns it
// into a field to type a value. What a typed text stores, and when an edit ends, is
// TypedNumber's; this view shows the two faces and passes the keys and focus on.
Item {
    id: root

    property real value: 0
    property real minimum: 0
    property real maximum: 1
    property real scale: 1
    property string unit
    property bool isSigned: false
    property int decimals: 0
    property Look look: Look.inherited
    readonly property bool editing: number.editing
    readonly property bool hovered: hover.hovered

    // The value a typed text stores; the owner writes it.
    signal edited(real value)

    function startEditing() { number.startEditing() }

    implicitWidth: (number.editing ? 52 : shown.implicitWidth) + 10
    implicitHeight: Math.ceil(shown.implicitHeight) + 4

    TypedNumber {
        id: number
        value: root.value
        minimum: root.minimum
        maximum: root.maximum
        scale: root.scale
        unit: root.unit
        isSigned: root.isSigned
        decimals: root.decimals
        onCommitted: stored => root.edited(stored)
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius.control
        color: Toolkit.withOpacity(root.look.primary, SettingsToolkit.numberFillOpacity(number.editing, root.hovered))
        border.width: number.editing ? 1 : 0
        border.color: root.look.accentColor
    }

    Label {
        id: shown
        visible: !number.editing
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 5
        text: number.shownText
        font: Theme.fonts.callout
        color: root.look.secondary
        Accessible.ignored: true
    }
    MouseArea {
        visible: !number.editing
        anchors.fill: parent
        onClicked: number.startEditing()
    }
    HelpTag {
        visible: hover.hovered && !number.editing
        text: "Click to type a value"
    }

    TextInput {
        id: field
        objectName: "numberField"
        visible: number.editing
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 5
        width: 52
        horizontalAlignment: TextInput.AlignRight
        font: Theme.fonts.callout
        color: root.look.primary
        selectionColor: Toolkit.withOpacity(root.look.accentTint, 0.35)
        selectedTextColor: root.look.primary
        selectByMouse: true
        clip: true
        text: number.text
        onTextEdited: number.text = text
        onAccepted: number.commit()
        onActiveFocusChanged: if (!activeFocus) number.commit()
        Keys.onEscapePressed: number.cancel()
        onVisibleChanged: if (visible) { forceActiveFocus(); selectAll() }
    }

    HoverHandler {
        id: hover
    }

    // Leaving the screen ends an edit without writing.
    Component.onDestruction: number.cancel()

    Accessible.role: number.editing ? Accessible.EditableText : Accessible.Button
    Accessible.name: number.shownText
    Accessible.onPressAction: number.startEditing()
}
