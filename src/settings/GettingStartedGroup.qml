import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The getting-started list at the top of the Help page, or its two-row summary when hidden
// or when every step is done. The list's state is the getting-started presenter's.
Column {
    id: group

    // GettingStarted: steps, countText, showsSummary, summaryCaption, tipsCaption,
    // canShowTipsAgain, act(), setHidden(), showTipsAgain(), appeared().
    property QtObject model: null
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth
    spacing: Theme.spacing.medium

    Component.onCompleted: if (model) model.appeared()

    component TipsRow: SettingsRow {
        id: tips
        property QtObject model: null
        symbol: "lightbulb.max"
        title: "Tips in the panel"
        caption: tips.model ? tips.model.tipsCaption : ""
        SettingsButton {
            objectName: "showTipsAgain"
            anchors.verticalCenter: parent.verticalCenter
            text: "Show Again"
            enabled: tips.model !== null && tips.model.canShowTipsAgain
            onClicked: tips.model.showTipsAgain()
        }
    }

    // The full list.
    Column {
        objectName: "checklist"
        visible: group.model !== null && !group.model.showsSummary
        width: parent.width
        spacing: Theme.spacing.medium

        Item {
            x: 4
            width: parent.width - 8
            height: Math.max(heading.implicitHeight, hide.implicitHeight)
            Label {
                id: heading
                anchors.verticalCenter: parent.verticalCenter
                text: "Get Started"
                font: Theme.fonts.font(11, Font.Medium)
                color: group.look.secondary
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.spacing.small
                Label {
                    objectName: "doneCount"
                    anchors.verticalCenter: parent.verticalCenter
                    text: group.model ? group.model.countText : ""
                    font: Theme.fonts.subheadline
                    color: group.look.secondary
                }
                QuietTextButton {
                    padding: Theme.spacing.xSmall
                    implicitHeight: Theme.size.control
                    id: hide
                    objectName: "hide"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Hide"
                    onClicked: group.model.setHidden(true, false)
                }
            }
        }
        SettingsGroup {
            Repeater {
                model: 5
                Column {
                    required property int index
                    width: parent.width
                    readonly property var step: group.model ? group.model.steps[index] : ({})
                    ChecklistRow {
                        objectName: "step-" + index
                        isDone: parent.step.isDone === true
                        title: parent.step.title || ""
                        caption: parent.step.caption || ""
                        button: parent.step.button || ""
                        onAct: group.model.act(index)
                    }
                    RowDivider {
                    }
                }
            }
            TipsRow {
                model: group.model
            }
        }
    }

    // The summary.
    SettingsGroup {
        objectName: "summary"
        visible: group.model !== null && group.model.showsSummary
        SettingsRow {
            symbol: "checklist"
            title: "Getting started"
            caption: group.model ? group.model.summaryCaption : ""
            SettingsButton {
                objectName: "show"
                anchors.verticalCenter: parent.verticalCenter
                text: "Show"
                onClicked: group.model.setHidden(false, true)
            }
        }
        RowDivider {
        }
        TipsRow {
            model: group.model
        }
    }
}
