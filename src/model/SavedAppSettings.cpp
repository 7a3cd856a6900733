/*
 * Keeps the per-app collections in memory beside their stored form. The constructor fills the
 * fields directly, so loading sends no signal; later changes go through setters, which hand
 * assignSaved the field, the new value, the signal and a lambda that saves the field. noteApps,
 * moveToOwners and prunePlaceholders work out a new collection beside the current one and pass it
 * to its setter. storeLevel instead edits the levels in place, in a map shared with the encoder
 * the store runs later.
 */
#include "model/SavedAppSettings.hpp"

#include "model/SavedData.hpp"
#include "platform/Collation.hpp"
#include "platform/MainThread.hpp"
#include "platform/Observed.hpp"
#include "platform/UserDefaults.hpp"

#include <algorithm>
#include <optional>

namespace mufflin {

namespace {

using Kind = platform::UserDefaults::Kind;

// The strings of the array stored under key; what is not a string is dropped.
QStringList storedStrings(platform::UserDefaults& store, const QString& key) {
    QStringList strings;
    // An absent array counts as an empty list, so a first start needs no special case.
    for (const QVariant& element : store.arrayValue(key, Kind::String).value_or(QVariantList()))
        strings.append(element.toString());
    return strings;
}

QSet<QString> storedStringSet(platform::UserDefaults& store, const QString& key) {
    // Held in a local because both iterators below must come from the same list.
    const QStringList strings = storedStrings(store, key);
    return QSet<QString>(strings.begin(), strings.end());
}

// The names in the dictionary stored under key; what is not a string is dropped.
SavedAppSettings::AppNames storedNames(platform::UserDefaults& store, const QString& key) {
    SavedAppSettings::AppNames names;
    const QVariantMap dictionary = store.dictionaryValue(key, Kind::String).value_or(QVariantMap());
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        names.insert(it.key(), it.value().toString());
    return names;
}

} // namespace

SavedAppSettings::SavedAppSettings(platform::UserDefaults& store, QObject* parent)
    : QObject(parent), store_(store) {
    *volumes_ = loadLevels(store_, QLatin1String(appVolumesKey));
    // Order counts here, so the pins stay a list. A duplicate in the stored array survives
    // loading; moveToOwners is what folds it.
    pinnedAppIDs_ = storedStrings(store_, QLatin1String(pinnedAppsKey));
    heardAppIDs_ = storedStringSet(store_, QLatin1String(heardAppsKey));
    knownAppNames_ = storedNames(store_, QLatin1String(knownAppNamesKey));
    routes_ = loadRoutes(store_, QLatin1String(appOutputsKey));
    callIgnoredAppIDs_ = storedStringSet(store_, QLatin1String(callIgnoredAppsKey));
}

SavedAppSettings::~SavedAppSettings() = default;

// Loading can also write: when something does not decode, SavedData copies the stored bytes to a
// second key, so the store cannot be const.
AppLevels SavedAppSettings::loadLevels(platform::UserDefaults& store, const QString& key) {
    return SavedData::loadDictionary<AppVolume>(store, key);
}

AppOutputs SavedAppSettings::loadRoutes(platform::UserDefaults& store, const QString& key) {
    return SavedData::loadDictionary<AppOutput>(store, key);
}

// ---- The one write of each collection -----------------------------------------------------

using platform::assignSaved;

void SavedAppSettings::setVolumes(const AppLevels& volumes) {
    platform::assertMainThread();
    // Assigns into the shared map and leaves the pointer alone, so an encoder handed out earlier
    // sees the new levels too.
    assignSaved(this, *volumes_, volumes, &SavedAppSettings::volumesChanged, [this] { writeVolumes(); });
}

// The encoder shares the map, so it encodes the levels as they stand when it runs: if a level goes
// to 0.5 and then 0.6 before that, 0.6 is what gets encoded.
void SavedAppSettings::writeVolumes() {
    // Encoded when the store next reads or saves them: a slider drag writes the levels at
    // every step. The encoder holds the levels, not this object, which may go first.
    store_.setEncoded(QLatin1String(appVolumesKey),
                      [levels = volumes_] { return SavedData::encodeDictionary(*levels); });
}

void SavedAppSettings::storeLevel(const AppVolume& level, const QString& appID) {
    platform::assertMainThread();
    // A default level is stored as no entry at all, so from here on an empty next means "remove".
    const std::optional<AppVolume> next = level.isDefault() ? std::nullopt : std::optional(level);
    // Points into the map, so it is used only before the insert or remove below.
    const auto old = volumes_->constFind(appID);
    const bool hadOld = old != volumes_->cend();
    if (!next && !hadOld) return;
    if (next && hadOld && *next == *old) return;
    // One entry changes in place: a step of a drag copies none of the others.
    if (next)
        volumes_->insert(appID, *next);
    else
        volumes_->remove(appID);
    // The store cannot see a change made in place; a fresh encoder tells it. This comes before the
    // signal, so a listener finds the store already told.
    writeVolumes();
    emit volumesChanged();
}

void SavedAppSettings::setPinnedAppIDs(const QStringList& ids) {
    platform::assertMainThread();
    // The save lambdas here read the field, not the argument, so they rely on assignSaved
    // assigning before it calls them.
    assignSaved(this, pinnedAppIDs_, ids, &SavedAppSettings::pinnedAppIDsChanged,
                [this] { store_.set(QLatin1String(pinnedAppsKey), pinnedAppIDs_); });
}

void SavedAppSettings::setHeardAppIDs(const QSet<QString>& ids) {
    platform::assertMainThread();
    assignSaved(this, heardAppIDs_, ids, &SavedAppSettings::heardAppIDsChanged, [this] {
        // Any order will do; a sorted one keeps the file steady.
        store_.set(QLatin1String(heardAppsKey), platform::forViews(heardAppIDs_));
    });
}

void SavedAppSettings::setKnownAppNames(const AppNames& names) {
    platform::assertMainThread();
    assignSaved(this, knownAppNames_, names, &SavedAppSettings::knownAppNamesChanged,
                [this] { store_.set(QLatin1String(knownAppNamesKey), platform::forViews(knownAppNames_)); });
}

void SavedAppSettings::setRoutes(const AppOutputs& routes) {
    platform::assertMainThread();
    // Unlike the levels, the routes are encoded at once, within this call.
    assignSaved(this, routes_, routes, &SavedAppSettings::routesChanged,
                [this] { store_.set(QLatin1String(appOutputsKey), SavedData::encodeDictionary(routes_)); });
}

void SavedAppSettings::setCallIgnoredAppIDs(const QSet<QString>& ids) {
    platform::assertMainThread();
    assignSaved(this, callIgnoredAppIDs_, ids, &SavedAppSettings::callIgnoredAppIDsChanged, [this] {
        // A QSet has no dependable order; sorting makes equal sets give equal stored arrays.
        QStringList sorted(callIgnoredAppIDs_.begin(), callIgnoredAppIDs_.end());
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString& a, const QString& b) { return platform::plainCompare(a, b) < 0; });
        store_.set(QLatin1String(callIgnoredAppsKey), sorted);
    });
}

void SavedAppSettings::noteFirstUse(const settings::Flag& flag) {
    platform::assertMainThread();
    const QString name = settings::name(flag);
    // Looks first, so a flag that is already set costs no write on later uses.
    if (!store_.boolForKey(name)) store_.set(name, true);
}

// Collects the changes over the whole list, then calls each setter at most once. With a already
// heard and a, b, b playing, newlyHeard is {b} and the heard setter gets {a, b}.
void SavedAppSettings::noteApps(const QList<AudioApp>& apps) {
    AppNames names = knownAppNames_;
    bool namesChanged = false;
    QSet<QString> newlyHeard;
    for (const AudioApp& app : apps) {
        // Skips the app altogether: while it goes by a fallback name, its being heard is not noted
        // either.
        if (isPlaceholderName(app.name)) continue;
        // Looked up in the working copy, so if an id is listed twice with different names, the
        // last one stands.
        const auto known = names.constFind(app.id);
        if (known == names.cend() || *known != app.name) {
            names.insert(app.id, app.name);
            namesChanged = true;
        }
        if (app.isPlaying && !heardAppIDs_.contains(app.id)) newlyHeard.insert(app.id);
    }
    // The setters save even an equal value, so they are called only when something is new.
    if (namesChanged) setKnownAppNames(names);
    if (!newlyHeard.isEmpty()) setHeardAppIDs(heardAppIDs_ + newlyHeard);
}

// ---- Start-up housekeeping ------------------------------------------------------------------

QSet<QString> SavedAppSettings::appIDsInUse() const {
    // Being mentioned in one collection is enough, even if only as a known name.
    QSet<QString> inUse(volumes_->keyBegin(), volumes_->keyEnd());
    inUse.unite(QSet<QString>(routes_.keyBegin(), routes_.keyEnd()));
    inUse.unite(QSet<QString>(pinnedAppIDs_.begin(), pinnedAppIDs_.end()));
    inUse.unite(heardAppIDs_);
    inUse.unite(callIgnoredAppIDs_);
    inUse.unite(QSet<QString>(knownAppNames_.keyBegin(), knownAppNames_.keyEnd()));
    return inUse;
}

void SavedAppSettings::moveToOwners(const QMap<QString, QString>& owners) {
    // An id without an owner stays as it is. The lookup is a single step: with h to a and a to b,
    // h becomes a, not b.
    const auto ownerOf = [&](const QString& id) { return owners.value(id, id); };
    const auto movedSet = [&](const QSet<QString>& ids) {
        QSet<QString> moved;
        for (const QString& id : ids)
            moved.insert(ownerOf(id));
        return moved;
    };
    setCallIgnoredAppIDs(movedSet(callIgnoredAppIDs_));
    setHeardAppIDs(movedSet(heardAppIDs_));
    QStringList pins;
    // The first place wins: pins h1, x, h2 with both helpers owned by a become a, x.
    for (const QString& id : pinnedAppIDs_)
        if (const QString moved = ownerOf(id); !pins.contains(moved)) pins.append(moved);
    setPinnedAppIDs(pins);

    // Runs in key order, which settles ties: if h1 and h2 both belong to a and a has no level,
    // h1's level becomes a's and h2's is dropped.
    for (auto it = owners.cbegin(); it != owners.cend(); ++it) {
        const QString& helper = it.key();
        const QString& owner = it.value();

        // Copied out before the entry is removed, since it may be needed for the owner below.
        const std::optional<AppVolume> level =
            volumes_->contains(helper) ? std::optional(volumes_->value(helper)) : std::nullopt;
        AppLevels levels = *volumes_;
        levels.remove(helper);
        // If the helper had no level the map is unchanged, so no signal goes out, though the
        // setter still saves.
        setVolumes(levels);
        // The owner's own level stands. Otherwise levels, which already lacks the helper, gains
        // the owner and is set a second time.
        if (level && !volumes_->contains(owner)) {
            levels.insert(owner, *level);
            setVolumes(levels);
        }

        // The routes follow the same steps as the levels: copy out, remove, then give to an owner
        // that has none.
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
}

void SavedAppSettings::prunePlaceholders() {
    const auto isPlaceholder = [](const QString& id) { return isPlaceholderName(id); };
    // For the maps, removeIf passes an iterator, not the bare id, hence a second predicate.
    const auto isPlaceholderKey = [](const auto& entry) { return isPlaceholderName(entry.key()); };
    // Each collection is tested before it is copied, because its setter would save even an
    // unchanged one; a start without fallback ids writes nothing here.
    if (std::any_of(knownAppNames_.keyBegin(), knownAppNames_.keyEnd(), isPlaceholder)) {
        AppNames names = knownAppNames_;
        names.removeIf(isPlaceholderKey);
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
    if (std::any_of(volumes_->keyBegin(), volumes_->keyEnd(), isPlaceholder)) {
        // Edited as a copy: had the map itself been changed and passed, the setter would compare
        // it with itself and signal nothing.
        AppLevels levels = *volumes_;
        levels.removeIf(isPlaceholderKey);
        setVolumes(levels);
    }
    if (std::any_of(routes_.keyBegin(), routes_.keyEnd(), isPlaceholder)) {
        AppOutputs outputs = routes_;
        outputs.removeIf(isPlaceholderKey);
        setRoutes(outputs);
    }
}

} // namespace mufflin
