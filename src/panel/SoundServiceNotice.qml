import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// Shown while an app cannot be changed (its tap would not start): the whole app name in the
// text, which wraps, and "Try Again".
NoticeBox {
    id: notice

    property PanelNoticesPresenter presenter

    visible: presenter && presenter.stuckText !== ""

    Column {
        width: parent.width
        spacing: Theme.spacing.large
        Item {
            width: parent.width
            height: text.implicitHeight
            Symbol {
                id: symbol
                anchors.left: parent.left
                // On the first line of the text.
                y: Math.max(0, (text.font.pixelSize * 1.2 - height) / 2)
                name: "exclamationmark.triangle"
                color: notice.look.warning
                size: 14
            }
            Label {
                id: text
                objectName: "stuckText"
                anchors.left: symbol.right
                anchors.leftMargin: Theme.spacing.medium
                anchors.right: parent.right
                text: notice.presenter ? notice.presenter.stuckText : ""
                font: Theme.fonts.subheadline
                wrapMode: Text.Wrap
                elide: Text.ElideNone
            }
        }
        Item {
            width: parent.width
            height: retry.implicitHeight
            SmallButton {
                id: retry
                objectName: "tryAgain"
                anchors.right: parent.right
                text: "Try Again"
                onClicked: notice.presenter.retry()
            }
        }
    }
}
