import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The one-line status under an app's name: Muted, Playing (with a waveform) or Not
// playing, then "· Boosted" and "· <output>"; the output's name is cut short, so the line
// never wraps.
Item {
    id: root

    property bool isPlaying: false
    property bool isMuted: false
    property bool isBoosted: false
    // The app's own output; empty when it follows the default output.
    property string output
    // The waveform moves only while the panel shows.
    property bool animating: false
    property Look look: Look.inherited

    AppStatusPresenter {
        id: presenter
        isPlaying: root.isPlaying
        isMuted: root.isMuted
        isBoosted: root.isBoosted
        output: root.output
        animating: root.animating
        look: root.look
    }

    implicitHeight: state.implicitHeight
    implicitWidth: row.implicitWidth

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacing.xSmall

        Symbol {
            id: waveform
            anchors.verticalCenter: parent.verticalCenter
            visible: presenter.showsWaveform
            name: "waveform"
            color: presenter.waveformColor
            size: 12
            level: presenter.waveformLevel
        }
        Label {
            id: state
            text: presenter.stateText
            color: presenter.stateColor
            font: Theme.fonts.subheadline
        }
        Label {
            visible: text !== ""
            text: presenter.boostedText
            color: presenter.textColor
            font: Theme.fonts.subheadline
        }
        Label {
            objectName: "output"
            visible: text !== ""
            text: presenter.outputText
            color: presenter.textColor
            font: Theme.fonts.subheadline
            maximumLineCount: 1
            width: Math.max(0, Math.min(implicitWidth, root.width - x))
        }
    }
}
