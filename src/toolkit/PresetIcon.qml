import QtQuick
import Mufflin.Toolkit

// The small picture of a preset: its app's icon, a symbol or its number, lime while the
// preset is in force.
Item {
    id: root

    // A Preset (or anything with iconKind and iconValue).
    property var preset
    property int number: 1
    property bool isActive: false
    property real size: 20
    property bool dimsWhenOff: false
    property Look look: Look.inherited

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    PresetIconPresenter {
        id: presenter
        preset: root.preset
        number: root.number
        isActive: root.isActive
        size: root.size
        dimsWhenOff: root.dimsWhenOff
        look: root.look
    }

    AppIconImage {
        anchors.fill: parent
        visible: presenter.kind === PresetIconPresenter.App
        bundleID: presenter.bundleID
        size: root.size
        saturation: presenter.saturation
        opacity: presenter.iconOpacity
    }
    Symbol {
        anchors.centerIn: parent
        visible: presenter.symbolName !== ""
        name: presenter.symbolName
        color: presenter.color
        size: presenter.symbolSize
    }
    Label {
        anchors.centerIn: parent
        visible: presenter.numberText !== ""
        text: presenter.numberText
        color: presenter.color
        font: Theme.fonts.font(presenter.numberPixelSize, Font.DemiBold)
    }
}
