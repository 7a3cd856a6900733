import QtQuick
import QtQuick.Controls.Basic as Controls

// The scroll bar of a settings page or sheet: always shown while the content is taller
// than its view, gone at once when it fits. (Left to fade by itself, a bar lingers full
// height over a page that does not scroll.)
Controls.ScrollBar {
    required property Flickable view

    policy: view.contentHeight > view.height ? Controls.ScrollBar.AlwaysOn : Controls.ScrollBar.AlwaysOff
}
