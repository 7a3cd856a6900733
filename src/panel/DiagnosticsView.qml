import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The optional list of the taps that run now: where each app plays, the tap's format and
// the latency it adds, and its health counters, read again once a second while it shows.
// A tap that has seen a gap or a frame mismatch has its counters in orange.
Column {
    id: view

    property VolumeController controller
    property Look look: Look.inherited
    readonly property DiagnosticsPresenter presenter: presenter

    DiagnosticsPresenter {
        id: presenter
        controller: view.controller
        active: view.visible && PanelVisibility.isOpen
    }

    spacing: Theme.spacing.small

    Label {
        objectName: "noTaps"
        visible: presenter.isEmpty
        width: view.width
        text: "No active taps. Move a slider to start one."
        font: Theme.fonts.caption
        color: view.look.secondary
        wrapMode: Text.Wrap
    }
    Repeater {
        model: presenter.rows
        delegate: Column {
            required property var item
            width: view.width
            spacing: 1
            Label {
                objectName: "tapRoute"
                width: parent.width
                text: item.route
                font: Theme.fonts.caption
                maximumLineCount: 1
            }
            Label {
                objectName: "tapFormat"
                width: parent.width
                text: item.format
                font: Theme.fonts.caption
                color: view.look.secondary
                maximumLineCount: 1
            }
            Label {
                objectName: "tapHealth"
                width: parent.width
                text: item.health
                font: Theme.fonts.caption
                color: item.warns ? view.look.orange : view.look.secondary
                maximumLineCount: 1
            }
        }
    }
}
