import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel

// The panel's mixer: the system output's strip, a divider, one strip per listed app and,
// at the end, the strip of the quiet app opened from the grid; the row scrolls sideways
// when it is wider than the layout. Under it, the quiet apps' grid. The layout sets its
// own width from the number of strips.
Column {
    id: layout

    property VolumeController controller
    property SoundModel sound
    property Look look: Look.inherited
    readonly property MixerLayoutPresenter presenter: presenter

    MixerLayoutPresenter {
        id: presenter
        sound: layout.sound
    }

    width: presenter.width
    spacing: Theme.spacing.xLarge

    Flickable {
        id: scroller
        objectName: "stripRow"
        width: layout.width
        height: row.height
        contentWidth: row.width
        contentHeight: row.height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        MotionAnimation {
            id: scrolling
            target: scroller
            property: "contentX"
            motion: Theme.motion.mixer
        }
        function showQuietStrip() {
            if (!quietStrip.item) return
            // The row places a new strip when it next polishes; place it now to measure.
            strips.forceLayout()
            row.forceLayout()
            scrolling.stop()
            scrolling.to = presenter.scrollOffset(quietStrip.x + quietStrip.width, scroller.width,
                                                  scroller.contentWidth)
            scrolling.start()
        }
        Connections {
            target: presenter
            // After the row has laid the new strip out.
            function onScrollToQuietStrip() { Qt.callLater(scroller.showQuietStrip) }
        }

        Row {
            id: row
            spacing: presenter.stripSpacing

            MasterStrip {
                objectName: "masterStrip"
                sound: layout.sound
            }
            StripDivider {
                height: row.height
            }
            ListView {
                id: strips
                objectName: "appStrips"
                visible: count > 0
                orientation: ListView.Horizontal
                interactive: false
                width: contentWidth
                height: contentHeight
                spacing: presenter.stripSpacing
                model: presenter.appCards
                delegate: AppStrip {
                    required property AppItem item
                    app: item
                    controller: layout.controller
                    sound: layout.sound
                }
                add: Transition {
                    ParallelAnimation {
                        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.motion.mixer.duration }
                        MotionAnimation {
                            property: "x"; from: -presenter.stripWidth
                            motion: Theme.motion.mixer
                        }
                    }
                }
                remove: Transition {
                    NumberAnimation { property: "opacity"; to: 0; duration: Theme.motion.mixer.duration }
                }
                displaced: Transition {
                    MotionAnimation {
                        property: "x"
                        motion: Theme.motion.mixer
                    }
                }
                move: displaced
            }
            StripDivider {
                objectName: "quietDivider"
                visible: presenter.showsQuietDivider
                height: row.height
            }
            Loader {
                id: quietStrip
                objectName: "quietStrip"
                active: presenter.hasQuietStrip
                visible: active
                sourceComponent: AppStrip {
                    app: layout.presenter.openedQuietApp
                    controller: layout.controller
                    sound: layout.sound
                    isQuiet: true
                    opacity: 0
                    Component.onCompleted: opacity = 1
                    Behavior on opacity { NumberAnimation { duration: Theme.motion.mixer.duration } }
                }
            }
        }
    }

    QuietApps {
        objectName: "quietApps"
        visible: presenter.quietCount > 0
        width: layout.width
        presenter: layout.presenter
        controller: layout.controller
        sound: layout.sound
        showsOpened: false
    }
}
