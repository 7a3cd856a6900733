import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The strip under the Boost and EQ pages' headers: "Settings for" and the picker of the
// global settings or one remembered output, with who uses them below.
Column {
    id: bar

    required property SettingsPresenter presenter
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth
    spacing: Theme.spacing.small
    bottomPadding: 16

    SoundTargetBar {
        id: targets
        presenter: bar.presenter
    }

    Row {
        spacing: Theme.spacing.medium
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: "Settings for"
            color: bar.look.secondary
        }
        PopupButton {
            objectName: "targetPicker"
            anchors.verticalCenter: parent.verticalCenter
            text: targets.chosenTitle.length > 0 ? targets.chosenTitle : "Choose…"
            label: "Settings for"
            entries: targets.entries
            onChosen: (index, entry) => targets.choose(entry)
        }
    }
    Label {
        objectName: "targetCaption"
        visible: text.length > 0
        width: bar.width
        text: targets.caption
        font: Theme.fonts.subheadline
        color: bar.look.secondary
        elide: Text.ElideNone
        wrapMode: Text.Wrap
    }
}
