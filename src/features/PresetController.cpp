/*
 * Chooses which preset is on, from the user's choices and from triggers, and keeps the working
 * levels and outputs copied from it. Changes in apps or callers lead to evaluateTriggers, which
 * records when each condition began to hold; a choice by hand is stamped in activate. Both end in
 * apply, where the latest start after the manual choice wins, else the manual choice stands.
 * setActive then loads the preset's contents, which can be edited without touching the stored
 * preset until they are saved into it.
 */
#include "features/PresetController.hpp"

#include "model/SavedData.hpp"
#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/system/Applications.hpp"

#include <QFileInfo>
#include <QPointer>

namespace mufflin {

namespace {

const platform::Logger& presetControllerLog() {
    static const platform::Logger log(QStringLiteral("Presets"));
    return log;
}

// Trigger starts, dismissals and manual choices are compared with each other, so their times must
// all come from this one clock.
QDateTime now() {
    return Scheduler::shared().wallNow();
}

// The workspace's name of an installed application, without ".app"; the id itself when
// none is installed under it.
QString installedAppName(const platform::Applications& workspace, const QString& bundleID) {
    const auto path = workspace.bundlePath(bundleID);
    if (!path) return bundleID;
    // An application without a readable name falls back to its bundle's file name, so "Music.app"
    // gives "Music".
    QString name = workspace.installedApplication(*path).value_or(platform::InstalledApplication{}).name;
    if (name.isEmpty()) name = QFileInfo(*path).fileName();
    return name.remove(QStringLiteral(".app"));
}

} // namespace

PresetController::PresetController(platform::UserDefaults& store, platform::Applications& workspace,
                                   QObject* parent)
    : QObject(parent), store_(store), workspace_(workspace) {
    // Assigned directly rather than through setPresets, so loading does not write the list back.
    presets_ = load(store_, QLatin1String(storageKey));

    // Both observers go with the controller (it is their context), so a gone controller
    // hears nothing.
    connect(&workspace_, &platform::Applications::runningApplicationsChanged, this,
            [this] { evaluateTriggers(); });
    connect(&workspace_, &platform::Applications::didActivateApplication, this,
            [this] { evaluateTriggers(); });

    // A condition that already holds at launch starts counting now and can switch its preset on.
    // Nobody outside can be connected yet, so the result is seen by reading the state, not by a
    // signal.
    evaluateTriggers();
}

PresetController::~PresetController() = default;

void PresetController::setPresets(const QList<Preset>& presets) {
    platform::assignSaved(this, presets_, presets, &PresetController::presetsChanged, [this] { save(); });
}

void PresetController::setLevels(const AppLevels& levels) {
    platform::assignObserved(this, levels_, levels, &PresetController::levelsChanged);
}

void PresetController::setOutputs(const AppOutputs& outputs) {
    platform::assignObserved(this, outputs_, outputs, &PresetController::outputsChanged);
}

QList<Preset> PresetController::load(platform::UserDefaults& store, const QString& key) {
    return SavedData::loadArray<Preset>(store, key);
}

void PresetController::save() {
    store_.set(QLatin1String(storageKey), SavedData::encodeArray(presets_));
}

std::optional<Preset> PresetController::activePreset() const {
    if (!activeID_) return std::nullopt;
    // An active id whose preset has left the list gives nothing, so callers must not take a set
    // activeID_ as proof that a preset exists.
    for (const Preset& preset : presets_)
        if (preset.id == *activeID_) return preset;
    return std::nullopt;
}

bool PresetController::isActivePresetModified() const {
    const auto active = activePreset();
    if (!active) return false;
    return levels_ != active->levels || outputs_ != active->outputs;
}

void PresetController::activate(const std::optional<QUuid>& id) {
    // One stamp serves both the dismissal and the manual choice. Choosing none is a choice too: it
    // holds back triggers that began at or before it, and only a later start overrides it.
    const QDateTime stamp = now();
    // Leaving a preset whose trigger holds dismisses that trigger, however it came in.
    if (activeID_ && id != activeID_ && conditionHolds_.contains(*activeID_)) {
        dismissed_.insert(*activeID_, stamp);
        // The old start is dropped so that, once the dismissal is over, the trigger gets a new
        // start later than this choice and can win again.
        triggeredSince_.removeIf([&](const auto& entry) { return entry.first == *activeID_; });
    }
    // Choosing a preset by hand lifts its own dismissal.
    if (id) dismissed_.remove(*id);
    manual_ = ManualChoice{id, stamp};
    apply();
}

void PresetController::toggle(const QUuid& id) {
    const bool known =
        std::any_of(presets_.begin(), presets_.end(), [&](const Preset& p) { return p.id == id; });
    // Passed on to activate, an unknown id would be recorded as the manual choice and could switch
    // the active preset off.
    if (!known) return;
    const auto active = activePreset();
    if (active && active->id == id)
        activate(std::nullopt);
    else
        activate(id);
}

void PresetController::saveIntoActive() {
    if (!activeID_) return;
    setContents(*activeID_, levels_, outputs_);
}

void PresetController::add(const Preset& preset) {
    QList<Preset> presets = presets_;
    presets.append(preset);
    setPresets(presets);
    // The new preset's condition may hold already, and no app event need follow to reveal it.
    evaluateTriggers();
}

void PresetController::setLevel(const QString& appID, const AppVolume& level) {
    AppLevels levels = levels_;
    levels.insert(appID, level);
    setLevels(levels);
}

void PresetController::resetApp(const QString& appID) {
    const auto active = activePreset();
    if (!active) return;
    // A listed app keeps an entry holding default values, while an unlisted one loses its entry.
    // Removing the latter matches the preset again, so that app no longer makes it count as
    // modified.
    AppLevels levels = levels_;
    if (active->levels.contains(appID))
        levels.insert(appID, AppVolume{});
    else
        levels.remove(appID);
    AppOutputs outputs = outputs_;
    if (active->outputs.contains(appID))
        outputs.insert(appID, AppOutput{}); // the default output, hiding a saved route
    else
        outputs.remove(appID);
    setLevels(levels);
    setOutputs(outputs);
}

void PresetController::setCallers(const QSet<QString>& callers, const QSet<QString>& ignored) {
    // Handled before the callers because it can change the answer for "any app" while the callers
    // stay the same.
    if (ignored != ignoredCallerIDs_) {
        ignoredCallerIDs_ = ignored;
        evaluateTriggers();
    }
    // A call that begins counts at once.
    if (!(callers - callerIDs_).isEmpty()) {
        // United, not replaced, so callers that just left still count. With A known and only B
        // reported, the set becomes A and B, and the wait below then runs to leave B alone.
        callerIDs_.unite(callers);
        evaluateTriggers();
    }
    // Nobody known is missing, so a pending end of call no longer applies.
    if (callers.contains(callerIDs_)) {
        callEnd_.cancel();
        return;
    }
    // Some known caller left: it keeps counting until the grace has passed without it.
    if (callEnd_.isRunning() && callEndIDs_ == callers) return;
    callEndIDs_ = callers;
    callEnd_ = endCallAfterGrace(this, callers);
}

// Both parameters are taken by value so that they live in the coroutine across the sleep;
// references could outlast what they refer to.
Task PresetController::endCallAfterGrace(QPointer<PresetController> self, QSet<QString> callers) {
    // The body starts later, when the controller may be gone: it is reached only through self.
    const bool slept = co_await sleepFor(callEndGrace);
    if (!slept || !self) co_return;
    self->callerIDs_ = callers;
    // Let go before evaluating: evaluation emits signals and calls onChange, and a setCallers made
    // from there would otherwise find this still running body in callEnd_.
    self->callEnd_.detach();
    self->evaluateTriggers();
}

void PresetController::renameApps(const QMap<QString, QString>& renames) {
    QList<Preset> presets;
    presets.reserve(presets_.size());
    for (const Preset& preset : presets_)
        presets.append(preset.renamingApps(
            renames, [this](const QString& bundleID) { return installedAppName(workspace_, bundleID); }));
    // Compared first, so renames that touch no preset cause no save.
    if (presets != presets_) setPresets(presets);
}

QSet<QString> PresetController::appIDsInUse() const {
    QSet<QString> ids;
    for (const Preset& preset : presets_) {
        // Covers levels, outputs and named triggers; an app that appears only as an icon is not
        // counted.
        ids.unite(QSet<QString>(preset.levels.keyBegin(), preset.levels.keyEnd()));
        ids.unite(QSet<QString>(preset.outputs.keyBegin(), preset.outputs.keyEnd()));
        if (preset.trigger && !preset.trigger->appID.isEmpty()) ids.insert(preset.trigger->appID);
    }
    return ids;
}

QUuid PresetController::addPreset(const AppLevels& levels, const AppOutputs& outputs) {
    Preset preset;
    // Numbered from the count, so names can repeat: with three presets, removing the first and
    // adding one gives "Preset 3" again. The id is what identifies a preset.
    preset.name = QStringLiteral("Preset %1").arg(presets_.size() + 1);
    preset.levels = levels;
    preset.outputs = outputs;
    add(preset);
    return preset.id;
}

QSet<QString> PresetController::runningAppIDs() const {
    QSet<QString> ids;
    for (const auto& app : workspace_.runningApplications())
        if (!app.isTerminated && !app.bundleIdentifier.isEmpty()) ids.insert(app.bundleIdentifier);
    return ids;
}

bool PresetController::conditionHolds(const Preset::Trigger& trigger, const QSet<QString>& running,
                                      const std::optional<QString>& front) const {
    using When = Preset::Trigger::When;
    switch (trigger.when) {
    case When::open:
        return running.contains(trigger.appID);
    case When::front:
        return front && *front == trigger.appID;
    // callerIDs_ still includes apps within the grace after leaving a call, so a short gap does
    // not end the condition.
    case When::usingMicrophone:
        // A named app counts even when it is ignored for calls; "any app" does not.
        if (!trigger.appID.isEmpty()) return callerIDs_.contains(trigger.appID);
        return !(callerIDs_ - ignoredCallerIDs_).isEmpty();
    }
    return false;
}

std::optional<QDateTime> PresetController::startOf(const QUuid& id) const {
    for (const auto& [presetID, start] : triggeredSince_)
        if (presetID == id) return start;
    return std::nullopt;
}

void PresetController::evaluateTriggers() {
    const QSet<QString> running = runningAppIDs();
    std::optional<QString> front;
    if (const auto app = workspace_.frontmostApplication(); app && !app->bundleIdentifier.isEmpty())
        front = app->bundleIdentifier;
    const QDateTime stamp = now();

    // Both are rebuilt from the current list, so a removed preset or one that lost its trigger
    // drops out without separate cleaning.
    QSet<QUuid> holds;
    QList<std::pair<QUuid, QDateTime>> starts;
    for (const Preset& preset : presets_) {
        if (!preset.trigger) continue;
        const bool holding = conditionHolds(*preset.trigger, running, front);
        const bool wasHolding = conditionHolds_.contains(preset.id);
        // Recorded before the dismissal checks can skip the rest, because later calls and activate
        // need to know that a dismissed condition still holds.
        if (holding) holds.insert(preset.id);

        if (const auto dismissedAt = dismissed_.constFind(preset.id); dismissedAt != dismissed_.constEnd()) {
            // The stretch that was dismissed is still going on, so it stays silent however long it
            // lasts.
            if (holding && wasHolding) continue;
            if (!holding) {
                // The wait is counted from the moment the condition stopped.
                if (wasHolding) dismissed_.insert(preset.id, stamp);
                continue;
            }
            // A condition that returns sooner than dismissalSeconds after stopping stays dismissed
            // for that whole new stretch, since the next evaluation finds it holding already.
            // Returning at exactly dismissalSeconds lifts the dismissal.
            if (dismissedAt->msecsTo(stamp) < dismissalSeconds * 1000) continue;
            dismissed_.remove(preset.id);
        }
        // An unbroken condition keeps its first start; one that stopped has lost it and begins
        // again at this stamp.
        if (holding) starts.append({preset.id, startOf(preset.id).value_or(stamp)});
    }
    conditionHolds_ = holds;
    triggeredSince_ = starts;
    apply();
}

void PresetController::apply() {
    const QDateTime cutoff = manual_ ? manual_->at : QDateTime();
    std::optional<std::pair<QUuid, QDateTime>> winner;
    for (const auto& entry : triggeredSince_) {
        // With a manual choice at 10:02 and starts at 10:01, 10:03 and 10:03, the first is passed
        // over and the second wins.
        if (manual_ && entry.second <= cutoff) continue;
        // Among equal starts the first in the list stays.
        if (!winner || entry.second > winner->second) winner = entry;
    }
    // When no trigger wins, the last manual choice comes back, so a preset chosen by hand returns
    // after a triggered one ends. Without either, no preset is on.
    std::optional<QUuid> target;
    if (winner)
        target = winner->first;
    else if (manual_)
        target = manual_->id;
    // Evaluation runs on every app change, and reloading the same preset each time would discard
    // unsaved level and output edits.
    if (target == activeID_) return;

    // Read before setActive moves activeID_, on which activePreset depends.
    const auto previous = activePreset();
    setActive(target);
    const auto current = activePreset();
    if (current || previous) {
        std::optional<QString> detail;
        // Only a switch made by a trigger carries a reason; one that follows the manual choice has
        // none.
        if (winner) detail = switchDetail(winner->first);
        emit switched(current, previous, detail);
    }
}

void PresetController::setActive(const std::optional<QUuid>& id) {
    std::optional<Preset> found;
    if (id) {
        for (const Preset& preset : presets_)
            if (preset.id == *id) {
                found = preset;
                break;
            }
    }
    presetControllerLog().info(QStringLiteral("%1 on").arg(switchAnnouncement(id)));
    std::optional<QUuid> active;
    // An id that is not in the list ends as no preset, with empty levels and outputs.
    if (found) active = found->id;
    platform::assignObserved(this, activeID_, active, &PresetController::activeIDChanged);
    setLevels(found ? found->levels : AppLevels());
    setOutputs(found ? found->outputs : AppOutputs());
    // Called last, so its receiver finds the id, levels and outputs of the same preset.
    if (onChange) onChange();
}

QString PresetController::switchAnnouncement(const std::optional<QUuid>& id) const {
    if (id) {
        // Positions count from one: the second of five reads "Preset 2 of 5". An id not found
        // reads as no preset.
        for (qsizetype i = 0; i < presets_.size(); ++i)
            if (presets_[i].id == *id)
                return QStringLiteral("Preset %1 of %2").arg(i + 1).arg(presets_.size());
    }
    return QStringLiteral("No preset");
}

std::optional<QString> PresetController::switchDetail(const QUuid& id) const {
    for (const Preset& preset : presets_) {
        if (preset.id != id) continue;
        if (!preset.trigger) return std::nullopt;
        return preset.trigger->summary();
    }
    return std::nullopt;
}

} // namespace mufflin
