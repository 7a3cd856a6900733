// The input routes: what the icon's wheel and middle click, the global shortcuts, the
// trackpad's edge and the preset switches change, and which overlay each shows.
#include "app/TrayController.hpp"

#include "app/PanelWindow.hpp"
#include "app/TrackpadEdgeMonitor.hpp"
#include "audio/AudioPermission.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "features/PresetController.hpp"
#include "model/VolumeController.hpp"
#include "overlay/VolumeOverlay.hpp"
#include "panel/ScrollWheelReader.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/system/ProcessTable.hpp"

#include <QCoreApplication>

#include <cmath>

namespace mufflin {

// The result says whether the event was taken, not whether a level changed: the handlers return
// true even when there was nothing they could change. It is false when the icon isn't shown or the
// preference for that gesture is off.
bool TrayController::handleIconEvent(const IconEvent& event) {
    // The tray hands over only what happened on the icon itself, and only while it shows.
    if (!tray_->isShown()) {
        // The note is logged at most once per ignoredEventLogInterval, as one scroll can bring
        // many events.
        if (!lastIgnoredIconEvent_ || now() - *lastIgnoredIconEvent_ >= ignoredEventLogInterval) {
            logger_.debug(
                QStringLiteral("Ignoring a scroll or click where the icon would be: it isn't showing"));
            lastIgnoredIconEvent_ = now();
        }
        return false;
    }
    return event.kind == IconEvent::Kind::scroll ? handleIconScroll(event) : handleIconMiddleClick(event);
}

// Turns a wheel event into one volume step: on the front app with Alt held, on the default output
// otherwise. Past the first check it returns true, so a scroll that finds no app, no permission or
// no settable output still counts as taken.
bool TrayController::handleIconScroll(const IconEvent& event) {
    if (event.kind != IconEvent::Kind::scroll || !Preferences(store_).scrollsOnIcon()) return false;
    // Momentum events are taken but dropped, so the volume stops with the fingers instead of
    // coasting on.
    if (event.momentum) return true;
    // A tray reports wheel notches as eighths of a degree, 120 to the notch.
    WheelStep step;
    (event.orientation == Qt::Vertical ? step.dy : step.dx) = event.delta / 120.0;
    if (event.modifiers.testFlag(Qt::AltModifier)) {
        const auto app = frontApp();
        if (!app || permissionMissing()) return true;
        const float next = ScrollWheelReader::steppedVolume(step, controller_.effectiveLevel(app->id).volume,
                                                            Preferences(store_).scrollSpeed());
        // The level is set before the overlay is shown, because showAppLevel reads it back from
        // the controller.
        controller_.setVolume(app->id, next);
        showAppLevel(*app);
        return true;
    }
    OutputDeviceMonitor& devices = controller_.devices();
    if (!devices.canSetVolume()) return true;
    const float next =
        ScrollWheelReader::steppedVolume(step, devices.outputVolume(), Preferences(store_).scrollSpeed());
    devices.setVolume(devices.defaultDeviceID(), true, next);
    // The overlay gets the level just asked for, not one read back from the device. It shows as
    // muted only when the output is muted and the level is 0; any higher level shows as sounding.
    showOutputLevel(next, devices.isOutputMuted() && next == 0);
    return true;
}

// Mutes along the same two routes as the wheel: the front app with Alt, the default output
// without. The result follows the same rule as in handleIconScroll.
bool TrayController::handleIconMiddleClick(const IconEvent& event) {
    if (event.kind != IconEvent::Kind::middleClick || !Preferences(store_).middleClickMutes()) return false;
    if (event.modifiers.testFlag(Qt::AltModifier)) {
        const auto app = frontApp();
        if (!app || permissionMissing()) return true;
        controller_.toggleMute(app->id);
        showAppLevel(*app);
        return true;
    }
    OutputDeviceMonitor& devices = controller_.devices();
    if (!devices.canMute()) return true;
    // Read before the change, because both the held check and the overlay below depend on the
    // state the click found.
    const bool wasMuted = devices.isOutputMuted();
    devices.setMuted(!wasMuted, devices.defaultDeviceID());
    // An unmute that the device's own held mute takes back is found by the check.
    if (wasMuted) devices.startHeldCheck(devices.defaultDeviceID());
    showOutputLevel(devices.outputVolume(), !wasMuted);
    return true;
}

// A target is either a preset or an action. The preset is tried first and returns, so asAction()
// is dereferenced only for a target without one; a target with neither would break that.
void TrayController::handleHotKey(const HotKeys::Target& target) {
    if (const auto preset = target.asPreset()) {
        presets_.toggle(*preset);
        return;
    }
    switch (*target.asAction()) {
    // The shortcut toggles like an icon click, so it also closes a shown panel and obeys the guard
    // against reopening one that has just closed.
    case HotKeys::Action::openPanel:
        togglePanel();
        break;
    case HotKeys::Action::louder:
        stepFrontApp(hotKeyStep);
        break;
    case HotKeys::Action::quieter:
        stepFrontApp(-hotKeyStep);
        break;
    case HotKeys::Action::mute: {
        const auto app = frontApp();
        if (!app || permissionMissing()) return;
        controller_.toggleMute(app->id);
        showAppLevel(*app);
        break;
    }
    }
}

// Adds the step, then rounds to the nearest multiple of the step's size, so a level off the grid
// joins it: 0.43 with a step of -0.05 gives 0.38, which is 7.6 steps, rounds to 8 and lands on
// 0.40. The step must not be zero, since its size is the divisor.
float TrayController::steppedLevel(float level, float step) {
    const float size = std::abs(step);
    // Single precision, as levels are kept: 0.43 + 0.05 lands on 0.48, which rounds to 0.5.
    const float next = size * std::round((level + step) / size);
    // Rounding can leave the range: 0.98 + 0.05 rounds to 1.05 and is held at 1.
    return std::clamp(next, 0.0f, 1.0f);
}

// Compares which of the edgeSlideDetents equal bands each level falls in. With 10 bands, 0.38 to
// 0.42 goes from band 3 to band 4 and counts, while 0.42 to 0.48 stays in band 4.
bool TrayController::crossesEdgeDetent(float from, float to) {
    return std::floor(to * edgeSlideDetents) != std::floor(from * edgeSlideDetents);
}

void TrayController::stepFrontApp(float step) {
    const auto app = frontApp();
    if (!app || permissionMissing()) return;
    const float next = steppedLevel(controller_.effectiveLevel(app->id).volume, step);
    controller_.setVolume(app->id, next);
    showAppLevel(*app);
}

// Finds the app the shortcuts, Alt gestures and edge slide work on. There is none when nothing is
// in front, when this program itself is, or when the app in front has no usable id, so callers
// must check the result.
std::optional<TrayController::FrontApp> TrayController::frontApp() const {
    const auto front = sound_.services().applications.frontmostApplication();
    if (!front) return std::nullopt;
    const qint32 own = platform::ProcessTable::shared().ownPID();
    if (front->pid == (own > 0 ? own : qint32(QCoreApplication::applicationPid()))) return std::nullopt;
    // The id the controller has for the process comes first; the bundle identifier serves only
    // when it has none.
    if (const auto id = controller_.appIDForPID(front->pid)) return FrontApp{*front, *id};
    if (!front->bundleIdentifier.isEmpty()) return FrontApp{*front, front->bundleIdentifier};
    return std::nullopt;
}

// Asks for a fresh state and shows the notice itself, so callers just return on true. Only a state
// of missing blocks them: unknown and asking let the change go ahead.
bool TrayController::permissionMissing() {
    if (sound_.services().permission.refresh() != AudioPermission::State::missing) return false;
    showPermissionNotice();
    return true;
}

// Follows one slide from began to ended. edgeSlide_ holds its target and running level in between,
// and while it is empty the moves are ignored.
void TrayController::handleEdgeSlide(qint64 device, const EdgeSlide::Event& event) {
    using Kind = EdgeSlide::Event::Kind;
    switch (event.kind) {
    case Kind::landed:
        break;
    case Kind::began:
        edgeSlide_ = beginEdgeSlide();
        if (!edgeSlide_) {
            TrackpadEdgeMonitor::shared().rejectSlide(device);
            break;
        }
        logger_.notice(QStringLiteral("Edge slide began on %1")
                           .arg(edgeSlide_->first == EdgeSlideTarget::mac
                                    ? QStringLiteral("the System volume")
                                    : QStringLiteral("the app in front")));
        break;
    case Kind::moved: {
        if (!edgeSlide_) break;
        const float old = edgeSlide_->second;
        // Each move adds to the slide's own level, not to one read back. Clamping at every move
        // means overshoot isn't stored: 0.95 + 0.1 stops at 1, and a move of -0.1 then gives 0.9
        // at once.
        const float next = std::clamp(old + float(event.dy), 0.0f, 1.0f);
        edgeSlide_->second = next;
        // At either end of the range further moves change nothing, so they set no volume, show no
        // overlay and give no haptic.
        if (next == old) break;
        applyEdgeSlide(edgeSlide_->first, next);
        if (crossesEdgeDetent(old, next)) TrackpadEdgeMonitor::shared().haptic(device);
        break;
    }
    case Kind::ended:
        edgeSlide_.reset();
        break;
    }
}

// Chooses the target and the level the slide starts from; nothing means the slide must be
// rejected. A front app without permission ends it here and does not fall through to the output.
std::optional<std::pair<EdgeSlideTarget, float>> TrayController::beginEdgeSlide() {
    if (Preferences(store_).edgeSlideTarget() == EdgeSlideTarget::frontApp) {
        if (const auto app = frontApp()) {
            if (permissionMissing()) return std::nullopt;
            return std::pair(EdgeSlideTarget::frontApp, controller_.effectiveLevel(app->id).volume);
        }
    }
    // No app in front: the slide works on the output.
    if (!controller_.devices().canSetVolume()) return std::nullopt;
    return std::pair(EdgeSlideTarget::mac, controller_.devices().outputVolume());
}

void TrayController::applyEdgeSlide(EdgeSlideTarget target, float level) {
    if (target == EdgeSlideTarget::frontApp) {
        // Whichever app is in front now: the slide goes on with the same running level.
        const auto app = frontApp();
        // With no app in front this move sets nothing, yet handleEdgeSlide has already stored the
        // new level, so the next app to come forward takes it up from there.
        if (!app) return;
        controller_.setVolume(app->id, level);
        showAppLevel(*app);
        return;
    }
    OutputDeviceMonitor& devices = controller_.devices();
    devices.setVolume(devices.defaultDeviceID(), true, level);
    showOutputLevel(level, devices.isOutputMuted() && level == 0);
}

// An active preset is shown as switched on, with its reason. Without one, the previous preset is
// shown as switched off; with neither, nothing appears.
void TrayController::showPresetSwitch(const std::optional<Preset>& active,
                                      const std::optional<Preset>& previous,
                                      const std::optional<QString>& reason) {
    if (isPanelVisible()) return;
    if (active) {
        volumeOverlay_->show(VolumeOverlay::PresetSwitch{*active, presetNumber(active->id), true,
                                                         reason.value_or(QStringLiteral("Chosen by hand"))},
                             iconFrame(), presetOverlayDuration);
    } else if (previous) {
        volumeOverlay_->show(VolumeOverlay::PresetSwitch{*previous, presetNumber(previous->id), false,
                                                         QStringLiteral("Volumes are back to before")},
                             iconFrame(), presetOverlayDuration);
    }
}

// The number is the preset's place in the list, counted from 1; an id that isn't in the list also
// gives 1.
int TrayController::presetNumber(const QUuid& id) const {
    const QList<Preset>& presets = presets_.presets();
    for (qsizetype i = 0; i < presets.size(); ++i)
        if (presets[i].id == id) return int(i) + 1;
    return 1;
}

void TrayController::permissionNeeded() {
    // Limits the notices that come through here to one per permissionNoticeInterval.
    // permissionMissing calls showPermissionNotice directly, so a user's own gesture isn't held
    // back by this.
    if (lastPermissionNotice_ && now() - *lastPermissionNotice_ <= permissionNoticeInterval) return;
    showPermissionNotice();
}

void TrayController::showPermissionNotice() {
    if (isPanelVisible()) return;
    if (sound_.services().permission.state() != AudioPermission::State::missing) return;
    // Stamped only once the notice really shows, so one suppressed by the open panel doesn't start
    // the interval.
    lastPermissionNotice_ = now();
    volumeOverlay_->show(VolumeOverlay::Permission{}, iconFrame(), permissionOverlayDuration);
}

QString TrayController::outputTitle() const {
    const OutputDeviceMonitor& devices = controller_.devices();
    for (const OutputDevice& device : devices.devices())
        if (device.id == devices.defaultDeviceID()) return device.displayName();
    return QStringLiteral("System volume");
}

bool TrayController::isPanelVisible() const {
    return panel_->isShown();
}

// Reads volume and mute from the controller at the time of the call, so it must come after the
// change it reports. An app without a localized name is titled by its id.
void TrayController::showAppLevel(const FrontApp& app) {
    if (isPanelVisible()) return;
    const AppVolume level = controller_.effectiveLevel(app.id);
    const QString title = app.app.localizedName.isEmpty() ? app.id : app.app.localizedName;
    volumeOverlay_->show(VolumeOverlay::Content{title, app.app.pid, level.volume, level.isMuted}, iconFrame(),
                         levelOverlayDuration);
}

void TrayController::showOutputLevel(float volume, bool muted) {
    if (isPanelVisible()) return;
    // The output belongs to no process, so 0 stands in for the pid.
    volumeOverlay_->show(VolumeOverlay::Content{outputTitle(), 0, volume, muted}, iconFrame(),
                         levelOverlayDuration);
}

} // namespace mufflin
