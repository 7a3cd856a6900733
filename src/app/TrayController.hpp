#pragma once
// TrayController: the program's presence in the desktop's tray, made once by
// Application's start-up and kept for the life of the program. It owns the tray icon, the
// panel window with its root view, and the watch on clicks outside the program; every
// input that does not come from the panel's own views arrives here: the icon's click,
// middle click and wheel, and the settings window's preview. It shows, places, resizes,
// keeps open and closes the panel, draws the icon for the stored style with the permission
// badge, and follows the stored settings.
//
// It also owns the volume overlay (VolumeOverlay), the pointer bubble (PointerBubble) and the
// global shortcuts (HotKeys), drives the trackpad edge (TrackpadEdgeMonitor), and runs the
// input routes (TrayControllerRoutes.cpp): what the icon's wheel and middle click,
// the shortcuts, the edge slide and the preset switches change, and which overlay shows.
// The panel's real root view replaces the stand-in through the root-view factory.
//
// Times are on the scheduler's continuous clock; positions are in design coordinates
// (DesktopMap). Closures handed out hold the controller weakly. Main thread.

#include "app/EdgeSlide.hpp"
#include "model/HotKeys.hpp"
#include "model/Preferences.hpp"
#include "platform/Log.hpp"
#include "platform/Task.hpp"
#include "platform/hotkeys/HotKeyRegistrar.hpp"
#include "platform/system/Applications.hpp"
#include "platform/tray/TrayIcon.hpp"
#include "platform/windowing/DesignGeometry.hpp"
#include "platform/windowing/OutsideClickMonitor.hpp"
#include "toolkit/TrayIconImages.hpp"

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickItem;

namespace mufflin {

namespace platform {
class UserDefaults;
}

class FittingHostingView;
class PointerBubble;
class PanelWindow;
class PresetController;
class SoundModel;
class VolumeController;
class VolumeOverlay;
struct Preset;

class TrayController final : public QObject {
    Q_OBJECT

public:
    // What the controller needs of the desktop; tests hand in fakes.
    struct Desktop {
        std::unique_ptr<platform::TrayIcon> tray;
        std::unique_ptr<platform::OutsideClickMonitor> outsideClicks;
        // The shortcuts' registrar; none takes the session's (the desktop portal under
        // Wayland, else X11 key grabs).
        std::unique_ptr<platform::HotKeyRegistrar> hotKeys;
        // The session's tray (or none) and X11's click watch (or none).
        static Desktop forSession();
    };
    // Makes the panel's root view in the panel's engine, for the volume model and its
    // features, with the action that opens the settings window; null when it cannot.
    using RootViewFactory =
        std::function<QQuickItem*(QQmlEngine& engine, SoundModel& sound, std::function<void()> openSettings)>;
    // The stand-in root view (the program's name and the apps that play).
    static RootViewFactory placeholderRootView();

    // A wheel or a middle click on the icon.
    struct IconEvent {
        enum class Kind { scroll, middleClick };
        Kind kind = Kind::scroll;
        int delta = 0; // scroll: eighths of a degree, positive up or right
        Qt::Orientation orientation = Qt::Vertical;
        Qt::KeyboardModifiers modifiers;
        bool momentum = false; // scroll: inertia after the fingers left a trackpad
    };

    // The application in front, with its app id.
    struct FrontApp {
        platform::RunningApplication app;
        QString id;
    };

    // Route constants: the shortcuts' step, the overlay's durations, the least time between
    // the volume controller's own permission notices, the haptic detents of an edge slide.
    static constexpr float hotKeyStep = 0.05f;
    static constexpr Seconds levelOverlayDuration = 1.2;
    static constexpr Seconds presetOverlayDuration = 2.5;
    static constexpr Seconds permissionOverlayDuration = 6;
    static constexpr Seconds permissionNoticeInterval = 14400;
    static constexpr Seconds ignoredEventLogInterval = 1;
    static constexpr int edgeSlideDetents = 16;

    // How soon after a close an icon click is taken for the click that caused the close.
    static constexpr Seconds reopenGuard = 0.3;
    // The side of the square taken for the icon where only the point of a click is known.
    static constexpr double clickedIconSide = trayicon::iconPoints;
    // The scheduler's time, which tests drive.
    static Seconds now();

    // The model and the settings store are the application's and outlive the controller.
    TrayController(SoundModel& sound, platform::UserDefaults& store, std::function<void()> openSettings,
                   Desktop desktop, RootViewFactory rootView = placeholderRootView());
    ~TrayController() override;

    // The panel.
    void togglePanel();
    void showPanel();
    void closePanel(const QString& reason);
    void panelDidClose();
    void placePanel(bool animated);
    void setPanelFrame(bool animate, const platform::DesignRect& content);
    void applyBackground(PanelBackground style);
    // A press outside the program's windows, at a logical position.
    void handleOutsideClick(QPointF logicalPosition);
    void startPreview();
    void endPreview();
    // The panel preview's notice: true starts a preview, false ends it.
    void handlePreview(bool on);

    // The icon.
    void updateIcon();
    // The icon's own menu, for the trays that show one: "Open Mufflin" (first, for a tray
    // that shows the menu on a click), "Settings…" and "Quit Mufflin"; the last quits at once,
    // as the choice in a menu is deliberate enough.
    QList<platform::TrayIcon::MenuEntry> iconMenu();
    // A change of the stored settings, with the keys written.
    void applyDefaults(const QStringList& keys);
    // The icon's frame: the tray's own geometry when it tells it, else a square at the
    // point of the last click, else the zero rectangle.
    platform::DesignRect iconFrame() const;
    bool isIconVisible(const platform::ScreenArea& screen) const;
    // Whether a tray shows the icon, whether or not it says where.
    bool trayHoldsIcon() const;
    void introduceIcon();
    void updatePermissionBadge(bool missing);

    // The inputs of the icon other than its click; they reach the input routes.
    bool handleIconEvent(const IconEvent& event);
    bool handleIconScroll(const IconEvent& event);
    bool handleIconMiddleClick(const IconEvent& event);

    // The input routes.
    void handleHotKey(const HotKeys::Target& target);
    void stepFrontApp(float step);
    std::optional<FrontApp> frontApp() const;
    void handleEdgeSlide(qint64 device, const EdgeSlide::Event& event);
    std::optional<std::pair<EdgeSlideTarget, float>> beginEdgeSlide();
    void applyEdgeSlide(EdgeSlideTarget target, float level);
    void showPresetSwitch(const std::optional<Preset>& active, const std::optional<Preset>& previous,
                          const std::optional<QString>& reason);
    int presetNumber(const QUuid& id) const;
    void permissionNeeded();
    void showPermissionNotice();
    // The level one shortcut step away: the next multiple of |step| in its direction
    // (halves away from zero), within 0 ... 1.
    static float steppedLevel(float level, float step);
    // Whether a slide from one level to the next crosses one of the 16 detents.
    static bool crossesEdgeDetent(float from, float to);
    // The default output's name as the overlay titles it.
    QString outputTitle() const;
    // The running slide's target and level; none between slides.
    const std::optional<std::pair<EdgeSlideTarget, float>>& edgeSlide() const { return edgeSlide_; }
    PanelWindow& panel() const { return *panel_; }
    platform::TrayIcon& tray() const { return *tray_; }
    // The panel's root view in its host, made the first time the panel is about to show (or
    // when asked for): until then the program holds none of the panel's views.
    FittingHostingView& hostingView();
    VolumeOverlay& volumeOverlay() const { return *volumeOverlay_; }
    PointerBubble& pointer() const { return *pointer_; }
    HotKeys& hotKeys() const { return *hotKeys_; }
    bool isPreviewing() const { return isPreviewing_; }
    // When the panel last closed (the continuous clock), or none.
    std::optional<Seconds> lastClosed() const { return lastClosed_; }
    bool isWatchingOutsideClicks() const;
    const trayicon::IconState& shownIcon() const { return shownIcon_; }
    // How many times the icon's pictures were drawn.
    int iconRenderCount() const { return iconRenderCount_; }
    bool hasPermissionBadge() const { return permissionBadge_; }

private:
    void activated(std::optional<QPoint> nativePosition, const QString& activationToken);
    void applyKeepOpenRule();
    void watchPermission();
    void showPointer(std::optional<platform::DesignRect> iconFrame, const platform::ScreenArea& screen);
    // Follow "hotKeys" and the trackpad edge's settings.
    void applyHotKeys();
    void applyTrackpadEdge();
    // The permission check of the app routes: true, after the notice, when it is missing.
    bool permissionMissing();
    // Overlays; none while the panel shows.
    void showAppLevel(const FrontApp& app);
    void showOutputLevel(float volume, bool muted);
    bool isPanelVisible() const;

    SoundModel& sound_;
    VolumeController& controller_;
    PresetController& presets_;
    platform::UserDefaults& store_;
    std::function<void()> openSettings_;
    RootViewFactory rootView_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<PanelWindow> panel_;
    std::unique_ptr<VolumeOverlay> volumeOverlay_;
    std::unique_ptr<PointerBubble> pointer_;
    FittingHostingView* hostingView_ = nullptr;
    std::unique_ptr<HotKeys> hotKeys_;
    std::optional<std::pair<EdgeSlideTarget, float>> edgeSlide_;
    std::optional<Seconds> lastIgnoredIconEvent_;
    std::optional<Seconds> lastPermissionNotice_;
    std::unique_ptr<platform::TrayIcon> tray_;
    std::unique_ptr<platform::OutsideClickMonitor> outsideClicks_;
    std::optional<QPointF> lastClickPoint_; // logical
    QString clickActivationToken_;          // the click's, while the click is handled
    std::optional<Seconds> lastClosed_;
    bool isPreviewing_ = false;
    bool permissionBadge_ = false;
    trayicon::IconState shownIcon_;
    bool hasShownIcon_ = false;
    int iconRenderCount_ = 0;
    platform::Logger logger_{QStringLiteral("StatusItem")};
};

} // namespace mufflin
