import QtQuick
import Mufflin.Toolkit

// An accent in use: the system speaker and a volume track in that accent's colours,
// whatever accent is stored. For looking only: it takes no clicks.
Item {
    id: preview

    property string accent: "graphite"
    property string label
    // The window's look; the preview draws the same look in its own accent.
    property Look look: Look.inherited

    anchors.fill: parent
    Accessible.ignored: true

    Look {
        id: own
        dark: preview.look.dark
        marshmallow: preview.look.marshmallow
        accent: preview.accent
    }

    Row {
        // What the row holds draws in the preview's own accent.
        readonly property Look look: own
        anchors.centerIn: parent
        spacing: 6
        SystemVolumeIcon {
            anchors.verticalCenter: parent.verticalCenter
            volume: 0.6
            size: 16
        }
        VolumeTrack {
            objectName: "track"
            anchors.verticalCenter: parent.verticalCenter
            width: 52
            height: 12
            thickness: 12
            value: 0.62
            label: preview.label
            enabled: false
            // Ignoring the preview leaves what it holds to the reader; the tile names the accent.
            Accessible.ignored: true
        }
    }
}
