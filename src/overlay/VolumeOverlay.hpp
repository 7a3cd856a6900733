#pragma once
// VolumeOverlay: the small overlay that shows for a moment under the tray icon when a level
// changes without the panel (a shortcut, the icon's wheel or middle click, the trackpad
// edge), when a preset switches, or when a change needs the permission to record system
// audio. It owns the overlay's window and its timing; VolumeOverlayView.qml draws the content.
//
// show() replaces the content at once, places the window under the anchor (the icon's
// frame), raises the opacity to 1 and restarts the hide timer, so repeated changes keep one
// overlay up and update it in place. Levels and presets let presses through; the
// permission notice takes them and leads to the permission (settingsRequested).
//
// TrayController makes one and keeps it for its own life; its tasks and actions hold
// it weakly. Times are on the scheduler's continuous clock. Main thread.

#include "features/Preset.hpp"
#include "overlay/OverlayContent.hpp"
#include "platform/Task.hpp"
#include "platform/windowing/DesignGeometry.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QQmlEngine;

namespace mufflin {

class Motion;
class OverlayWindow;

class VolumeOverlay final : public QObject {
    Q_OBJECT

public:
    // The level of an app or of the output.
    struct Content {
        QString title;
        qint32 iconPid = 0; // the app whose icon shows; 0 for the output's speaker
        float volume = 0;
        bool isMuted = false;
        bool operator==(const Content&) const = default;
    };
    struct PresetSwitch {
        Preset preset;
        int number = 1; // 1-based place in the preset list
        bool isOn = false;
        QString detail;
        bool operator==(const PresetSwitch&) const = default;
    };
    struct Permission {
        bool operator==(const Permission&) const = default;
    };
    using Kind = std::variant<Content, PresetSwitch, Permission>;

    static constexpr double height = 56;
    static constexpr double width = 240;
    static constexpr double permissionWidth = 290;
    // Between the icon's bottom and the overlay's top.
    static constexpr double gap = 6;
    static constexpr double cornerRadius = 14;

    explicit VolumeOverlay(QQmlEngine& engine, QObject* parent = nullptr);
    ~VolumeOverlay() override;

    void show(const Kind& kind, const platform::DesignRect& anchor, Seconds duration);
    void hide();
    // The permission notice's click: asks for what leads to the permission, then hides.
    void openAudioCaptureSettings();

    // What shows (or showed last); none before the first show.
    const std::optional<Kind>& kind() const { return kind_; }
    bool isShown() const;
    bool isHidePending() const { return hiding_.isRunning(); }
    OverlayWindow& window() const { return *window_; }

    // "Muted", else the level as a whole percentage, halves away from zero: "13%".
    static QString levelText(float volume, bool muted);
    static double widthFor(const Kind& kind);
    // The overlay's frame under the anchor on these screens (the one holding the anchor's
    // centre, else the main one): centred on the anchor, 12 points inside the visible area,
    // its top 6 points under the icon. A zero anchor hangs from the tray corner.
    static platform::DesignRect frameFor(double w, const platform::DesignRect& anchor,
                                         const std::vector<platform::ScreenArea>& screens,
                                         std::optional<std::size_t> mainScreen);
    // What the view shows for a kind.
    static OverlayContent::Fields contentFor(const Kind& kind);

signals:
    // The permission notice was clicked: the owner leads to the permission.
    void settingsRequested();

private:
    static Task hideLater(QPointer<VolumeOverlay> self, Seconds duration);

    OverlayContent content_;
    std::unique_ptr<OverlayWindow> window_;
    Motion* fadeIn_ = nullptr;
    Motion* fadeOut_ = nullptr;
    std::optional<Kind> kind_;
    Task hiding_;
};

} // namespace mufflin
