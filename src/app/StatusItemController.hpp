#pragma once
// StatusItemController: the program's presence in the desktop's tray, made once by
// AppDelegate's start-up and kept for the life of the program. It owns the tray icon, the
// panel window with its root view, and the watch on clicks outside the program; every
// input that does not come from the panel's own views arrives here: the icon's click,
// middle click and wheel, and the settings window's preview. It shows, places, resizes,
// keeps open and closes the panel, draws the icon for the stored style with the permission
// badge, and follows the stored settings.
//
// Later work adds to this object: the input routes behind the icon hooks, the volume
// overlay, the pointer bubble, the global shortcuts and the trackpad edge; the panel's real
// root view replaces the stand-in through the root-view factory.
//
// Times are on the scheduler's continuous clock; positions are in the design's coordinates
// (DesktopMap). Closures handed out hold the controller weakly. Main thread.

#include "app/MenuBarImages.hpp"
#include "model/Preferences.hpp"
#include "platform/Log.hpp"
#include "platform/Task.hpp"
#include "platform/tray/TrayIcon.hpp"
#include "platform/windowing/DesignGeometry.hpp"
#include "platform/windowing/OutsideClickMonitor.hpp"

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickItem;

namespace mufflin {

class FittingHostingView;
class StatusPanel;
class VolumeController;

class StatusItemController final : public QObject {
    Q_OBJECT

public:
    // What the controller needs of the desktop; tests hand in fakes.
    struct Desktop {
        std::unique_ptr<platform::TrayIcon> tray;
        std::unique_ptr<platform::OutsideClickMonitor> outsideClicks;
        // The session's tray (or none) and X11's click watch (or none).
        static Desktop forSession();
    };
    // Makes the panel's root view in the panel's engine, for the volume controller, with
    // the action that opens the settings window; null when it cannot.
    using RootViewFactory = std::function<QQuickItem*(QQmlEngine& engine, VolumeController& controller,
                                                      std::function<void()> openSettings)>;
    // The stand-in root view (the program's name and the apps that play).
    static RootViewFactory placeholderRootView();

    // A wheel or a middle click on the icon.
    struct IconEvent {
        enum class Kind { scroll, middleClick };
        Kind kind = Kind::scroll;
        int delta = 0; // scroll: eighths of a degree, positive up or right
        Qt::Orientation orientation = Qt::Vertical;
        Qt::KeyboardModifiers modifiers;
    };

    // How soon after a close an icon click is taken for the click that caused the close.
    static constexpr Seconds reopenGuard = 0.3;
    // The side of the square taken for the icon where only the point of a click is known.
    static constexpr double clickedIconSide = menubar::iconPoints;

    StatusItemController(VolumeController& controller, std::function<void()> openSettings, Desktop desktop,
                         RootViewFactory rootView = placeholderRootView());
    ~StatusItemController() override;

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
    // "MufflinPanelPreview": a true Boolean starts a preview; anything else ends it.
    void handlePreview(const QVariant& object);

    // The icon.
    void updateIcon();
    void applyDefaults();
    // The icon's frame: the tray's own geometry when it tells it, else a square at the
    // point of the last click, else the zero rectangle.
    platform::DesignRect iconFrame() const;
    bool isIconVisible(const platform::ScreenArea& screen) const;
    void introduceIcon();
    void updatePermissionBadge(bool missing);

    // The inputs of the icon other than its click; they reach the input routes.
    bool handleIconEvent(const IconEvent& event);
    bool handleIconScroll(const IconEvent& event);
    bool handleIconMiddleClick(const IconEvent& event);

    StatusPanel& panel() const { return *panel_; }
    platform::TrayIcon& tray() const { return *tray_; }
    FittingHostingView& hostingView() const { return *hostingView_; }
    bool isPreviewing() const { return isPreviewing_; }
    // When the panel last closed (the continuous clock), or none.
    std::optional<Seconds> lastClosed() const { return lastClosed_; }
    bool isWatchingOutsideClicks() const;
    const menubar::IconState& shownIcon() const { return shownIcon_; }
    // How many times the icon's pictures were drawn.
    int iconRenderCount() const { return iconRenderCount_; }
    bool hasPermissionBadge() const { return permissionBadge_; }

private:
    void activated(std::optional<QPoint> nativePosition);
    void applyKeepOpenRule();
    void watchPermission();
    void showPointer(std::optional<platform::DesignRect> iconFrame);

    VolumeController& controller_;
    std::function<void()> openSettings_;
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<StatusPanel> panel_;
    FittingHostingView* hostingView_ = nullptr;
    std::unique_ptr<platform::TrayIcon> tray_;
    std::unique_ptr<platform::OutsideClickMonitor> outsideClicks_;
    std::optional<QPointF> lastClickPoint_; // logical
    std::optional<Seconds> lastClosed_;
    bool isPreviewing_ = false;
    bool permissionBadge_ = false;
    menubar::IconState shownIcon_;
    bool hasShownIcon_ = false;
    int iconRenderCount_ = 0;
    platform::Logger logger_{QStringLiteral("StatusItem")};
};

} // namespace mufflin
