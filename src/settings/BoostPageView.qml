import QtQuick
import Mufflin.Toolkit
import Mufflin.Settings

// The Boost page: the target bar, "Louder for all apps" with its amount, two notes and the
// warning box.
Column {
    id: page

    required property SettingsPresenter presenter
    property Look look: Look.inherited

    width: parent ? parent.width : implicitWidth

    BoostPagePresenter {
        id: boost
        presenter: page.presenter
    }

    PageHeader {
        page: "boost"
    }
    SoundTargetBarView {
        presenter: page.presenter
    }

    SettingsGroup {
        SwitchRow {
            objectName: "boostSwitchRow"
            symbol: "bolt"
            title: "Louder for all apps"
            caption: "Everything plays louder than your computer allows"
            isOn: boost.isLouder
            onToggled: on => boost.setLouder(on)
            ValueSlider {
                objectName: "boostAmount"
                value: boost.amount
                minimum: 0.05
                maximum: 1.0
                step: 0.05
                scale: 100
                unit: "%"
                isSigned: true
                decimals: 0
                detail: boost.detail
                label: "Boost amount"
                onEdited: v => boost.setAmount(v)
            }
        }
    }

    Column {
        x: 4
        width: page.width - 8
        spacing: Theme.spacing.small
        bottomPadding: 20
        Note {
            symbol: "hand.tap"
            text: "To boost one app, use the bolt on its card or strip. It uses the same amount."
        }
        Note {
            symbol: "waveform.path.ecg"
            text: "A limiter catches peaks that would clip, so boosted audio squashes instead of crackling."
        }
    }

    BoxFrame {
        objectName: "boostWarning"
        filled: false
        verticalPadding: Theme.spacing.large
        Row {
            width: parent.width
            spacing: Theme.spacing.medium
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle.fill"
                size: Theme.size.rowSymbol
                color: page.look.warning
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 8 * 2 - 15 - learnMore.width - 8
                text: "Boost can strain speakers and hurt your hearing. Start low and turn your volume down first."
                font: Theme.fonts.subheadline
                color: page.look.secondary
                elide: Text.ElideNone
                wrapMode: Text.Wrap
            }
            Item { width: 8; height: 1 }
            Label {
                id: learnMore
                objectName: "learnMore"
                anchors.verticalCenter: parent.verticalCenter
                text: "Learn more"
                font: Theme.fonts.subheadline
                color: page.look.accentColor
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: boost.learnMore()
                }
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: boost.learnMore()
            }
        }
    }
}
