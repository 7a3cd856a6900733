import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The Apps page: every known app, ordinary apps first and background ones apart, each row
// opening in place; one row open at a time.
Column {
    id: page

    required property SettingsPresenter presenter
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth

    AppsPagePresenter {
        id: appsModel
        presenter: page.presenter
    }

    PageHeader {
        page: "apps"
    }

    Item {
        objectName: "noApps"
        visible: appsModel.apps.length === 0 && appsModel.backgroundApps.length === 0
        width: page.width
        height: visible ? 80 : 0
        Label {
            anchors.centerIn: parent
            text: "Apps show up here once they play sound."
            color: page.look.secondary
        }
    }

    Repeater {
        model: [{ title: "Apps", rows: appsModel.apps, name: "appsGroup" },
                { title: "System and background", rows: appsModel.backgroundApps, name: "backgroundGroup" }]
        SettingsGroup {
            required property var modelData
            objectName: modelData.name
            visible: modelData.rows.length > 0
            title: modelData.title
            Repeater {
                model: modelData.rows
                Column {
                    required property var modelData
                    required property int index
                    width: parent.width
                    RowDivider { visible: index > 0 }
                    KnownAppRow {
                        objectName: "app-" + modelData.id
                        info: modelData
                        apps: appsModel
                    }
                }
            }
        }
    }

    Column {
        x: 4
        width: page.width - 8
        spacing: Theme.spacing.small
        Note {
            symbol: "hifispeaker.2"
            text: "Open an app to play it on an output of its own, such as music on the speakers while a call stays in your headphones."
        }
        Note {
            symbol: "bell.badge"
            text: "An app moves up in the panel once it has played for a second, so one-off alerts don't flash up."
        }
    }
}
