// The panel's presentation: showing, placing, resizing, keeping open, previewing and
// closing it.
#include "app/TrayController.hpp"

#include "app/FittingHostingView.hpp"
#include "app/PanelWindow.hpp"
#include "model/SettingsSchema.hpp"
#include "model/VolumeController.hpp"
#include "overlay/PointerBubble.hpp"
#include "panel/PanelVisibility.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/tray/TrayIcon.hpp"
#include "platform/windowing/DesktopMap.hpp"
#include "platform/windowing/OutsideClickMonitor.hpp"

namespace mufflin {

using platform::DesignRect;
using platform::WindowLevel;

void TrayController::togglePanel() {
    if (panel_->isShown()) {
        closePanel(QStringLiteral("icon clicked"));
        return;
    }
    // The click that has just closed the panel (it took the panel's focus first) must not
    // open it again.
    if (lastClosed_ && now() - *lastClosed_ < reopenGuard) {
        logger_.notice(QStringLiteral("Ignoring icon click that just closed the panel"));
        return;
    }
    showPanel();
}

void TrayController::showPanel() {
    logger_.notice(QStringLiteral("Showing panel"));
    pointer_->hide();
    controller_.recheckPermission();
    placePanel(false);
    // A click's token lets the desktop hand the panel the keyboard.
    panel_->makeKeyAndOrderFront(clickActivationToken_);
    PanelVisibility::shared().setOpen(true);
    if (!outsideClicks_->isRunning()) outsideClicks_->start();
}

void TrayController::closePanel(const QString& reason) {
    logger_.notice(QStringLiteral("Closing panel: %1").arg(reason));
    if (!panel_->isShown()) return;
    panel_->orderOut();
    panelDidClose();
}

void TrayController::panelDidClose() {
    logger_.info(QStringLiteral("Panel closed"));
    lastClosed_ = now();
    PanelVisibility::shared().setOpen(false);
    if (outsideClicks_->isRunning()) outsideClicks_->stop();
}

bool TrayController::isWatchingOutsideClicks() const {
    return outsideClicks_->isRunning();
}

void TrayController::placePanel(bool animated) {
    const platform::DesktopMap desktop = platform::DesktopMap::current();
    const std::vector<platform::ScreenArea> screens = desktop.screens();
    const DesignRect icon = iconFrame();
    std::optional<std::size_t> iconScreen;
    if (const auto geometry = tray_->geometry()) {
        for (std::size_t i = 0; i < desktop.qtScreens().size(); ++i)
            if (desktop.qtScreens()[i].geometry.intersects(QRectF(*geometry))) iconScreen = i;
    }
    const auto screen = platform::placement::screenFor(icon, screens, iconScreen, desktop.primary());
    // With no screen at all the panel shows where it was.
    if (!screen) return;
    const DesignRect content = platform::placement::panelContent(
        icon, screens[*screen].frame, screens[*screen].visible, hostingView().fittingSize());
    setPanelFrame(animated && panel_->isShown(), content);
}

void TrayController::setPanelFrame(bool animate, const DesignRect& content) {
    const DesignRect frame = platform::placement::grown(content, PanelWindow::margins);
    // Size reports come often; a frame the window already has (to the pixel) costs nothing.
    if (panel_->isHeadingTo(frame)) return;
    if (animate)
        panel_->animateFrame(frame);
    else
        panel_->setFrame(frame);
}

void TrayController::applyBackground(PanelBackground style) {
    // Rebuilding the background neither moves nor resizes a panel that shows.
    const DesignRect before = panel_->targetFrame();
    panel_->setStyle(style);
    if (panel_->isShown()) panel_->setFrame(before);
}

void TrayController::handleOutsideClick(QPointF logicalPosition) {
    if (panel_->keepsOpen()) return;
    // A click on the icon is the icon's own: it toggles the panel.
    const DesignRect icon = iconFrame();
    if (!icon.isZero() && icon.contains(platform::DesktopMap::current().toDesign(logicalPosition))) return;
    closePanel(QStringLiteral("clicked outside"));
}

void TrayController::applyKeepOpenRule() {
    if (settings::current(settings::keepsPanelOpen, store_)) {
        panel_->setKeepsOpen(true);
        panel_->setLevel(WindowLevel::floating);
    } else {
        panel_->setKeepsOpen(isPreviewing_);
        panel_->setLevel(isPreviewing_ ? WindowLevel::floating : WindowLevel::popUpMenu);
    }
}

void TrayController::handlePreview(bool on) {
    if (on)
        startPreview();
    else
        endPreview();
}

void TrayController::startPreview() {
    isPreviewing_ = true;
    panel_->setKeepsOpen(true);
    panel_->setLevel(WindowLevel::floating);
    if (!panel_->isShown()) {
        placePanel(false);
        PanelVisibility::shared().setOpen(true);
    }
    panel_->makeKeyAndOrderFront();
}

void TrayController::endPreview() {
    if (!isPreviewing_) return;
    isPreviewing_ = false;
    const bool keeps = settings::current(settings::keepsPanelOpen, store_);
    panel_->setKeepsOpen(keeps);
    panel_->setLevel(keeps ? WindowLevel::floating : WindowLevel::popUpMenu);
    if (!keeps) closePanel(QStringLiteral("done choosing a background"));
}

} // namespace mufflin
