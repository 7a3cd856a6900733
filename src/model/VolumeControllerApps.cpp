// VolumeController: operations on one app beyond its level (pins, output routes, forgetting
// an app, ignoring it for calls), the grouping of the listed apps by the output they play
// to, presets made from the levels in force, the apps that pickers offer, and making an
// output the system's default.
#include "model/VolumeController.hpp"

#include "platform/MainThread.hpp"

#include "audio/CoreAudioHelpers.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "platform/Collation.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/hal/AudioServer.hpp"
#include "platform/system/Applications.hpp"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace mufflin {

namespace hal = platform::hal;

void VolumeController::changeVolume(const AudioApp& app, float volume) {
    noteStartedChangingApp();
    setVolume(app.id, volume);
}

void VolumeController::changeMute(const AudioApp& app) {
    noteStartedChangingApp();
    toggleMute(app.id);
}

void VolumeController::setPinned(PanelPlacement placement, const QString& appID) {
    platform::assertMainThread();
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
    const auto live = presets_.outputs().constFind(appID);
    if (presets_.isInForce() && live != presets_.outputs().cend())
        chosen = *live;
    else if (const auto saved = routes_.constFind(appID); saved != routes_.cend())
        chosen = *saved;
    // An empty UID stands for the default output.
    if (chosen && chosen->uid.isEmpty()) return std::nullopt;
    return chosen;
}

void VolumeController::setRoute(const std::optional<OutputDevice>& device, const QString& appID) {
    platform::assertMainThread();
    const std::optional<AppOutput> chosen =
        device ? std::optional(AppOutput{device->uid, device->name}) : std::nullopt;
    if (presets_.isInForce()) {
        // The preset remembers a choice of the default output; the saved routes stay.
        AppOutputs outputs = presets_.outputs();
        outputs.insert(appID, chosen.value_or(AppOutput{}));
        presets_.setOutputs(outputs);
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

QUuid VolumeController::makePreset() {
    platform::assertMainThread();
    AppLevels levels;
    AppOutputs outputs;
    // Hidden apps stay out; every other listed app gets an entry, plain or not.
    for (const QList<AudioApp>* group : {&pinnedApps_, &playingApps_, &silentApps_}) {
        for (const AudioApp& app : *group) {
            AppVolume level = effectiveLevel(app.id);
            level.placement = PanelPlacement::automatic;
            levels.insert(app.id, level);
            if (const auto output = route(app.id)) outputs.insert(app.id, *output);
        }
    }
    return presets_.addPreset(levels, outputs);
}

QUuid VolumeController::makeEmptyPreset() {
    platform::assertMainThread();
    return presets_.addPreset({}, {});
}

void VolumeController::resetApp(const QString& appID) {
    platform::assertMainThread();
    // Each collection is written even when it did not hold the app.
    QStringList pins = pinnedAppIDs_;
    pins.removeAll(appID);
    setPinnedAppIDs(pins);
    QSet<QString> ignored = callIgnoredAppIDs_;
    ignored.remove(appID);
    setCallIgnoredAppIDs(ignored);
    AppOutputs outputs = routes_;
    outputs.remove(appID);
    setRoutes(outputs);
    AppLevels levels = volumes_;
    levels.remove(appID);
    setVolumes(levels);
    outputSound_.removeAppLevel(appID);
    presets_.resetApp(appID);
    // Its name and that it was heard stay: they describe the app, not a choice about it.
    if (const auto app = listedApp(appID)) applyLevel(*app);
    scheduleBoostTeardown();
    syncWithProcesses();
}

void VolumeController::ignoreCallsForApps(const QUrl& applicationURL) {
    platform::assertMainThread();
    const QString path =
        QDir::cleanPath(applicationURL.isLocalFile() ? applicationURL.toLocalFile() : applicationURL.path());
    const auto bundle = platform::Applications::shared().bundleAt(path);
    if (!bundle || bundle->bundleIdentifier.isEmpty()) return;
    const QString id = bundle->bundleIdentifier;
    if (!knownAppNames_.contains(id)) {
        // The bundle's file name, so the settings can name an app that has not run yet.
        AppNames names = knownAppNames_;
        names.insert(id, QFileInfo(path).completeBaseName());
        setKnownAppNames(names);
    }
    setIgnoresCalls(true, id);
}

bool VolumeController::offersInPickers(const AudioApp& app) const {
    return app.isRegularApp || app.isUsingInput || heardAppIDs_.contains(app.id) ||
           volumes_.contains(app.id) || pinnedAppIDs_.contains(app.id) || callIgnoredAppIDs_.contains(app.id);
}

QList<KnownApp> VolumeController::knownApps() const {
    QList<KnownApp> apps;
    QSet<QString> listed;
    for (const AudioApp& app : allApps()) {
        listed.insert(app.id);
        if (offersInPickers(app)) apps.append(KnownApp{app.id, app.name, app});
    }

    // Apps that do not run now but carry a choice of the user's.
    QSet<QString> remembered(volumes_.keyBegin(), volumes_.keyEnd());
    remembered.unite(QSet<QString>(pinnedAppIDs_.begin(), pinnedAppIDs_.end()));
    remembered.unite(callIgnoredAppIDs_);
    remembered.subtract(listed);
    QStringList ids(remembered.begin(), remembered.end());
    ids.sort(); // a set has no order of its own; keep ties the same from call to call
    for (const QString& id : ids)
        apps.append(KnownApp{id, knownAppNames_.value(id, id), std::nullopt});

    std::stable_sort(apps.begin(), apps.end(), [](const KnownApp& a, const KnownApp& b) {
        return platform::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return apps;
}

void VolumeController::setDefaultOutput(const OutputDevice& device) {
    platform::assertMainThread();
    // The output being left keeps its volume for later; the new one must not start silent,
    // muted or louder than it was last.
    if (const auto current = defaultDevice(); current && current->uid != device.uid) {
        devices_->rememberVolume(*current);
        devices_->prepareDevice(device);
    }
    const std::uint32_t id = device.id;
    const OSStatus status = hal::setPropertyData(
        hal::kSystemObject, {hal::kDefaultOutputDevice, hal::kScopeGlobal, hal::kMainElement}, sizeof id,
        &id);
    // A success leaves an earlier message: the output monitor reports the change, and the
    // taps move with the rebuild it causes.
    if (status != hal::kNoError)
        setErrorMessage(CoreAudioError(status, QStringLiteral("Set default output")).description());
}

} // namespace mufflin
