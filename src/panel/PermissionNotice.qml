import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// Shown while the permission to record the apps' sound is missing: what to allow, and a
// button that looks at the permission again.
NoticeBox {
    id: notice

    property PanelNoticesPresenter presenter

    visible: presenter && presenter.showsPermission

    Item {
        width: parent.width
        height: Math.max(text.implicitHeight, button.implicitHeight)
        Symbol {
            id: symbol
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            name: "waveform.slash"
            color: notice.look.warning
            size: 16
        }
        Label {
            id: text
            objectName: "permissionText"
            anchors.left: symbol.right
            anchors.leftMargin: Theme.spacing.medium
            anchors.right: button.left
            anchors.rightMargin: Theme.spacing.medium
            anchors.verticalCenter: parent.verticalCenter
            text: notice.presenter ? notice.presenter.permissionText : ""
            font: Theme.fonts.subheadline
            wrapMode: Text.Wrap
            elide: Text.ElideNone
        }
        SmallButton {
            id: button
            objectName: "checkPermission"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: notice.presenter ? notice.presenter.permissionButton : ""
            onClicked: notice.presenter.checkPermission()
        }
    }
}
