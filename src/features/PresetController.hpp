#pragma once
// PresetController: holds the presets, knows which one is active, keeps the live per-app
// levels and outputs while one is, and decides which preset is in force. A preset comes
// into force by hand (activate, toggle) or by its trigger (its app open, in front or in a
// call, or any app in a call). The last manual choice stays in force until some trigger
// condition begins to hold after it; the most recent such start wins, and when none holds
// any more the manual choice is back. A preset left by hand while its trigger holds is
// dismissed until its condition stops and begins again at least 600 s later.
//
// Built by the application beside the volume model, which sets onChange (re-applies every
// app); the model reads the live state and hands over the apps in a call through
// PresetLevels; the tray icon follows switched(). Observes the
// Applications it is handed for running and front applications. Nothing of the switching state is
// stored; the list is saved under "presets" on every assignment. Main thread.

#include "features/Preset.hpp"
#include "model/PresetLevels.hpp"
#include "platform/Observed.hpp"
#include "platform/Task.hpp"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace mufflin {

namespace platform {
class UserDefaults;
class Applications;
} // namespace platform

class PresetController final : public QObject, public PresetLevels {
    Q_OBJECT
    // What views bind to; each property is in a form QML reads (see platform/Observed.hpp).
    Q_PROPERTY(QList<mufflin::Preset> presets READ presets NOTIFY presetsChanged)
    // The active preset's id in its stored text form; undefined when none is active.
    Q_PROPERTY(QVariant activeID READ activeIDForViews NOTIFY activeIDChanged)
    Q_PROPERTY(QVariantMap levels READ levelsForViews NOTIFY levelsChanged)
    Q_PROPERTY(QVariantMap outputs READ outputsForViews NOTIFY outputsChanged)

public:
    static constexpr char storageKey[] = "presets";
    // How long after it stopped a dismissed trigger must begin again to count.
    static constexpr qint64 dismissalSeconds = 600;
    // How long an app that left a call still counts as in it.
    static constexpr Seconds callEndGrace = 1.5;

    struct ManualChoice {
        std::optional<QUuid> id; // none: presets off
        QDateTime at;

        bool operator==(const ManualChoice&) const = default;
    };
    // Loads "presets" (without saving it back), starts observing the workspace and
    // evaluates the triggers once. The store and the workspace outlive it.
    PresetController(platform::UserDefaults& store, platform::Applications& workspace,
                     QObject* parent = nullptr);
    ~PresetController() override;

    // Called after every change of the active preset. Set once by the owner.
    std::function<void()> onChange;

    const QList<Preset>& presets() const { return presets_; }
    // Saves, changed or not.
    void setPresets(const QList<Preset>& presets);
    const std::optional<QUuid>& activeID() const { return activeID_; }
    const AppLevels& levels() const override { return levels_; }
    void setLevels(const AppLevels& levels);
    const AppOutputs& outputs() const override { return outputs_; }
    void setOutputs(const AppOutputs& outputs) override;

    // The presets stored under key; damage is reported and dropped.
    static QList<Preset> load(platform::UserDefaults& store, const QString& key);
    void save();

    std::optional<Preset> activePreset() const;
    bool isInForce() const override { return activeID_ && activePreset(); }
    // The live levels or outputs differ from the active preset's.
    bool isActivePresetModified() const;

    // A manual choice: the preset with this id, or presets off.
    void activate(const std::optional<QUuid>& id);
    // The shortcut's switch: the active preset goes off, any other comes on.
    void toggle(const QUuid& id);
    // Stores the live levels and outputs into the active preset.
    void saveIntoActive();
    // Appends and saves; the new preset is not made active.
    void add(const Preset& preset);

    // Edits of one stored preset, by id. Each saves the list and ends with evaluateTriggers;
    // an id that no preset has changes, saves and evaluates nothing. When the preset is the
    // active one, only the entries whose stored value changed reach the live levels and
    // outputs (onChange called when they do), so changes made in the panel since it came on
    // stay. A changed trigger forgets the preset's start and dismissal, and the manual
    // choice when it names the preset.
    //
    // Replaces the preset's levels and outputs.
    void setContents(const QUuid& id, const AppLevels& levels, const AppOutputs& outputs);
    void rename(const QUuid& id, const QString& name);
    // Changes the preset's level of one app in place; nothing when it lists none for the app.
    void updateLevel(const QUuid& id, const QString& appID, const std::function<void(AppVolume&)>& change);
    // Takes the app out of the preset's levels and outputs.
    void removeApp(const QUuid& id, const QString& appID);
    // Sets the app's level in the preset, replacing one that is there; its output stays.
    void addApp(const QUuid& id, const QString& appID, const AppVolume& level);
    // None: the derived icon.
    void setIcon(const QUuid& id, const std::optional<Preset::Icon>& icon);
    // None: switched only by hand or shortcut.
    void setTrigger(const QUuid& id, const std::optional<Preset::Trigger>& trigger);
    // Changes the condition of the preset's trigger; a preset without one stays as it is.
    void setTriggerWhen(const QUuid& id, Preset::Trigger::When when);

    // Deletes the preset (every one with this id) and its global shortcut, and forgets the
    // manual choice of it; the evaluation that follows decides what is in force. Saves and
    // evaluates even when no preset has the id. Not named delete, which is a keyword.
    void deletePreset(const QUuid& id);

    void setLevel(const QString& appID, const AppVolume& level) override;
    // Puts the app's live level and output back to what it has without changes.
    void resetApp(const QString& appID) override;
    // The apps in a call and the apps ignored for calls. A caller that leaves still counts
    // for callEndGrace.
    void setCallers(const QSet<QString>& callers, const QSet<QString>& ignored) override;
    // Renames app ids inside every preset.
    void renameApps(const QMap<QString, QString>& renames) override;
    QSet<QString> appIDsInUse() const override;
    // "Preset N", N one more than the presets there are.
    QUuid addPreset(const AppLevels& levels, const AppOutputs& outputs) override;

    void evaluateTriggers();

    // "Preset 2 of 3", or "No preset".
    QString switchAnnouncement(const std::optional<QUuid>& id) const;
    // The trigger's summary of that preset, if it has one.
    std::optional<QString> switchDetail(const QUuid& id) const;
    // Bundle identifiers of the running, not terminated applications.
    QSet<QString> runningAppIDs() const;

    // Switching bookkeeping, read by tests and diagnostics.
    const std::optional<ManualChoice>& manual() const { return manual_; }
    // Presets whose condition holds and that are not dismissed, with when it began to hold,
    // in the order of the list at the last evaluation.
    const QList<std::pair<QUuid, QDateTime>>& triggeredSince() const { return triggeredSince_; }
    const QMap<QUuid, QDateTime>& dismissed() const { return dismissed_; }
    const QSet<QUuid>& conditionHolds() const { return conditionHolds_; }
    const QSet<QString>& callerIDs() const { return callerIDs_; }

signals:
    void presetsChanged();
    void activeIDChanged();
    void levelsChanged();
    void outputsChanged();
    // After a switch that involves a preset, with the trigger's text as detail when a
    // trigger caused it.
    void switched(const std::optional<mufflin::Preset>& now, const std::optional<mufflin::Preset>& previous,
                  const std::optional<QString>& detail);

private:
    QVariant activeIDForViews() const { return activeID_ ? QVariant(uuidText(*activeID_)) : QVariant(); }
    QVariantMap levelsForViews() const { return platform::forViews(levels_); }
    QVariantMap outputsForViews() const { return platform::forViews(outputs_); }
    bool conditionHolds(const Preset::Trigger& trigger, const QSet<QString>& running,
                        const std::optional<QString>& front) const;
    void apply();
    void setActive(const std::optional<QUuid>& id);
    // Applies change to one preset, saves, and brings the live state and the triggers in line.
    void edit(const QUuid& id, const std::function<void(Preset&)>& change);
    static Task endCallAfterGrace(QPointer<PresetController> self, QSet<QString> callers);
    std::optional<QDateTime> startOf(const QUuid& id) const;

    platform::UserDefaults& store_;
    platform::Applications& workspace_;
    QList<Preset> presets_;
    std::optional<QUuid> activeID_;
    AppLevels levels_;
    AppOutputs outputs_;
    std::optional<ManualChoice> manual_;
    QList<std::pair<QUuid, QDateTime>> triggeredSince_;
    QSet<QUuid> conditionHolds_;
    QMap<QUuid, QDateTime> dismissed_;
    QSet<QString> callerIDs_;
    Task callEnd_;
    QSet<QString> callEndIDs_;
    QSet<QString> ignoredCallerIDs_;
};

} // namespace mufflin
