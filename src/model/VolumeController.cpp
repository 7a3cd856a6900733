// VolumeController: state, saving and construction.
#include "model/VolumeController.hpp"

#include "audio/AudioPermission.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "model/SavedData.hpp"
#include "platform/Collation.hpp"
#include "platform/UserDefaults.hpp"

#include <algorithm>

namespace mufflin {

namespace {

platform::UserDefaults& store() {
    return platform::UserDefaults::standard();
}

// The strings of an array stored under key; empty when it is absent, not an array, or
// holds anything but strings.
QStringList storedStrings(const QString& key) {
    const auto array = store().arrayValue(key);
    if (!array) return {};
    QStringList strings;
    strings.reserve(array->size());
    for (const QVariant& element : *array) {
        if (element.typeId() != QMetaType::QString) {
            store().noteWrongForm(key, QStringLiteral("an array of strings"));
            return {};
        }
        strings.append(element.toString());
    }
    return strings;
}

QSet<QString> storedStringSet(const QString& key) {
    const QStringList strings = storedStrings(key);
    return QSet<QString>(strings.begin(), strings.end());
}

// A dictionary of strings; any value that is not a string loses the whole dictionary.
VolumeController::AppNames storedNames(const QString& key) {
    const auto dictionary = store().dictionaryValue(key);
    if (!dictionary) return {};
    VolumeController::AppNames names;
    for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString) {
            store().noteWrongForm(key, QStringLiteral("a dictionary of strings"));
            return {};
        }
        names.insert(it.key(), it.value().toString());
    }
    return names;
}

} // namespace

VolumeController::VolumeController(std::unique_ptr<AudioProcessMonitor> processes,
                                   std::unique_ptr<OutputDeviceMonitor> devices, PresetLevels& presets,
                                   OutputSound& outputSound, QObject* parent)
    : QObject(parent), presets_(presets), outputSound_(outputSound),
      calls_(store(),
             {.listedApps = [this] { return allApps(); },
              .ignoresCalls = [this](const QString& appID) { return callIgnoredAppIDs_.contains(appID); },
              .applyLevels = [this](const QList<AudioApp>& apps) { applyLevels(apps); },
              .callEnded = [this] { scheduleBoostTeardown(); }}),
      permissionWatch_(AudioPermission::shared(), [this] { applyLevels(allApps()); }) {
    connect(&calls_, &CallDucking::callAppNameChanged, this, &VolumeController::callAppNameChanged);
    connect(&calls_, &CallDucking::callAppIDChanged, this, &VolumeController::callAppIDChanged);
    connect(&calls_, &CallDucking::duckLevelChanged, this, &VolumeController::duckLevelChanged);
    connect(&permissionWatch_, &PermissionWatch::isAwaitingChanged, this,
            &VolumeController::isAwaitingPermissionChanged);
    // The saved state first; nothing is written back.
    volumes_ = loadLevels(QLatin1String(appVolumesKey));
    pinnedAppIDs_ = storedStrings(QLatin1String(pinnedAppsKey));
    heardAppIDs_ = storedStringSet(QLatin1String(heardAppsKey));
    knownAppNames_ = storedNames(QLatin1String(knownAppNamesKey));
    routes_ = loadRoutes(QLatin1String(appOutputsKey));
    callIgnoredAppIDs_ = storedStringSet(QLatin1String(callIgnoredAppsKey));

    processes_ = std::move(processes);
    devices_ = std::move(devices);

    // Every callback holds the controller weakly. The outputs are registered before the
    // output sound's change callback is connected, so registering them applies nothing.
    const QPointer<VolumeController> self(this);
    devices_->onDefaultDeviceChange = [self] {
        if (self) self->rebuildTaps();
    };
    devices_->onOutputChange = [self] {
        if (self) self->outputsChanged();
    };
    outputSound_.noteDevices(devices_->devices(), defaultDevice());
    appliedOutputs_ = devices_->devices();
    appliedDefaultOutput_ = devices_->defaultDeviceID();
    processes_->onChange = [self] {
        if (self) self->syncWithProcesses();
    };

    // Housekeeping of the saved ids, then the first app list (starting the taps its levels
    // need), then the silence watch.
    migrateHelperSettings();
    prunePlaceholderRecords();
    syncWithProcesses();
    silenceWatch_ = runSilenceWatch(self);
}

VolumeController::~VolumeController() {
    // The monitors outlive this body; nothing of theirs may call back into a controller
    // whose members are going.
    processes_->onChange = nullptr;
    devices_->onDefaultDeviceChange = nullptr;
    devices_->onOutputChange = nullptr;
}

AppLevels VolumeController::loadLevels(const QString& key) {
    return SavedData::loadDictionary<AppVolume>(key);
}

AppOutputs VolumeController::loadRoutes(const QString& key) {
    return SavedData::loadDictionary<AppOutput>(key);
}

// ---- Observed fields --------------------------------------------------------------------

using platform::assignObserved;
using platform::assignSaved;

void VolumeController::setErrorMessage(const std::optional<QString>& message) {
    assignObserved(this, errorMessage_, message, &VolumeController::errorMessageChanged);
}

void VolumeController::setStuckAppName(const std::optional<QString>& name) {
    assignObserved(this, stuckAppName_, name, &VolumeController::stuckAppNameChanged);
}

void VolumeController::setPinnedApps(const QList<AudioApp>& apps) {
    assignObserved(this, pinnedApps_, apps, &VolumeController::pinnedAppsChanged);
}

void VolumeController::setPlayingApps(const QList<AudioApp>& apps) {
    assignObserved(this, playingApps_, apps, &VolumeController::playingAppsChanged);
}

void VolumeController::setSilentApps(const QList<AudioApp>& apps) {
    assignObserved(this, silentApps_, apps, &VolumeController::silentAppsChanged);
}

void VolumeController::setHiddenApps(const QList<AudioApp>& apps) {
    assignObserved(this, hiddenApps_, apps, &VolumeController::hiddenAppsChanged);
}

void VolumeController::setVolumes(const AppLevels& volumes) {
    assignSaved(this, volumes_, volumes, &VolumeController::volumesChanged, [this] { writeVolumes(); });
}

void VolumeController::writeVolumes() {
    // Encoded when the store next reads or saves them: a slider drag writes the levels at
    // every step. The encoder holds the levels, not the controller, which may go first.
    store().setEncoded(QLatin1String(appVolumesKey),
                       [levels = savedVolumes_] { return SavedData::encodeDictionary(*levels); });
}

void VolumeController::setPinnedAppIDs(const QStringList& ids) {
    assignSaved(this, pinnedAppIDs_, ids, &VolumeController::pinnedAppIDsChanged,
                [this] { store().set(QLatin1String(pinnedAppsKey), pinnedAppIDs_); });
}

void VolumeController::setHeardAppIDs(const QSet<QString>& ids) {
    assignSaved(this, heardAppIDs_, ids, &VolumeController::heardAppIDsChanged, [this] {
        // Any order will do; a sorted one keeps the file steady.
        store().set(QLatin1String(heardAppsKey), platform::forViews(heardAppIDs_));
    });
}

void VolumeController::setKnownAppNames(const AppNames& names) {
    assignSaved(this, knownAppNames_, names, &VolumeController::knownAppNamesChanged,
                [this] { store().set(QLatin1String(knownAppNamesKey), platform::forViews(knownAppNames_)); });
}

void VolumeController::setRoutes(const AppOutputs& routes) {
    assignSaved(this, routes_, routes, &VolumeController::routesChanged,
                [this] { store().set(QLatin1String(appOutputsKey), SavedData::encodeDictionary(routes_)); });
}

void VolumeController::setCallIgnoredAppIDs(const QSet<QString>& ids) {
    assignSaved(this, callIgnoredAppIDs_, ids, &VolumeController::callIgnoredAppIDsChanged, [this] {
        QStringList sorted(callIgnoredAppIDs_.begin(), callIgnoredAppIDs_.end());
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return platform::plainCompare(a, b) < 0; });
        store().set(QLatin1String(callIgnoredAppsKey), sorted);
    });
}

// ---- The tap map --------------------------------------------------------------------------

std::shared_ptr<ProcessTap> VolumeController::tapFor(quint32 processID) const {
    const auto it = taps_.find(processID);
    return it == taps_.end() ? nullptr : it->second;
}

void VolumeController::insertTap(quint32 processID, std::shared_ptr<ProcessTap> tap) {
    startChecks_.erase(processID);
    auto& slot = taps_[processID];
    if (slot && slot != tap) slot->stop();
    slot = std::move(tap);
    emit tapsChanged();
}

std::shared_ptr<ProcessTap> VolumeController::takeTap(quint32 processID) {
    const auto it = taps_.find(processID);
    if (it == taps_.end()) return nullptr;
    std::shared_ptr<ProcessTap> tap = std::move(it->second);
    taps_.erase(it);
    startChecks_.erase(processID);
    tap->stop();
    emit tapsChanged();
    return tap;
}

void VolumeController::removeAllTaps() {
    if (taps_.empty()) return;
    Taps taps;
    taps.swap(taps_);
    startChecks_.clear();
    for (auto& [id, tap] : taps)
        tap->stop();
    emit tapsChanged();
}

} // namespace mufflin
