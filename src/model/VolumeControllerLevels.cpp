// VolumeController: the level in force and where a level change is written.
//
// A level lives in the active preset's live levels, in the current output's own app
// levels (when outputs keep their own), or in the saved levels; the placement always lives
// in the saved levels.
#include "model/VolumeController.hpp"

#include "platform/MainThread.hpp"

#include "audio/AudioPermission.hpp"
#include "platform/UserDefaults.hpp"

namespace mufflin {

namespace {

// The values of `values` with the placement of `placement`.
AppVolume withPlacement(AppVolume values, PanelPlacement placement) {
    values.placement = placement;
    return values;
}

} // namespace

AppVolume VolumeController::effectiveLevel(const QString& appID) const {
    const AppVolume saved = volumes_.value(appID);
    if (presets_.isInForce()) {
        const auto live = presets_.levels().constFind(appID);
        if (live != presets_.levels().cend()) return withPlacement(*live, saved.placement);
    }
    if (outputSound_.keepsCurrentAppLevels()) {
        const std::optional<AppLevels> own = outputSound_.currentAppLevels();
        // An output without app levels of its own yet starts from the non-plain saved ones.
        std::optional<AppVolume> held;
        if (own) {
            const auto it = own->constFind(appID);
            if (it != own->cend()) held = *it;
        } else if (volumes_.contains(appID) && !saved.isPlain()) {
            held = saved;
        }
        return withPlacement(held.value_or(AppVolume{}), saved.placement);
    }
    return saved;
}

AppLevels VolumeController::nonDefaultLevels(const AppLevels& levels) {
    AppLevels kept;
    for (auto it = levels.cbegin(); it != levels.cend(); ++it)
        if (!it->isPlain()) kept.insert(it.key(), withPlacement(*it, PanelPlacement::automatic));
    return kept;
}

void VolumeController::updateLevel(const QString& appID, const std::function<void(AppVolume&)>& change) {
    platform::assertMainThread();
    AppVolume level = effectiveLevel(appID);
    change(level);

    // Only the placement reaches the saved level while a preset or the output holds the rest.
    const auto storePlacement = [&] {
        storeSavedLevel(withPlacement(volumes_.value(appID), level.placement), appID);
    };
    if (presets_.isInForce()) {
        storePlacement();
        presets_.setLevel(appID, withPlacement(level, PanelPlacement::automatic));
    } else if (outputSound_.keepsCurrentAppLevels()) {
        storePlacement();
        AppLevels levels = outputSound_.currentAppLevels().value_or(nonDefaultLevels(volumes_));
        if (level.isPlain())
            levels.remove(appID);
        else
            levels.insert(appID, withPlacement(level, PanelPlacement::automatic));
        outputSound_.setCurrentAppLevels(levels);
    } else {
        storeSavedLevel(level, appID);
    }

    if (const auto app = listedApp(appID)) applyLevel(*app);
    scheduleBoostTeardown();
}

void VolumeController::setVolume(const QString& appID, float volume) {
    updateLevel(appID, [volume](AppVolume& level) { level.volume = volume; });
}

void VolumeController::toggleMute(const QString& appID) {
    updateLevel(appID, [](AppVolume& level) { level.isMuted = !level.isMuted; });
}

void VolumeController::setPlacement(const QString& appID, PanelPlacement placement) {
    const PanelPlacement stored = placement == PanelPlacement::pinned ? PanelPlacement::automatic : placement;
    updateLevel(appID, [stored](AppVolume& level) { level.placement = stored; });
}

void VolumeController::toggleBoost(const QString& appID) {
    updateLevel(appID, [](AppVolume& level) { level.isBoosted = !level.isBoosted; });
}

void VolumeController::toggleEQ(const QString& appID) {
    updateLevel(appID, [](AppVolume& level) { level.isEQOn = !level.isEQOn; });
}

void VolumeController::noteStartedChangingApp() {
    auto& store = platform::UserDefaults::standard();
    const QString key = QLatin1String(startedChangingAppKey);
    if (!store.boolForKey(key)) store.set(key, true);
}

void VolumeController::changeVolumeByID(const QString& appID, float volume) {
    noteStartedChangingApp();
    setVolume(appID, volume);
}

void VolumeController::changeMuteByID(const QString& appID) {
    noteStartedChangingApp();
    toggleMute(appID);
}

void VolumeController::storeSavedLevel(const AppVolume& level, const QString& appID) {
    const std::optional<AppVolume> next = level.isDefault() ? std::nullopt : std::optional(level);
    const auto old = volumes_.constFind(appID);
    const bool hadOld = old != volumes_.cend();
    if (!next && !hadOld) return;
    if (next && hadOld && *next == *old) return;
    // One entry changes in place: a step of a drag copies none of the others.
    if (next)
        volumes_.insert(appID, *next);
    else
        volumes_.remove(appID);
    writeVolumes();
    emit volumesChanged();
}

std::optional<QString> VolumeController::appIDForPID(qint32 pid) const {
    for (const QList<AudioApp>* group : {&pinnedApps_, &playingApps_, &silentApps_, &hiddenApps_})
        for (const AudioApp& app : *group)
            if (app.pid == pid) return app.id;
    return std::nullopt;
}

bool VolumeController::isInCall(const QString& appID) const {
    return calls_.callAppName().has_value() && calls_.callAppID() == appID;
}

void VolumeController::recheckPermission() {
    platform::assertMainThread();
    using State = AudioPermission::State;
    auto& permission = AudioPermission::shared();
    const State before = permission.state();
    const State now = permission.refresh();
    if (now == State::allowed && before == State::missing) {
        applyLevels(allApps());
    } else if (now == State::missing && !taps_.empty()) {
        releaseAllTaps(QStringLiteral("panel"));
    }
}

} // namespace mufflin
