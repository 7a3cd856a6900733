import QtQuick
import QtQuick.Controls.Basic as Controls
import Mufflin.Toolkit
import Mufflin.Feedback

// The feedback sheet: the form (kind, message, e-mail, what goes with it, the send row) or,
// once sent, the thank-you view. Every decision is the form presenter's.
Rectangle {
    id: sheet

    // The form's presenter (FeedbackForm in C++, see its header).
    property FeedbackFormPresenter form: null
    property Look look: Look.inherited

    width: 560
    height: form && form.state === FeedbackFormPresenter.Sent ? sent.implicitHeight : formView.implicitHeight
    radius: 12
    color: look.windowBackground
    border.width: 1
    border.color: Toolkit.withOpacity(look.primary, 0.12)

    Behavior on height { MotionAnimation { motion: Theme.motion.sheet } }

    // Escape cancels and Return sends, wherever the focus is but in the message.
    Keys.onEscapePressed: if (form && form.state !== FeedbackFormPresenter.Sending) form.dismiss()
    // The sheet may outlive its form for a moment while it closes.
    Keys.onReturnPressed: if (form) form.confirm()
    Keys.onEnterPressed: if (form) form.confirm()

    Column {
        id: formView
        objectName: "formView"
        visible: sheet.form !== null && sheet.form.state !== FeedbackFormPresenter.Sent
        width: parent.width
        enabled: sheet.form !== null && sheet.form.state !== FeedbackFormPresenter.Sending

        Column {
            x: 24
            topPadding: 24
            bottomPadding: 16
            width: parent.width - 48
            spacing: Theme.spacing.xxSmall
            Label {
                text: "Send Feedback"
                font: Theme.fonts.font(17, Font.DemiBold)
                Accessible.role: Accessible.Heading
            }
            Label {
                width: parent.width
                text: "Your message goes straight to the Mufflin inbox. Every message is read."
                color: sheet.look.secondary
                elide: Text.ElideNone
                wrapMode: Text.Wrap
            }
        }

        Flickable {
            id: scroller
            objectName: "formScroller"
            width: parent.width
            height: 460
            contentWidth: width
            contentHeight: groups.height
            clip: true
            boundsBehavior: contentHeight > height ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
            Controls.ScrollBar.vertical: PageScrollBar {
                view: scroller
                Accessible.name: "Send Feedback"
            }

            Column {
                id: groups
                x: 24
                width: scroller.width - 48

                SettingsGroup {
                    title: "About"
                    Item {
                        width: parent.width
                        height: 40
                        SegmentedPicker {
                            objectName: "kindPicker"
                            x: 8
                            y: 8
                            width: parent.width - 16
                            options: sheet.form ? sheet.form.kinds : []
                            value: sheet.form ? sheet.form.kind : ""
                            onChoose: value => sheet.form.kind = value
                        }
                    }
                }

                SettingsGroup {
                    title: "Message"
                    Item {
                        width: parent.width
                        height: 136
                        Flickable {
                            id: editorScroller
                            x: 8
                            y: 8
                            width: parent.width - 16
                            height: 120
                            contentWidth: width
                            contentHeight: editor.implicitHeight
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            function ensureVisible(r) {
                                if (contentY >= r.y) contentY = r.y
                                else if (contentY + height <= r.y + r.height) contentY = r.y + r.height - height
                            }
                            PlainTextArea {
                                id: editor
                                objectName: "message"
                                width: editorScroller.width
                                onTextChanged: if (sheet.form) sheet.form.text = text
                                onCursorRectangleChanged: editorScroller.ensureVisible(cursorRectangle)
                                Accessible.name: "Message"
                            }
                        }
                        Label {
                            objectName: "placeholder"
                            visible: editor.text.length === 0
                            x: 8 + 5
                            y: 8
                            width: parent.width - 26
                            text: sheet.form ? sheet.form.placeholder : ""
                            color: sheet.look.tertiary
                            elide: Text.ElideNone
                            wrapMode: Text.Wrap
                        }
                        MouseArea {
                            anchors.fill: parent
                            acceptedButtons: Qt.LeftButton
                            propagateComposedEvents: true
                            onPressed: mouse => {
                                editor.forceActiveFocus()
                                mouse.accepted = false
                            }
                        }
                    }
                    Label {
                        objectName: "counter"
                        visible: text.length > 0
                        x: 12
                        width: parent.width - 24
                        bottomPadding: Theme.spacing.xLarge
                        horizontalAlignment: Text.AlignRight
                        text: sheet.form ? sheet.form.counterText : ""
                        font: Theme.fonts.subheadline
                        color: sheet.form && sheet.form.counterIsWarning ? sheet.look.warning : sheet.look.secondary
                    }
                }

                SettingsGroup {
                    SettingsRow {
                        title: "Your email"
                        caption: sheet.form ? sheet.form.emailCaption : ""
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 220
                            height: 24
                            radius: Theme.radius.control
                            color: Toolkit.withOpacity(sheet.look.primary, 0.04)
                            border.width: 1
                            border.color: emailField.activeFocus ? Toolkit.withOpacity(sheet.look.accentTint, 0.6)
                                                                 : Toolkit.withOpacity(sheet.look.primary, 0.16)
                            TextInput {
                                id: emailField
                                objectName: "email"
                                anchors.fill: parent
                                anchors.leftMargin: 7
                                anchors.rightMargin: 7
                                verticalAlignment: TextInput.AlignVCenter
                                clip: true
                                font: Theme.fonts.body
                                color: sheet.look.primary
                                selectByMouse: true
                                selectionColor: Toolkit.withOpacity(sheet.look.accentTint, 0.35)
                                onTextChanged: if (sheet.form) sheet.form.email = text
                                Accessible.name: "Email"
                            }
                            Label {
                                visible: emailField.text.length === 0
                                anchors.verticalCenter: parent.verticalCenter
                                x: 7
                                text: "you@example.com"
                                color: sheet.look.tertiary
                            }
                        }
                    }
                    RowDivider {
                    }
                    SettingsRow {
                        title: "Include system details"
                        caption: "Your Mufflin, system and computer model, to help find a problem"
                        SettingsSwitch {
                            objectName: "systemSwitch"
                            anchors.verticalCenter: parent.verticalCenter
                            checked: sheet.form !== null && sheet.form.includesSystem
                            label: "Include system details"
                            onToggled: on => sheet.form.includesSystem = on
                        }
                    }
                    TextPreview {
                        objectName: "systemPreview"
                        visible: sheet.form !== null && sheet.form.includesSystem
                        text: sheet.form ? sheet.form.systemDescription : ""
                    }
                    Column {
                        visible: sheet.form !== null && sheet.form.offersLog
                        width: parent.width
                        RowDivider {
                        }
                        SettingsRow {
                            title: "Include recent Mufflin log"
                            caption: "Mufflin's own messages from the last 5 minutes, with names, addresses and keys taken out"
                            SettingsSwitch {
                                objectName: "logSwitch"
                                anchors.verticalCenter: parent.verticalCenter
                                checked: sheet.form !== null && sheet.form.includesLog
                                label: "Include recent Mufflin log"
                                onToggled: on => sheet.form.includesLog = on
                            }
                        }
                        Item {
                            visible: sheet.form !== null && sheet.form.includesLog && sheet.form.isCollectingLog
                            width: parent.width
                            height: 14 + 12
                            Spinner {
                                anchors.horizontalCenter: parent.horizontalCenter
                            }
                        }
                        TextPreview {
                            objectName: "logPreview"
                            visible: sheet.form !== null && sheet.form.includesLog && !sheet.form.isCollectingLog
                            text: sheet.form ? sheet.form.logPreview : ""
                            scrolls: sheet.form !== null && sheet.form.logScrolls
                        }
                    }
                }
            }
        }

        Column {
            x: 24
            width: parent.width - 48
            topPadding: 24
            bottomPadding: 24
            spacing: Theme.spacing.xLarge

            Row {
                objectName: "failure"
                visible: sheet.form !== null && sheet.form.state === FeedbackFormPresenter.Failed
                width: parent.width
                spacing: Theme.spacing.small
                Symbol {
                    width: 14
                    height: 14
                    y: 1
                    name: "exclamationmark.triangle.fill"
                    color: sheet.look.warning
                }
                Label {
                    objectName: "failureText"
                    width: parent.width - 20
                    text: sheet.form ? sheet.form.failureText : ""
                    elide: Text.ElideNone
                    wrapMode: Text.Wrap
                }
            }

            Item {
                width: parent.width
                height: 28
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.spacing.small
                    Spinner {
                        visible: sheet.form !== null && sheet.form.state === FeedbackFormPresenter.Sending
                        anchors.verticalCenter: parent.verticalCenter
                        size: 12
                    }
                    Label {
                        objectName: "status"
                        anchors.verticalCenter: parent.verticalCenter
                        text: !sheet.form ? "" : sheet.form.state === FeedbackFormPresenter.Sending ? "Sending…" : sheet.form.waitText
                        color: sheet.look.secondary
                    }
                }
                Row {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.spacing.large
                    SettingsButton {
                        objectName: "openInMail"
                        visible: sheet.form !== null && sheet.form.state === FeedbackFormPresenter.Failed
                        anchors.verticalCenter: parent.verticalCenter
                        height: 26
                        text: "Open in Mail App Instead…"
                        onClicked: sheet.form.openInMail()
                    }
                    SettingsButton {
                        objectName: "cancel"
                        anchors.verticalCenter: parent.verticalCenter
                        height: 26
                        text: "Cancel"
                        onClicked: sheet.form.dismiss()
                    }
                    ProminentButton {
                        objectName: "send"
                        anchors.verticalCenter: parent.verticalCenter
                        height: 26
                        text: sheet.form ? sheet.form.sendTitle : "Send"
                        enabled: sheet.form !== null && sheet.form.canSend
                        onClicked: sheet.form.send()
                    }
                }
            }
        }
    }

    Column {
        id: sent
        objectName: "sentView"
        visible: sheet.form !== null && sheet.form.state === FeedbackFormPresenter.Sent
        width: parent.width
        topPadding: 48
        bottomPadding: 48
        spacing: Theme.spacing.xLarge

        Symbol {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            name: "checkmark.circle.fill"
            color: sheet.look.accentColor
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Message sent"
            font: Theme.fonts.font(17, Font.DemiBold)
        }
        Label {
            objectName: "sentText"
            x: 24
            width: parent.width - 48
            horizontalAlignment: Text.AlignHCenter
            text: sheet.form ? sheet.form.sentText : ""
            color: sheet.look.secondary
            elide: Text.ElideNone
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 8
        }
        ProminentButton {
            objectName: "done"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Done"
            onClicked: sheet.form.dismiss()
        }
    }
}
