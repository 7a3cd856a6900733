// VolumeController: state, saving and construction.
#include "model/VolumeController.hpp"

#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/PresetController.hpp"
#include "features/QuietBreakGuard.hpp"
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
        if (element.typeId() != QMetaType::QString) return {};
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
        if (it.value().typeId() != QMetaType::QString) return {};
        names.insert(it.key(), it.value().toString());
    }
    return names;
}

// Assigns a plain value and notifies only when it changed.
template <class T, class Signal>
void assign(VolumeController* self, T& field, const T& value, Signal signal) {
    if (field == value) return;
    field = value;
    emit(self->*signal)();
}

// Tasks compare by identity: any new task is a change, and so is dropping one.
template <class Signal> void assignTask(VolumeController* self, Task& field, Task task, Signal signal) {
    const bool changed = field.isRunning() || task.isRunning();
    field = std::move(task);
    if (changed) emit(self->*signal)();
}

} // namespace

VolumeController::VolumeController(std::unique_ptr<AudioProcessMonitor> processes,
                                   std::unique_ptr<OutputDeviceMonitor> devices, QObject* parent)
    : QObject(parent) {
    // 1-12: the saved state; nothing is written back.
    volumes_ = loadLevels(QLatin1String(appVolumesKey));
    pinnedAppIDs_ = storedStrings(QLatin1String(pinnedAppsKey));
    heardAppIDs_ = storedStringSet(QLatin1String(heardAppsKey));
    knownAppNames_ = storedNames(QLatin1String(knownAppNamesKey));
    routes_ = loadRoutes(QLatin1String(appOutputsKey));
    profiles_ = std::make_unique<OutputProfiles>();
    presets_ = std::make_unique<PresetController>();
    callIgnoredAppIDs_ = storedStringSet(QLatin1String(callIgnoredAppsKey));

    // 13
    processes_ = std::move(processes);
    devices_ = std::move(devices);
    quietBreak_ = std::make_unique<QuietBreakGuard>(*processes_, *devices_);

    // 14-18: every callback holds the controller weakly.
    const QPointer<VolumeController> self(this);
    devices_->onDefaultDeviceChange = [self] {
        if (self) self->rebuildTaps();
    };
    devices_->onOutputChange = [self] {
        if (self) self->outputsChanged();
    };
    profiles_->noteDevices(devices_->devices(), defaultDevice());
    appliedOutputs_ = devices_->devices();
    appliedDefaultOutput_ = devices_->defaultDeviceID();
    const auto reapply = [self] {
        if (self) self->reapplyAll();
    };
    profiles_->onChange = reapply;
    presets_->onChange = reapply;
    processes_->onChange = [self] {
        if (self) self->syncWithProcesses();
    };
    // 19: the controller is the connection's context, so a gone controller hears nothing.
    connect(&store(), &platform::UserDefaults::didChange, this, [this] { defaultsChanged(); });

    // 20-21
    migrateHelperSettings();
    prunePlaceholderRecords();
    syncWithProcesses();
    setSilenceWatch(runSilenceWatch(self));
}

VolumeController::~VolumeController() {
    // The monitors outlive this body; nothing of theirs may call back into a controller
    // whose members are going.
    processes_->onChange = nullptr;
    devices_->onDefaultDeviceChange = nullptr;
    devices_->onOutputChange = nullptr;
    profiles_->onChange = nullptr;
    presets_->onChange = nullptr;
}

AppLevels VolumeController::loadLevels(const QString& key) {
    return SavedData::loadDictionary<AppVolume>(key);
}

AppOutputs VolumeController::loadRoutes(const QString& key) {
    return SavedData::loadDictionary<AppOutput>(key);
}

const platform::Logger& VolumeController::callsLog() {
    static const platform::Logger logger(QStringLiteral("Calls"));
    return logger;
}

const platform::Logger& VolumeController::permissionLog() {
    static const platform::Logger logger(QStringLiteral("Permission"));
    return logger;
}

// ---- Observed fields --------------------------------------------------------------------

void VolumeController::setErrorMessage(const std::optional<QString>& message) {
    assign(this, errorMessage_, message, &VolumeController::errorMessageChanged);
}

void VolumeController::setStuckAppName(const std::optional<QString>& name) {
    assign(this, stuckAppName_, name, &VolumeController::stuckAppNameChanged);
}

void VolumeController::setPinnedApps(const QList<AudioApp>& apps) {
    assign(this, pinnedApps_, apps, &VolumeController::pinnedAppsChanged);
}

void VolumeController::setPlayingApps(const QList<AudioApp>& apps) {
    assign(this, playingApps_, apps, &VolumeController::playingAppsChanged);
}

void VolumeController::setSilentApps(const QList<AudioApp>& apps) {
    assign(this, silentApps_, apps, &VolumeController::silentAppsChanged);
}

void VolumeController::setHiddenApps(const QList<AudioApp>& apps) {
    assign(this, hiddenApps_, apps, &VolumeController::hiddenAppsChanged);
}

void VolumeController::setVolumes(const AppLevels& volumes) {
    const bool changed = volumes != volumes_;
    volumes_ = volumes;
    store().set(QLatin1String(appVolumesKey), SavedData::encodeDictionary(volumes_));
    if (changed) emit volumesChanged();
}

void VolumeController::setDeadTaps(const DeadTaps& deadTaps) {
    assign(this, deadTaps_, deadTaps, &VolumeController::deadTapsChanged);
}

void VolumeController::setTapsToCheck(const TapsToCheck& tapsToCheck) {
    assign(this, tapsToCheck_, tapsToCheck, &VolumeController::tapsToCheckChanged);
}

void VolumeController::setPlayingSince(const PlayingSince& playingSince) {
    assign(this, playingSince_, playingSince, &VolumeController::playingSinceChanged);
}

void VolumeController::setSilentTapIDs(const QSet<quint32>& ids) {
    assign(this, silentTapIDs_, ids, &VolumeController::silentTapIDsChanged);
}

void VolumeController::setSilenceWatch(Task task) {
    assignTask(this, silenceWatch_, std::move(task), &VolumeController::silenceWatchChanged);
}

void VolumeController::setPinnedAppIDs(const QStringList& ids) {
    const bool changed = ids != pinnedAppIDs_;
    pinnedAppIDs_ = ids;
    store().set(QLatin1String(pinnedAppsKey), pinnedAppIDs_);
    if (changed) emit pinnedAppIDsChanged();
}

void VolumeController::setBoostTeardown(Task task) {
    assignTask(this, boostTeardown_, std::move(task), &VolumeController::boostTeardownChanged);
}

void VolumeController::setPromotion(Task task) {
    assignTask(this, promotion_, std::move(task), &VolumeController::promotionChanged);
}

void VolumeController::setHeardAppIDs(const QSet<QString>& ids) {
    const bool changed = ids != heardAppIDs_;
    heardAppIDs_ = ids;
    // Any order will do; a sorted one keeps the file steady.
    QStringList stored(heardAppIDs_.begin(), heardAppIDs_.end());
    stored.sort();
    store().set(QLatin1String(heardAppsKey), stored);
    if (changed) emit heardAppIDsChanged();
}

void VolumeController::setKnownAppNames(const AppNames& names) {
    const bool changed = names != knownAppNames_;
    knownAppNames_ = names;
    QVariantMap stored;
    for (auto it = knownAppNames_.cbegin(); it != knownAppNames_.cend(); ++it)
        stored.insert(it.key(), it.value());
    store().set(QLatin1String(knownAppNamesKey), stored);
    if (changed) emit knownAppNamesChanged();
}

void VolumeController::setRoutes(const AppOutputs& routes) {
    const bool changed = routes != routes_;
    routes_ = routes;
    store().set(QLatin1String(appOutputsKey), SavedData::encodeDictionary(routes_));
    if (changed) emit routesChanged();
}

void VolumeController::setCallIgnoredAppIDs(const QSet<QString>& ids) {
    const bool changed = ids != callIgnoredAppIDs_;
    callIgnoredAppIDs_ = ids;
    QStringList sorted(callIgnoredAppIDs_.begin(), callIgnoredAppIDs_.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return platform::plainCompare(a, b) < 0; });
    store().set(QLatin1String(callIgnoredAppsKey), sorted);
    if (changed) emit callIgnoredAppIDsChanged();
}

void VolumeController::setCallAppName(const std::optional<QString>& name) {
    assign(this, callAppName_, name, &VolumeController::callAppNameChanged);
}

void VolumeController::setCallAppID(const std::optional<QString>& id) {
    assign(this, callAppID_, id, &VolumeController::callAppIDChanged);
}

void VolumeController::setDuckLevel(float level) {
    assign(this, duckLevel_, level, &VolumeController::duckLevelChanged);
}

void VolumeController::setDuckFade(Task task) {
    assignTask(this, duckFade_, std::move(task), &VolumeController::duckFadeChanged);
}

void VolumeController::setDuckRelease(Task task) {
    assignTask(this, duckRelease_, std::move(task), &VolumeController::duckReleaseChanged);
}

void VolumeController::setIsAwaitingPermission(bool awaiting) {
    assign(this, isAwaitingPermission_, awaiting, &VolumeController::isAwaitingPermissionChanged);
}

void VolumeController::setMouseUpWait(Task task) {
    assignTask(this, mouseUpWait_, std::move(task), &VolumeController::mouseUpWaitChanged);
}

void VolumeController::setOutputsInUseBeforeRebuild(const QSet<QString>& uids) {
    assign(this, outputsInUseBeforeRebuild_, uids, &VolumeController::outputsInUseBeforeRebuildChanged);
}

// ---- The tap map --------------------------------------------------------------------------

std::shared_ptr<ProcessTap> VolumeController::tapFor(quint32 processID) const {
    const auto it = taps_.find(processID);
    return it == taps_.end() ? nullptr : it->second;
}

void VolumeController::insertTap(quint32 processID, std::shared_ptr<ProcessTap> tap) {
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
    tap->stop();
    emit tapsChanged();
    return tap;
}

void VolumeController::removeAllTaps() {
    if (taps_.empty()) return;
    Taps taps;
    taps.swap(taps_);
    for (auto& [id, tap] : taps)
        tap->stop();
    emit tapsChanged();
}

} // namespace mufflin
