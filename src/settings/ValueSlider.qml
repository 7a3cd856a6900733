import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit
import Mufflin.Settings

// The settings window's one slider: a small slider over a stored number, snapped to
// `step`, with the number beside it in the unit the user thinks in (value × scale, then
// the unit), which can be clicked and typed over. An optional detail follows the number
// in a fainter colour. Reports each new value through edited(); the owner writes it.
Item {
    id: root

    property real value: 0
    property real minimum: 0
    property real maximum: 1
    property real step: 0.01
    property real scale: 1
    property string unit
    property bool isSigned: false
    property int decimals: 0
    property string detail
    property string label
    property Look look: Look.inherited

    signal edited(real value)

    width: parent ? parent.width : implicitWidth
    implicitWidth: 320
    implicitHeight: Theme.size.control

    RowLayout {
        anchors.fill: parent
        spacing: Theme.spacing.xLarge

        SmallSlider {
            objectName: "valueSliderTrack"
            Layout.fillWidth: true
            value: root.value
            minimum: root.minimum
            maximum: root.maximum
            step: root.step
            label: root.label
            onMoved: position => root.edited(SettingsToolkit.snapped(position, root.step))
        }
        Item {
            Layout.preferredWidth: root.detail.length > 0 ? 112 : 72
            Layout.fillHeight: true
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spacing.small
                EditableNumber {
                    objectName: "valueSliderNumber"
                    anchors.verticalCenter: parent.verticalCenter
                    value: root.value
                    minimum: root.minimum
                    maximum: root.maximum
                    scale: root.scale
                    unit: root.unit
                    isSigned: root.isSigned
                    decimals: root.decimals
                    onEdited: stored => root.edited(stored)
                }
                Label {
                    visible: root.detail.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.detail
                    font: Theme.fonts.callout
                    color: root.look.tertiary
                }
            }
        }
    }
}
