import QtQuick
import QtQuick.Controls.Basic as Controls
import Mufflin.Toolkit
import Mufflin.Settings
import Mufflin.Feedback

// The settings window's content: the sidebar, a hairline and the page shown, which
// scrolls. The page comes from the presenter (stored under "settingsPage"); each page
// view is built anew when it is selected, so what it keeps for itself starts over.
Rectangle {
    id: root

    required property SettingsPresenter presenter
    // The shared login item (isEnabled, needsApproval, setEnabled, refresh, openLoginItems).
    property QtObject login: null
    // The Updates group's state (see UpdatesSection).
    property QtObject updates: null
    // The Help page's desk (the feedback form it opens) and the getting-started list.
    property QtObject help: null
    property QtObject gettingStarted: null
    // What the build says of itself.
    property var version
    property var build
    // The window draws in the application's look; everything in it inherits it.
    property Look look: Theme.look

    width: 900
    height: 680
    color: look.windowBackground

    Sidebar {
        id: sidebar
        objectName: "sidebar"
        width: 184
        height: parent.height
        page: root.presenter.page
        onSelect: page => root.presenter.select(page)
    }
    Rectangle {
        x: sidebar.width
        width: 1
        height: parent.height
        color: Toolkit.withOpacity(root.look.primary, 0.08)
    }

    Flickable {
        id: detail
        objectName: "detail"
        x: sidebar.width + 1
        width: parent.width - x
        height: parent.height
        contentWidth: width
        contentHeight: pageLoader.height + 24 + 28
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Controls.ScrollBar.vertical: PageScrollBar {
            objectName: "pageScrollBar"
            view: detail
            Accessible.name: SettingsToolkit.pageTitle(root.presenter.page)
        }

        Loader {
            id: pageLoader
            objectName: "page"
            x: 28
            y: 24
            width: detail.width - 56
            sourceComponent: {
                switch (root.presenter.page) {
                case "appearance": return appearancePage
                case "help": return helpPage
                case "apps": return appsPage
                case "controls": return controlsPage
                case "breaks": return breaksPage
                case "calls": return callsPage
                case "presets": return presetsPage
                case "boost": return boostPage
                case "eq": return eqPage
                case "outputs": return outputsPage
                case "advanced": return advancedPage
                case "about": return aboutPage
                default: return pendingPage
                }
            }
            // A new page starts at the top.
            onLoaded: detail.contentY = 0
        }
    }

    Component {
        id: appearancePage
        AppearancePage {
        }
    }
    Component {
        id: helpPage
        HelpPage {
            help: root.help
            gettingStarted: root.gettingStarted
        }
    }
    Component {
        id: appsPage
        AppsPageView {
            presenter: root.presenter
        }
    }
    Component {
        id: controlsPage
        ControlsPageView {
            presenter: root.presenter
        }
    }
    Component {
        id: breaksPage
        BreaksPageView {
            presenter: root.presenter
        }
    }
    Component {
        id: callsPage
        CallsPageView {
            presenter: root.presenter
        }
    }
    Component {
        id: presetsPage
        PresetsPageView {
            presenter: root.presenter
        }
    }
    Component {
        id: boostPage
        BoostPageView {
            presenter: root.presenter
        }
    }
    Component {
        id: eqPage
        EQPageView {
            presenter: root.presenter
        }
    }
    Component {
        id: outputsPage
        OutputsPageView {
            presenter: root.presenter
        }
    }
    Component {
        id: advancedPage
        AdvancedPage {
            presenter: root.presenter
            login: root.login
            updates: root.updates
        }
    }
    Component {
        id: aboutPage
        AboutPage {
            version: root.version
            build: root.build
        }
    }
    Component {
        id: pendingPage
        PageHeader {
            page: root.presenter.page
        }
    }

    // The feedback sheet, over the whole window while a form is open.
    Rectangle {
        objectName: "sheetScrim"
        visible: root.help !== null && root.help.form !== null
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, root.look.dark ? 0.45 : 0.25)
        // Nothing under the sheet takes clicks or the wheel.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onWheel: wheel => wheel.accepted = true
        }
        // Made for each form, so its switches start where the form stands.
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(12, (parent.height - height) / 2)
            active: root.help !== null && root.help.form !== null
            sourceComponent: FeedbackForm {
                objectName: "feedbackSheet"
                form: root.help ? root.help.form : null
                Component.onCompleted: forceActiveFocus()
            }
        }
    }
}
