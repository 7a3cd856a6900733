// VolumeController: helper processes and app-id housekeeping, once at every start-up
// before the first app list. Fallback ids ("PID " and digits) never stay in the saved
// collections.
#include "model/VolumeController.hpp"

namespace mufflin {

void VolumeController::migrateHelperSettings() {
    // Settings saved under a helper's id stay where they are until helpers are recognised.
}

std::optional<QString> VolumeController::owningAppID(const QString&) const {
    return std::nullopt;
}

void VolumeController::prunePlaceholderRecords() {
    const auto isPlaceholder = [](const QString& id) { return isPlaceholderName(id); };
    if (std::any_of(knownAppNames_.keyBegin(), knownAppNames_.keyEnd(), isPlaceholder)) {
        AppNames names = knownAppNames_;
        names.removeIf([](const auto& entry) { return isPlaceholderName(entry.key()); });
        setKnownAppNames(names);
    }
    if (std::any_of(heardAppIDs_.begin(), heardAppIDs_.end(), isPlaceholder)) {
        QSet<QString> ids = heardAppIDs_;
        ids.removeIf(isPlaceholder);
        setHeardAppIDs(ids);
    }
    if (std::any_of(pinnedAppIDs_.begin(), pinnedAppIDs_.end(), isPlaceholder)) {
        QStringList ids = pinnedAppIDs_;
        ids.removeIf(isPlaceholder);
        setPinnedAppIDs(ids);
    }
    if (std::any_of(callIgnoredAppIDs_.begin(), callIgnoredAppIDs_.end(), isPlaceholder)) {
        QSet<QString> ids = callIgnoredAppIDs_;
        ids.removeIf(isPlaceholder);
        setCallIgnoredAppIDs(ids);
    }
    if (std::any_of(volumes_.keyBegin(), volumes_.keyEnd(), isPlaceholder)) {
        AppLevels levels = volumes_;
        levels.removeIf([](const auto& entry) { return isPlaceholderName(entry.key()); });
        setVolumes(levels);
    }
    if (std::any_of(routes_.keyBegin(), routes_.keyEnd(), isPlaceholder)) {
        AppOutputs outputs = routes_;
        outputs.removeIf([](const auto& entry) { return isPlaceholderName(entry.key()); });
        setRoutes(outputs);
    }
}

} // namespace mufflin
