import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The Help & Feedback page: the getting-started list, the ways to write to the makers
// (each opens the feedback form for its kind) and the copy of the system details.
Column {
    id: page

    // The help desk: supportAddress, showForm(kind), closeForm(), copySystemDetails().
    property QtObject help: null
    property QtObject gettingStarted: null
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth

    // A form left open goes with the page.
    Component.onDestruction: if (help) help.closeForm()

    PageHeader {
        page: "help"
        subtitle: "Something wrong, or an idea? Every message is read."
    }

    GettingStartedGroup {
        objectName: "gettingStarted"
        model: page.gettingStarted
    }

    component ActionRow: SettingsRow {
        id: actionRow
        property string button
        signal act()
        SettingsButton {
            objectName: actionRow.objectName + "Button"
            anchors.verticalCenter: parent.verticalCenter
            text: actionRow.button
            onClicked: actionRow.act()
        }
    }

    SettingsGroup {
        objectName: "contactRows"
        ActionRow {
            objectName: "bug"
            symbol: "ladybug"
            title: "Report a bug"
            caption: "Your Mufflin and system versions go with it"
            button: "Report…"
            onAct: page.help.showForm("bug")
        }
        RowDivider {}
        ActionRow {
            objectName: "feature"
            symbol: "lightbulb"
            title: "Request a feature"
            button: "Suggest…"
            onAct: page.help.showForm("feature")
        }
        RowDivider {}
        ActionRow {
            objectName: "help"
            symbol: "lifepreserver"
            title: "Get help"
            caption: page.help ? "Or email " + page.help.supportAddress : ""
            button: "Contact…"
            onAct: page.help.showForm("help")
        }
    }

    SettingsGroup {
        objectName: "moreRows"
        ActionRow {
            objectName: "other"
            symbol: "envelope"
            title: "Send feedback"
            caption: "Anything else you'd like to say"
            button: "Write…"
            onAct: page.help.showForm("other")
        }
        RowDivider {}
        ActionRow {
            objectName: "copy"
            symbol: "doc.on.doc"
            title: "Copy system details"
            caption: "Your Mufflin, system and computer model, for pasting into a message"
            button: "Copy"
            onAct: page.help.copySystemDetails()
        }
    }
}
