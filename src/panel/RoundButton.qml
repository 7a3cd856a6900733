import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// A round action button: the face its presenter decides (symbol, tint, feature hue), the
// tip that names what a press does and the same words for assistive tools. clicked() is the
// press; the owner decides what it does.
Item {
    id: root

    property string symbol
    property int tint: RoundIconStyle.Off
    property string hue
    property real size: Theme.size.rowIcon
    // Each change plays one bounce of the symbol.
    property int bounce: 0
    property string helpText
    property string accessibleName
    property Look look: Look.inherited

    signal clicked()

    implicitWidth: size
    implicitHeight: size

    RoundIcon {
        anchors.fill: parent
        systemName: root.symbol
        tint: root.tint
        featureHue: root.hue
        size: root.size
        bounce: root.bounce
    }

    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: root.clicked()
    }
    HelpTip {
        text: root.helpText
        hovered: hover.hovered && root.enabled
    }

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: root.clicked()
}
