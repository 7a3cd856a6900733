// VolumeController: operations on one app beyond its level (pins, output routes) and the
// grouping of the listed apps by the output they play to.
#include "model/VolumeController.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "features/PresetController.hpp"
#include "platform/UserDefaults.hpp"

namespace mufflin {

void VolumeController::changeVolume(const AudioApp& app, float volume) {
    noteStartedChangingApp();
    setVolume(app.id, volume);
}

void VolumeController::changeMute(const AudioApp& app) {
    noteStartedChangingApp();
    toggleMute(app.id);
}

void VolumeController::setPinned(PanelPlacement placement, const QString& appID) {
    if (placement == PanelPlacement::pinned) {
        auto& store = platform::UserDefaults::standard();
        const QString key = QLatin1String(startedPinningAppKey);
        if (!store.boolForKey(key)) store.set(key, true);
        if (!pinnedAppIDs_.contains(appID)) setPinnedAppIDs(pinnedAppIDs_ + QStringList{appID});
    } else {
        QStringList ids = pinnedAppIDs_;
        ids.removeAll(appID);
        setPinnedAppIDs(ids);
    }
    setPlacement(appID, placement);
    syncWithProcesses();
}

std::optional<AppOutput> VolumeController::route(const QString& appID) const {
    std::optional<AppOutput> chosen;
    const auto live = presets_->outputs().constFind(appID);
    if (presets_->activeID() && presets_->activePreset() && live != presets_->outputs().cend())
        chosen = *live;
    else if (const auto saved = routes_.constFind(appID); saved != routes_.cend())
        chosen = *saved;
    // An empty UID stands for the default output.
    if (chosen && chosen->uid.isEmpty()) return std::nullopt;
    return chosen;
}

void VolumeController::setRoute(const std::optional<OutputDevice>& device, const QString& appID) {
    const std::optional<AppOutput> chosen =
        device ? std::optional(AppOutput{device->uid, device->name}) : std::nullopt;
    if (presets_->activeID() && presets_->activePreset()) {
        // The preset remembers a choice of the default output; the saved routes stay.
        AppOutputs outputs = presets_->outputs();
        outputs.insert(appID, chosen.value_or(AppOutput{}));
        presets_->setOutputs(outputs);
    } else {
        AppOutputs routes = routes_;
        if (chosen)
            routes.insert(appID, *chosen);
        else
            routes.remove(appID);
        setRoutes(routes);
    }
    if (const auto app = listedApp(appID)) applyLevel(*app);
    scheduleBoostTeardown();
    watchOutputLevels();
}

VolumeController::OutputGroups VolumeController::appsByOutput() const {
    OutputGroups groups;
    const auto& devices = devices_->devices();
    const auto fallback = defaultDevice();
    for (const QList<AudioApp>* list : {&pinnedApps_, &playingApps_}) {
        for (const AudioApp& app : *list) {
            const auto chosen = route(app.id);
            if (!chosen || (fallback && fallback->uid == chosen->uid)) continue;
            const auto device = std::find_if(devices.begin(), devices.end(),
                                             [&](const OutputDevice& d) { return d.uid == chosen->uid; });
            if (device == devices.end()) continue;
            const auto group = std::find_if(groups.begin(), groups.end(),
                                            [&](const auto& g) { return g.first.id == device->id; });
            if (group != groups.end())
                group->second.append(app);
            else
                groups.append({*device, {app}});
        }
    }
    return groups;
}

} // namespace mufflin
