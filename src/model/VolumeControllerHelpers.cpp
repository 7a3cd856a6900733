// VolumeController: helper processes and app-id housekeeping, once at every start-up
// before the first app list. Settings saved under the id of a helper process move to the
// app that owns it, and fallback ids ("PID " and digits) never stay in the saved
// collections.
#include "model/VolumeController.hpp"

#include "platform/system/Applications.hpp"

#include <QDir>

#include <algorithm>

namespace mufflin {

namespace {

// The folder that holds a path; empty when there is none above it.
QString parentFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return {};
    if (slash == 0) return path == QLatin1String("/") ? QString() : QStringLiteral("/");
    return path.left(slash);
}

// The root alone is one component, and so is a lone relative name.
bool hasTwoComponents(const QString& path) {
    const qsizetype names = path.split(u'/', Qt::SkipEmptyParts).size();
    return names + (path.startsWith(u'/') ? 1 : 0) >= 2;
}

// "app" for ".../Chat.app"; a name that only starts with a dot has no extension.
QString pathExtension(const QString& path) {
    const QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

// Where the bundle of an app id lies: the installed application, else a running one.
std::optional<QString> bundleLocation(const QString& appID) {
    const auto& workspace = platform::Applications::shared();
    if (const auto installed = workspace.bundlePath(appID)) return installed;
    const auto running = workspace.runningApplicationWithID(appID);
    if (!running || running->bundlePath.isEmpty()) return std::nullopt;
    return running->bundlePath;
}

// The ids of a helper that is not installed (any more) end in ".helper", possibly followed
// by a dot and more; its app is what comes before, when that is installed.
std::optional<QString> ownerByName(const QString& appID) {
    static const QString marker = QStringLiteral(".helper");
    const qsizetype at = appID.lastIndexOf(marker, -1, Qt::CaseInsensitive);
    if (at < 0) return std::nullopt;
    const qsizetype after = at + marker.size();
    if (after < appID.size() && appID.at(after) != u'.') return std::nullopt;
    const QString prefix = appID.left(at);
    if (!platform::Applications::shared().bundlePath(prefix)) return std::nullopt;
    return prefix;
}

} // namespace

std::optional<QString> VolumeController::owningAppID(const QString& appID) const {
    const auto location = bundleLocation(appID);
    if (!location) return ownerByName(appID);

    const QString bundle = QDir::cleanPath(*location);
    // The outermost ".app" folder around the bundle, the bundle itself not counted.
    std::optional<QString> enclosing;
    for (QString folder = parentFolder(bundle); hasTwoComponents(folder); folder = parentFolder(folder))
        if (pathExtension(folder) == QLatin1String("app")) enclosing = folder;
    if (!enclosing) return std::nullopt;

    const auto& workspace = platform::Applications::shared();
    // Suites ship whole apps inside their own bundle; only an agent there is a helper, or
    // such an app would lose its level, route and pin at every start.
    const auto own = workspace.bundleAt(bundle);
    if (!own || !own->isBackgroundAgent) return std::nullopt;

    const auto owner = workspace.bundleAt(*enclosing);
    if (!owner || owner->bundleIdentifier.isEmpty() || owner->bundleIdentifier == appID) return std::nullopt;
    return owner->bundleIdentifier;
}

void VolumeController::migrateHelperSettings() {
    QSet<QString> inUse;
    inUse.unite(QSet<QString>(volumes_.keyBegin(), volumes_.keyEnd()));
    inUse.unite(QSet<QString>(routes_.keyBegin(), routes_.keyEnd()));
    inUse.unite(QSet<QString>(pinnedAppIDs_.begin(), pinnedAppIDs_.end()));
    inUse.unite(heardAppIDs_);
    inUse.unite(callIgnoredAppIDs_);
    inUse.unite(QSet<QString>(knownAppNames_.keyBegin(), knownAppNames_.keyEnd()));
    inUse.unite(presets_.appIDsInUse());

    QMap<QString, QString> owners;
    for (const QString& id : inUse)
        if (const auto owner = owningAppID(id)) owners.insert(id, *owner);
    if (owners.isEmpty()) return;

    CallDucking::log().info(
        QStringLiteral("Moving settings from %1 helpers to their apps").arg(owners.size()));
    const auto ownerOf = [&](const QString& id) { return owners.value(id, id); };
    const auto movedSet = [&](const QSet<QString>& ids) {
        QSet<QString> moved;
        for (const QString& id : ids)
            moved.insert(ownerOf(id));
        return moved;
    };
    setCallIgnoredAppIDs(movedSet(callIgnoredAppIDs_));
    setHeardAppIDs(movedSet(heardAppIDs_));
    // Two helpers of one app leave a single pin, where the first of them was.
    QStringList pins;
    for (const QString& id : pinnedAppIDs_)
        if (const QString moved = ownerOf(id); !pins.contains(moved)) pins.append(moved);
    setPinnedAppIDs(pins);

    for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
        const QString& helper = it.key();
        const QString& owner = it.value();

        // An owner that has a level or route of its own keeps it; the helper's is dropped.
        const std::optional<AppVolume> level =
            volumes_.contains(helper) ? std::optional(volumes_.value(helper)) : std::nullopt;
        AppLevels levels = volumes_;
        levels.remove(helper);
        setVolumes(levels);
        if (level && !volumes_.contains(owner)) {
            levels.insert(owner, *level);
            setVolumes(levels);
        }

        const std::optional<AppOutput> output =
            routes_.contains(helper) ? std::optional(routes_.value(helper)) : std::nullopt;
        AppOutputs outputs = routes_;
        outputs.remove(helper);
        setRoutes(outputs);
        if (output && !routes_.contains(owner)) {
            outputs.insert(owner, *output);
            setRoutes(outputs);
        }

        // The helper's name is not the app's.
        AppNames names = knownAppNames_;
        names.remove(helper);
        setKnownAppNames(names);
    }

    presets_.renameApps(owners);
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
