#include "model/VolumeController.hpp"

#include "audio/AudioPermission.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/CoreAudioHelpers.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "model/SettingsSchema.hpp"
#include "platform/Collation.hpp"
#include "platform/MainThread.hpp"
#include "platform/Observed.hpp"
#include "platform/system/Applications.hpp"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace mufflin {

VolumeController::VolumeController(platform::UserDefaults& store, const SystemServices& services,
                                   std::unique_ptr<AudioProcessMonitor> processes,
                                   std::unique_ptr<OutputDeviceMonitor> devices, PresetLevels& presets,
                                   OutputSound& outputSound, QObject* parent)
    : QObject(parent), processes_(std::move(processes)), devices_(std::move(devices)),
      permission_(services.permission), workspace_(services.applications), presets_(presets),
      outputSound_(outputSound), saved_(store), apps_(workspace_, [this] { syncWithProcesses(); }),
      calls_(store,
             {.listedApps = [this] { return allApps(); },
              .ignoresCalls = [this](const QString& appID) { return callIgnoredAppIDs().contains(appID); },
              .applyLevels = [this](const QList<AudioApp>& apps) { taps_.applyLevels(apps); },
              .callEnded = [this] { scheduleBoostTeardown(); }}),
      permissionWatch_(permission_, services.input, [this] { taps_.applyLevels(allApps()); }),
      levels_(saved_, presets_, outputSound_, *devices_, calls_),
      taps_(*processes_, *devices_, permission_, permissionWatch_, apps_,
            {.targets = [this](const AudioApp& app) { return levels_.targets(app); },
             .permissionNeeded = [this] { emit permissionNeeded(); },
             .showError = [this](const std::optional<QString>& message) { setErrorMessage(message); },
             .silenceChanged = [this] { syncWithProcesses(); }}) {
    // What the parts change outside the entry points and the passes, for those who show it:
    // the call (the panel, the calls page), the fade of the duck, the saved routes (which
    // outputs have cards of their own) and the taps (the log, the panel's notice).
    connect(&calls_, &CallDucking::callAppNameChanged, this, &VolumeController::callChanged);
    connect(&calls_, &CallDucking::callAppIDChanged, this, &VolumeController::callChanged);
    connect(&calls_, &CallDucking::duckLevelChanged, this, &VolumeController::duckLevelChanged);
    connect(&saved_, &SavedAppSettings::routesChanged, this, &VolumeController::routesChanged);
    connect(&taps_, &ProcessTaps::tapsChanged, this, &VolumeController::tapsChanged);
    connect(&taps_, &ProcessTaps::stuckAppNameChanged, this, &VolumeController::stuckAppNameChanged);

    // Every callback holds the controller weakly. The outputs are registered before the
    // output sound's change callback is connected, so registering them applies nothing.
    const QPointer<VolumeController> self(this);
    devices_->onDefaultDeviceChange = [self] {
        if (self) self->taps_.rebuild();
    };
    devices_->onOutputChange = [self] {
        if (self) self->outputsChanged();
    };
    outputSound_.noteDevices(devices_->devices(), devices_->defaultDevice());
    appliedOutputs_ = devices_->devices();
    appliedDefaultOutput_ = devices_->defaultDeviceID();
    processes_->onChange = [self] {
        if (self) self->syncWithProcesses();
    };

    // Housekeeping of the saved ids, then the first app list (starting the taps its levels
    // need; the first tap starts the silence watch).
    migrateHelperSettings();
    saved_.prunePlaceholders();
    syncWithProcesses();
}

VolumeController::~VolumeController() {
    // The monitors outlive this body; nothing of theirs may call back into a controller
    // whose members are going.
    processes_->onChange = nullptr;
    devices_->onDefaultDeviceChange = nullptr;
    devices_->onOutputChange = nullptr;
}

void VolumeController::setErrorMessage(const std::optional<QString>& message) {
    platform::assignObserved(this, errorMessage_, message, &VolumeController::errorMessageChanged);
}

void VolumeController::migrateHelperSettings() {
    const QSet<QString> inUse = saved_.appIDsInUse() + presets_.appIDsInUse();
    QMap<QString, QString> owners;
    for (const QString& id : inUse)
        if (const auto owner = apps_.owningAppID(id)) owners.insert(id, *owner);
    if (owners.isEmpty()) return;

    CallDucking::log().info(
        QStringLiteral("Moving settings from %1 helpers to their apps").arg(owners.size()));
    saved_.moveToOwners(owners);
    presets_.renameApps(owners);
}

// ---- The pass over the processes ------------------------------------------------------------

void VolumeController::syncWithProcesses() {
    platform::assertMainThread();
    taps_.followProcesses();
    // One moment for the whole pass.
    const Seconds now = Scheduler::shared().now();
    const QList<AudioApp> apps = apps_.makeApps(processes_->processes(), taps_.silentTapIDs(), now);
    saved_.noteApps(apps);
    apps_.sort(
        apps, saved_.pinnedAppIDs(),
        [this](const QString& appID) { return levels_.effectiveLevel(appID).placement; }, now);

    // Every app's level (new taps start on the loop, after the list is out), then those
    // that follow the list (the quiet break), the call and the presets' callers.
    taps_.applyLevels(apps);
    emit listRefreshed();
    calls_.update();
    QSet<QString> callers;
    for (const AudioApp& app : apps)
        if (app.isUsingInput) callers.insert(app.id);
    presets_.setCallers(callers, saved_.callIgnoredAppIDs());
    watchOutputLevels();
}

void VolumeController::applyLevel(const QString& appID) {
    if (const auto app = apps_.app(appID)) taps_.applyLevel(*app);
}

void VolumeController::reapplyAll() {
    platform::assertMainThread();
    taps_.applyLevels(allApps());
    scheduleBoostTeardown();
    watchOutputLevels();
    emit levelsReapplied();
}

void VolumeController::retryStuckTaps() {
    taps_.retryStuck();
}

void VolumeController::scheduleBoostTeardown() {
    taps_.scheduleTeardown();
}

void VolumeController::watchOutputLevels() {
    QSet<AudioObjectID> watched;
    for (const auto& [device, apps] : appsByOutput())
        watched.insert(device.id);
    devices_->watchLevels(watched);
}

void VolumeController::outputsChanged() {
    outputSound_.noteDevices(devices_->devices(), devices_->defaultDevice());
    // Creating or destroying a tap's aggregate device refreshes the list too. Applying every
    // app then would restart a tap that just failed (which fails again and refreshes again)
    // and cut short the wait before a dead tap's retry.
    if (devices_->devices() != appliedOutputs_ || devices_->defaultDeviceID() != appliedDefaultOutput_) {
        appliedOutputs_ = devices_->devices();
        appliedDefaultOutput_ = devices_->defaultDeviceID();
        taps_.applyLevels(allApps());
    }
    watchOutputLevels();
}

void VolumeController::recheckPermission() {
    platform::assertMainThread();
    using State = AudioPermission::State;
    const State before = permission_.state();
    const State now = permission_.refresh();
    if (now == State::allowed && before == State::missing) {
        taps_.applyLevels(allApps());
    } else if (now == State::missing && !taps().empty()) {
        taps_.releaseAll(QStringLiteral("panel"));
    }
}

// ---- The changes of one app ------------------------------------------------------------------

bool VolumeController::changeLevel(const QString& appID, const std::function<void(AppVolume&)>& change) {
    platform::assertMainThread();
    const AppVolume before = levels_.effectiveLevel(appID);
    AppVolume level = before;
    change(level);
    levels_.store(appID, level);
    // A drag ends in the tap's gain: the targets come from the level just written.
    if (const auto app = apps_.app(appID)) taps_.applyLevel(*app, levels_.targets(*app, level));
    scheduleBoostTeardown();
    return level != before;
}

void VolumeController::setVolume(const QString& appID, float volume) {
    // Noted before the change, also when it changes nothing.
    saved_.noteFirstUse(settings::startedChangingApp);
    if (changeLevel(appID, [volume](AppVolume& level) { level.volume = volume; })) emit appChanged(appID);
}

void VolumeController::toggleMute(const QString& appID) {
    saved_.noteFirstUse(settings::startedChangingApp);
    if (changeLevel(appID, [](AppVolume& level) { level.isMuted = !level.isMuted; })) emit appChanged(appID);
}

void VolumeController::toggleBoost(const QString& appID) {
    if (changeLevel(appID, [](AppVolume& level) { level.isBoosted = !level.isBoosted; }))
        emit appChanged(appID);
}

void VolumeController::toggleEQ(const QString& appID) {
    if (changeLevel(appID, [](AppVolume& level) { level.isEQOn = !level.isEQOn; })) emit appChanged(appID);
}

void VolumeController::setPlacement(const QString& appID, PanelPlacement placement) {
    const PanelPlacement stored = placement == PanelPlacement::pinned ? PanelPlacement::automatic : placement;
    if (changeLevel(appID, [stored](AppVolume& level) { level.placement = stored; })) emit appChanged(appID);
}

void VolumeController::setPinned(PanelPlacement placement, const QString& appID) {
    platform::assertMainThread();
    if (placement == PanelPlacement::pinned) {
        saved_.noteFirstUse(settings::startedPinningApp);
        if (!pinnedAppIDs().contains(appID)) saved_.setPinnedAppIDs(pinnedAppIDs() + QStringList{appID});
    } else {
        QStringList ids = pinnedAppIDs();
        ids.removeAll(appID);
        saved_.setPinnedAppIDs(ids);
    }
    const PanelPlacement stored = placement == PanelPlacement::pinned ? PanelPlacement::automatic : placement;
    changeLevel(appID, [stored](AppVolume& level) { level.placement = stored; });
    syncWithProcesses();
    emit appChanged(appID);
}

bool VolumeController::isInCall(const QString& appID) const {
    return calls_.callAppName().has_value() && calls_.callAppID() == appID;
}

void VolumeController::setRoute(const std::optional<OutputDevice>& device, const QString& appID) {
    platform::assertMainThread();
    levels_.setRoute(device, appID);
    applyLevel(appID);
    scheduleBoostTeardown();
    watchOutputLevels();
    emit appChanged(appID);
}

void VolumeController::resetApp(const QString& appID) {
    platform::assertMainThread();
    // Each collection is written even when it did not hold the app.
    QStringList pins = pinnedAppIDs();
    pins.removeAll(appID);
    saved_.setPinnedAppIDs(pins);
    QSet<QString> ignored = callIgnoredAppIDs();
    ignored.remove(appID);
    saved_.setCallIgnoredAppIDs(ignored);
    AppOutputs outputs = routes();
    outputs.remove(appID);
    saved_.setRoutes(outputs);
    AppLevels levels = volumes();
    levels.remove(appID);
    saved_.setVolumes(levels);
    outputSound_.removeAppLevel(appID);
    presets_.resetApp(appID);
    // Its name and that it was heard stay: they describe the app, not a choice about it.
    applyLevel(appID);
    scheduleBoostTeardown();
    syncWithProcesses();
}

void VolumeController::setIgnoresCalls(bool ignores, const QString& appID) {
    platform::assertMainThread();
    QSet<QString> ignored = callIgnoredAppIDs();
    if (ignores)
        ignored.insert(appID);
    else
        ignored.remove(appID);
    saved_.setCallIgnoredAppIDs(ignored);
    applyLevel(appID);
    calls_.update();
    scheduleBoostTeardown();
    emit appChanged(appID);
}

void VolumeController::ignoreCallsForApps(const QUrl& applicationURL) {
    platform::assertMainThread();
    const QString path =
        QDir::cleanPath(applicationURL.isLocalFile() ? applicationURL.toLocalFile() : applicationURL.path());
    const auto bundle = workspace_.bundleAt(path);
    if (!bundle || bundle->bundleIdentifier.isEmpty()) return;
    const QString id = bundle->bundleIdentifier;
    if (!knownAppNames().contains(id)) {
        // The bundle's file name, so the settings can name an app that has not run yet.
        AppNames names = knownAppNames();
        names.insert(id, QFileInfo(path).completeBaseName());
        saved_.setKnownAppNames(names);
    }
    setIgnoresCalls(true, id);
}

// ---- Outputs and presets ----------------------------------------------------------------------

VolumeController::OutputGroups VolumeController::appsByOutput() const {
    OutputGroups groups;
    const auto& devices = devices_->devices();
    const auto fallback = devices_->defaultDevice();
    for (const QList<AudioApp>* list : {&pinnedApps(), &playingApps()}) {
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

void VolumeController::setDefaultOutput(const OutputDevice& device) {
    platform::assertMainThread();
    // A success leaves an earlier message: the output monitor reports the change, and the
    // taps move with the rebuild it causes.
    const OSStatus status = devices_->setDefaultDevice(device);
    if (status != platform::hal::kNoError)
        setErrorMessage(CoreAudioError(status, QStringLiteral("Set default output")).description());
}

QUuid VolumeController::makePreset() {
    platform::assertMainThread();
    AppLevels levels;
    AppOutputs outputs;
    // Hidden apps stay out; every other listed app gets an entry, plain or not.
    for (const QList<AudioApp>* group : {&pinnedApps(), &playingApps(), &silentApps()}) {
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

// ---- The apps pickers offer -------------------------------------------------------------------

bool VolumeController::offersInPickers(const AudioApp& app) const {
    return app.isRegularApp || app.isUsingInput || heardAppIDs().contains(app.id) ||
           volumes().contains(app.id) || pinnedAppIDs().contains(app.id) ||
           callIgnoredAppIDs().contains(app.id);
}

QList<KnownApp> VolumeController::knownApps() const {
    QList<KnownApp> apps;
    QSet<QString> listed;
    for (const AudioApp& app : allApps()) {
        listed.insert(app.id);
        if (offersInPickers(app)) apps.append(KnownApp{app.id, app.name, app});
    }

    // Apps that do not run now but carry a choice of the user's.
    QSet<QString> remembered(volumes().keyBegin(), volumes().keyEnd());
    remembered.unite(QSet<QString>(pinnedAppIDs().begin(), pinnedAppIDs().end()));
    remembered.unite(callIgnoredAppIDs());
    remembered.subtract(listed);
    QStringList ids(remembered.begin(), remembered.end());
    ids.sort(); // a set has no order of its own; keep ties the same from call to call
    for (const QString& id : ids)
        apps.append(KnownApp{id, knownAppNames().value(id, id), std::nullopt});

    std::stable_sort(apps.begin(), apps.end(), [](const KnownApp& a, const KnownApp& b) {
        return platform::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
    });
    return apps;
}

} // namespace mufflin
