import QtQuick
import Mufflin.Toolkit

// A segmented picker: equal segments side by side, the chosen one raised. It reports a
// choice through choose(); its owner keeps the value.
Item {
    id: picker

    // A PickerOption (value, label) per segment.
    property var options: []
    property string value
    property Look look: Look.inherited

    signal choose(string value)

    implicitHeight: 24

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Toolkit.withOpacity(picker.look.primary, 0.07)
    }
    Row {
        anchors.fill: parent
        anchors.margins: Theme.spacing.xxSmall
        Repeater {
            model: picker.options
            Item {
                required property var modelData
                readonly property bool chosen: modelData.value === picker.value
                objectName: "segment-" + modelData.value
                width: (picker.width - 4) / Math.max(1, picker.options.length)
                height: parent.height
                Rectangle {
                    anchors.fill: parent
                    radius: Theme.radius.control
                    visible: parent.chosen
                    color: picker.look.dark ? Qt.rgba(1, 1, 1, 0.16) : "white"
                    border.width: picker.look.dark ? 0 : 0.5
                    border.color: Qt.rgba(0, 0, 0, 0.12)
                }
                Label {
                    anchors.centerIn: parent
                    text: modelData.label
                    font: Theme.fonts.font(12, parent.chosen ? Font.Medium : Font.Normal)
                    Accessible.ignored: true
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: picker.choose(modelData.value)
                }
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checked: chosen
                Accessible.onPressAction: picker.choose(modelData.value)
            }
        }
    }
}
