/*
 * Brings the registrar in line with the stored shortcuts, records what became of each one, and
 * turns presses back into targets. Registration works in whole passes: the wanted list is compared
 * with the last attempted one and, on a difference, the old set is dropped, the new one registered
 * and the pass committed. Results arrive as a status returned at once and as later answers;
 * failed_ and triggers_ hold them for the queries. Presses and answers carry only a number, which
 * targetFor maps back to an action or preset. Observers are notified by comparing both maps before
 * and after a change.
 */
#include "model/HotKeys.hpp"

#include "model/AppRecords.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/OutsideText.hpp"
#include "platform/hotkeys/PortalHotKeys.hpp"
#include "platform/system/Applications.hpp"

#include <algorithm>

namespace mufflin {

namespace {

// Compares with the known actions instead of casting, so a preset's number or a stray one gives
// nullopt and not an invalid enum value.
std::optional<HotKeys::Action> actionForNumber(quint32 number) {
    for (HotKeys::Action action : HotKeys::allActions)
        if (quint32(action) == number) return action;
    return std::nullopt;
}

// The same targets with the same combinations, in any order.
bool sameShortcuts(const HotKeys::Shortcuts& a, const HotKeys::Shortcuts& b) {
    // With equal sizes a search in one direction is enough, as long as a target appears once per
    // list: {A, B} against {A, C} fails at B.
    if (a.size() != b.size()) return false;
    for (const auto& wanted : a) {
        const auto found =
            std::find_if(b.begin(), b.end(), [&](const auto& entry) { return entry.first == wanted.first; });
        if (found == b.end() || !(found->second == wanted.second)) return false;
    }
    return true;
}

QSet<qint32> runningPids(const platform::Applications& workspace) {
    QSet<qint32> pids;
    for (const auto& app : workspace.runningApplications())
        pids.insert(app.pid);
    return pids;
}

} // namespace

// Points to the instance constructed last. The QPointer turns null when that instance is
// destroyed, so current() can return null.
QPointer<HotKeys> HotKeys::current_;

HotKeys::HotKeys(const platform::UserDefaults& store, const platform::Applications& workspace,
                 Handler handler, std::unique_ptr<platform::HotKeyRegistrar> registrar, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), store_(store), registrar_(std::move(registrar)) {
    if (!registrar_) registrar_ = platform::sessionHotKeys();
    // Both callbacks capture this, so the destructor has to clear them.
    registrar_->onPress = [this](quint32 number) { dispatch(number); };
    registrar_->onAnswer = [this](const std::vector<platform::HotKeyRegistrar::Answer>& answers) {
        answered(answers);
    };
    // The starting point for announce, which posts reachDidChange only once the reach differs from
    // this.
    announcedReach_ = registrar_->reach();
    current_ = this;

    // A combination another program held may be free once that program has quit.
    runningPids_ = runningPids(workspace);
    connect(&workspace, &platform::Applications::runningApplicationsChanged, this, [this, &workspace] {
        const QSet<qint32> now = runningPids(workspace);
        // Pids 10 and 11 before and 11 and 12 now leave 10, so something quit. A mere launch
        // leaves an empty set and causes no retry.
        const bool someQuit = !(runningPids_ - now).isEmpty();
        runningPids_ = now;
        if (someQuit) retryFailed();
    });
}

HotKeys::~HotKeys() {
    unregisterAll();
    registrar_->commit();
    // registrar_ is destroyed only after this body, so the callbacks go first: nothing it does
    // while being torn down can then call into a half-destroyed object.
    registrar_->onPress = nullptr;
    registrar_->onAnswer = nullptr;
}

HotKeys* HotKeys::current() {
    return current_.data();
}

// nullopt only means that no failure is recorded: the target may work, may still await its answer
// or may not have been attempted.
std::optional<qint32> HotKeys::failure(const Target& target) const {
    const auto found = failed_.constFind(target);
    if (found == failed_.constEnd()) return std::nullopt;
    return *found;
}

std::optional<QStringList> HotKeys::workingKeyCaps(const Target& target) const {
    const auto attempted = std::find_if(attempted_.cbegin(), attempted_.cend(),
                                        [&](const auto& entry) { return entry.first == target; });
    if (attempted == attempted_.cend() || failed_.contains(target)) return std::nullopt;
    // A target without a known trigger gives an empty string here, which the check below takes as
    // not bound yet.
    const QString desktopTrigger = triggers_.value(target);
    // A desktop that binds the shortcuts itself has bound this one once it names its keys.
    if (registrar_->answersLater() && desktopTrigger.trimmed().isEmpty()) return std::nullopt;
    return desktopCaps(desktopTrigger, attempted->second).value_or(attempted->second.keyCaps());
}

std::optional<QString> HotKeys::trigger(const Target& target) const {
    const auto found = triggers_.constFind(target);
    if (found == triggers_.constEnd()) return std::nullopt;
    return *found;
}

// Built from the action's name or the preset's id alone, so it stays the same between passes,
// unlike the number, which depends on the order of the presets. A target that is no action must
// hold a preset.
QString HotKeys::registrationId(const Target& target) {
    if (const auto action = target.asAction()) return name(*action);
    return QStringLiteral("preset-") + uuidText(*target.asPreset());
}

QString HotKeys::description(const Target& target) const {
    if (const auto action = target.asAction()) return title(*action);
    // presetName is an optional callback; without it, or when it returns an empty name, the
    // general wording is used.
    const QString preset = presetName ? presetName(*target.asPreset()) : QString();
    if (preset.isEmpty()) return QStringLiteral("Turn a preset on or off");
    // The desktop shows it in its own shortcut settings.
    return QStringLiteral("Turn the preset “%1” on or off").arg(platform::shownName(preset));
}

HotKeys::Shortcuts HotKeys::wantedShortcuts() const {
    Shortcuts wanted;
    // An empty list makes registerHotKeys release whatever is registered, so disabling and pausing
    // need no path of their own.
    if (!enabled_ || paused_) return wanted;
    for (Action action : allActions) {
        const Target target = Target::action(action);
        if (const auto stored = shortcut(store_, target)) wanted.append({target, *stored});
    }
    // Taken as stored, whether or not the preset still exists: deleting a preset clears its
    // entry.
    for (const auto& [id, stored] : presetShortcuts(store_))
        wanted.append({Target::preset(id), stored});
    return wanted;
}

void HotKeys::registerHotKeys() {
    const Shortcuts wanted = wantedShortcuts();
    if (sameShortcuts(wanted, attempted_)) return;

    // Copied before unregisterAll empties both maps. A new pass that ends with the same failures
    // and triggers then posts nothing for them.
    const QHash<Target, qint32> failedBefore = failed_;
    const QHash<Target, QString> triggersBefore = triggers_;
    unregisterAll();

    // Preset numbers are handed out anew in each pass, in list order: firstPresetNumber, then one
    // more for each further preset. They must not overlap the action values, because targetFor
    // tries the actions first.
    quint32 nextPresetNumber = firstPresetNumber;
    for (const auto& [target, wantedShortcut] : wanted) {
        quint32 number = 0;
        if (const auto action = target.asAction()) {
            number = quint32(*action);
        } else {
            number = nextPresetNumber++;
            presetNumbers_.insert(number, *target.asPreset());
        }
        const auto registration =
            registrar_->registerHotKey({wantedShortcut.keyCode, wantedShortcut.modifiers, number,
                                        registrationId(target), description(target)});
        if (registration.status != platform::HotKeyRegistrar::noError)
            failed_.insert(target, registration.status);
        // A refused registration may be kept for another way to the keys.
        if (registration.ref != 0) refs_.append(registration.ref);
    }
    // unregisterAll leaves committing to its caller, so this one call covers the removals and the
    // new registrations.
    registrar_->commit();
    // Failed targets count as attempted: the same wanted map next time does nothing.
    attempted_ = wanted;

    // Comes last, so that an observer calling workingKeyCaps finds attempted_ already filled.
    announce(failedBefore, triggersBefore);
}

// Forgets everything about the last pass, not just the registrations, so callers that need the old
// results must copy them first.
void HotKeys::unregisterAll() {
    for (const auto ref : std::as_const(refs_))
        registrar_->unregisterHotKey(ref);
    refs_.clear();
    presetNumbers_.clear();
    attempted_.clear();
    failed_.clear();
    triggers_.clear();
}

// A number that is neither an action nor in the present pass's map gives nullopt, which dispatch
// and answered ignore.
std::optional<HotKeys::Target> HotKeys::targetFor(quint32 number) const {
    if (const auto action = actionForNumber(number)) return Target::action(*action);
    if (const auto found = presetNumbers_.constFind(number); found != presetNumbers_.constEnd())
        return Target::preset(*found);
    return std::nullopt;
}

void HotKeys::dispatch(quint32 number) {
    const auto target = targetFor(number);
    if (target && handler_) handler_(*target);
}

// Answers belong to the last pass: the registrar drops those of passes it has ended.
void HotKeys::answered(const std::vector<platform::HotKeyRegistrar::Answer>& answers) {
    const QHash<Target, qint32> failedBefore = failed_;
    const QHash<Target, QString> triggersBefore = triggers_;
    // Each answer replaces both facts about its target: noError lifts an earlier failure, and an
    // empty trigger erases the known one. Targets without an answer in this batch keep what they
    // had.
    for (const auto& answer : answers) {
        const auto target = targetFor(answer.number);
        if (!target) continue;
        if (answer.status != platform::HotKeyRegistrar::noError)
            failed_.insert(*target, answer.status);
        else
            failed_.remove(*target);
        if (answer.trigger.isEmpty())
            triggers_.remove(*target);
        else
            triggers_.insert(*target, answer.trigger);
    }
    announce(failedBefore, triggersBefore);
}

void HotKeys::announce(const QHash<Target, qint32>& failedBefore,
                       const QHash<Target, QString>& triggersBefore) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The reach first: what a failure means depends on it.
    if (reach() != announcedReach_) {
        // Stored before posting, so an observer that leads back into announce does not cause the
        // same change to be posted again.
        announcedReach_ = reach();
        center.post(reachDidChange, this);
    }
    if (failed_ != failedBefore) center.post(failedDidChange, this);
    if (triggers_ != triggersBefore) center.post(triggersDidChange, this);
}

// Only a combination another program holds can come free when a program quits; a desktop
// that refused one would only be asked again.
void HotKeys::retryFailed() {
    const bool held = std::any_of(failed_.cbegin(), failed_.cend(),
                                  [](qint32 status) { return status == platform::HotKeyRegistrar::inUse; });
    if (!held) return;
    // Without this, registerHotKeys would find the wanted list unchanged and return. failed_ is
    // left alone, so the pass can compare against it and a combination that is still held is not
    // announced again.
    attempted_.clear();
    registerHotKeys();
}

} // namespace mufflin
