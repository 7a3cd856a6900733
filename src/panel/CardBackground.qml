import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The platter of the system, output and app cards, with the content padded 10 points; the
// card's height follows its content.
PanelPlatter {
    id: card

    default property alias body: padded.data
    readonly property real padding: Theme.spacing.large

    cornerRadius: 12
    washOpacity: 0.06
    implicitHeight: padded.implicitHeight + 2 * padding

    Column {
        id: padded
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: Theme.spacing.medium
    }
}
