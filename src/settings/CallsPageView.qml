import QtQuick
import QtQuick.Layouts
import Mufflin.Toolkit
import Mufflin.Settings

// The Calls page: call ducking and how far, the call turning the others down now, the apps
// ignored for calls with Add App, and notes. A call is an app using the microphone: there is
// no call service or screen-sharing agent of the system here to count apart.
Column {
    id: page

    required property SettingsPresenter presenter
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth

    CallsPagePresenter {
        id: calls
        presenter: page.presenter
    }

    PageHeader {
        page: "calls"
    }

    SettingsGroup {
        SwitchRow {
            objectName: "ducksRow"
            symbol: "phone"
            title: "Turn other apps down during calls"
            caption: "While an app uses the microphone, every other app plays at this share of its own volume"
            isOn: page.presenter.settings.ducksDuringCalls
            onToggled: on => page.presenter.settings.ducksDuringCalls = on
            SliderRow {
                title: "Turn others down to"
                ValueSlider {
                    objectName: "duckLevel"
                    value: page.presenter.settings.duckLevel
                    minimum: page.presenter.settings.minimum("duckLevel")
                    maximum: page.presenter.settings.maximum("duckLevel")
                    step: 0.05
                    scale: 100
                    unit: "%"
                    label: "Turn others down to"
                    onEdited: v => page.presenter.settings.duckLevel = v
                }
            }
        }
        RowDivider {
            visible: calls.status.length > 0
        }
        Item {
            objectName: "duckingStatus"
            visible: calls.status.length > 0
            width: parent.width
            height: visible ? 40 : 0
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.spacing.xLarge
                anchors.rightMargin: Theme.spacing.xLarge
                spacing: Theme.spacing.large
                Item {
                    Layout.preferredWidth: Theme.size.symbolColumn
                    Layout.preferredHeight: Theme.size.symbolColumn
                    Symbol {
                        anchors.centerIn: parent
                        name: "phone.fill"
                        size: 14
                        color: page.look.yellow
                    }
                }
                Label {
                    objectName: "duckingStatusText"
                    Layout.fillWidth: true
                    text: calls.status
                    elide: Text.ElideMiddle
                }
                QuietTextButton {
                    padding: Theme.spacing.xSmall
                    implicitHeight: Theme.size.control
                    objectName: "ignoreCallApp"
                    visible: calls.offersIgnore
                    text: "Ignore"
                    onClicked: calls.ignoreCallApp()
                }
            }
        }
    }

    SettingsGroup {
        objectName: "ignoredGroup"
        title: "Ignored"
        opacity: page.presenter.settings.ducksDuringCalls ? 1 : 0.5
        Repeater {
            model: calls.ignoredApps
            Column {
                required property var modelData
                required property int index
                width: parent.width
                RowDivider { visible: index > 0 }
                Item {
                    objectName: "ignored-" + modelData.id
                    width: parent.width
                    height: 40
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: Theme.spacing.xLarge
                        anchors.rightMargin: Theme.spacing.xLarge
                        spacing: Theme.spacing.large
                        KnownAppIcon {
                            app: modelData.app
                            size: Theme.size.rowIcon
                        }
                        Label {
                            Layout.fillWidth: true
                            text: Toolkit.shownName(modelData.name)
                        }
                        QuietTextButton {
                            padding: Theme.spacing.xSmall
                            implicitHeight: Theme.size.control
                            text: "Remove"
                            onClicked: calls.remove(modelData.id)
                        }
                    }
                }
            }
        }
        RowDivider {
            visible: calls.ignoredApps.length > 0
        }
        Item {
            width: parent.width
            height: 40
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.spacing.xLarge
                anchors.rightMargin: Theme.spacing.xLarge
                PopupButton {
                    objectName: "addApp"
                    symbol: "plus"
                    text: "Add App"
                    plain: true
                    showsChevron: false
                    tint: page.look.accentColor
                    onAboutToOpen: entries = calls.addMenuEntries()
                    onChosen: (index, entry) => calls.performAdd(entry)
                }
                Item { Layout.fillWidth: true }
                Label {
                    visible: calls.ignoredApps.length === 0
                    text: "Never turned down, and their microphone doesn't count as a call"
                    font: Theme.fonts.subheadline
                    color: page.look.secondary
                }
            }
        }
    }

    Column {
        x: 4
        width: page.width - 8
        spacing: Theme.spacing.small
        Note {
            symbol: "contextualmenu.and.cursorarrow"
            text: "Or right-click an app in the panel and choose Ignore During Calls."
        }
        Note {
            symbol: "mic"
            text: "Works with any app on a call: Zoom, Teams, Discord, or a call in your browser. The app on the call stays as it is."
        }
        Note {
            symbol: "arrow.up.right"
            text: "Apps fade back up a moment after the call ends."
        }
        Note {
            symbol: "exclamationmark.circle"
            text: "An ignored app is left alone both ways: it's never turned down, and its microphone never starts a call. Add a game to keep it loud during voice chat, or an app that keeps the microphone open so it stops turning the others down."
        }
    }
}
