#pragma once
// SavedAppSettings: what the user chose about each app, as the store keeps it: the saved
// levels, the pins in pin order, the apps ever heard, the names the apps were last seen
// with, the output routes and the apps ignored for calls. Each collection has its stored key
// and one setter, which writes the store on every assignment and notifies only when the
// value changed. Loaded from the store when made; the start-up housekeeping moves the
// settings of helper processes to their apps and drops fallback ids ("PID " and digits).
//
// Owned by VolumeController, which hands it the store; the rest of the model reads it and
// writes it only through the setters below. Main thread only.

#include "model/AppRecords.hpp"
#include "model/SettingsSchema.hpp"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace mufflin {

namespace platform {
class UserDefaults;
}

class SavedAppSettings final : public QObject {
    Q_OBJECT

public:
    using AppNames = QMap<QString, QString>;

    // The stored keys ("appVolumes" and "appOutputs" are in AppRecords).
    static constexpr char pinnedAppsKey[] = "pinnedApps";
    static constexpr char heardAppsKey[] = "heardApps";
    static constexpr char knownAppNamesKey[] = "knownAppNames";
    static constexpr char callIgnoredAppsKey[] = "callIgnoredApps";

    // Loads every collection; damage is reported and dropped, and nothing is written back.
    explicit SavedAppSettings(platform::UserDefaults& store, QObject* parent = nullptr);
    ~SavedAppSettings() override;

    // The saved levels and routes as stored under key; damage is reported and dropped.
    static AppLevels loadLevels(platform::UserDefaults& store, const QString& key);
    static AppOutputs loadRoutes(platform::UserDefaults& store, const QString& key);

    // Saved as "appVolumes".
    const AppLevels& volumes() const { return *volumes_; }
    // Saved as "pinnedApps", in pin order.
    const QStringList& pinnedAppIDs() const { return pinnedAppIDs_; }
    // Saved as "heardApps".
    const QSet<QString>& heardAppIDs() const { return heardAppIDs_; }
    // Saved as "knownAppNames".
    const AppNames& knownAppNames() const { return knownAppNames_; }
    // Saved as "appOutputs".
    const AppOutputs& routes() const { return routes_; }
    // Saved as "callIgnoredApps", in ascending plain order.
    const QSet<QString>& callIgnoredAppIDs() const { return callIgnoredAppIDs_; }

    void setVolumes(const AppLevels& volumes);
    // Writes one saved level; a default level removes the entry. Nothing when unchanged.
    void storeLevel(const AppVolume& level, const QString& appID);
    void setPinnedAppIDs(const QStringList& ids);
    void setHeardAppIDs(const QSet<QString>& ids);
    void setKnownAppNames(const AppNames& names);
    void setRoutes(const AppOutputs& routes);
    void setCallIgnoredAppIDs(const QSet<QString>& ids);
    // Sets a first-use flag the getting-started checklist reads ("startedChangingApp",
    // "startedPinningApp") unless it is set.
    void noteFirstUse(const settings::Flag& flag);
    // Notes the names of the listed apps and which of them were heard, each collection
    // written once for all of them; fallback ids are never noted.
    void noteApps(const QList<AudioApp>& apps);

    // ---- Start-up housekeeping -----------------------------------------------------------
    // Every app id any collection names.
    QSet<QString> appIDsInUse() const;
    // Moves the settings of each helper (a key of `owners`) to its app: two helpers of one
    // app leave one pin, where the first was; an app's own level and route win over its
    // helper's; the helper's name goes.
    void moveToOwners(const QMap<QString, QString>& owners);
    // Drops fallback ids from every collection.
    void prunePlaceholders();

signals:
    void volumesChanged();
    void pinnedAppIDsChanged();
    void heardAppIDsChanged();
    void knownAppNamesChanged();
    void routesChanged();
    void callIgnoredAppIDsChanged();

private:
    // Hands the store the saved levels as they are now, to encode when it needs them.
    void writeVolumes();

    platform::UserDefaults& store_;
    // The saved levels, shared with the store's encoder of "appVolumes": a level changes in
    // place, so a step of a drag neither copies nor encodes the others.
    std::shared_ptr<AppLevels> volumes_ = std::make_shared<AppLevels>();
    QStringList pinnedAppIDs_;
    QSet<QString> heardAppIDs_;
    AppNames knownAppNames_;
    AppOutputs routes_;
    QSet<QString> callIgnoredAppIDs_;
};

} // namespace mufflin
