#include "model/HotKeys.hpp"

#include "platform/NotificationCenter.hpp"
#include "platform/hotkeys/X11HotKeys.hpp"
#include "platform/system/Workspace.hpp"

#include <algorithm>

namespace mufflin {

namespace {

std::optional<HotKeys::Action> actionForNumber(quint32 number) {
    for (HotKeys::Action action : HotKeys::allActions)
        if (quint32(action) == number) return action;
    return std::nullopt;
}

// The same targets with the same combinations, in any order.
bool sameShortcuts(const HotKeys::Shortcuts& a, const HotKeys::Shortcuts& b) {
    if (a.size() != b.size()) return false;
    for (const auto& wanted : a) {
        const auto found =
            std::find_if(b.begin(), b.end(), [&](const auto& entry) { return entry.first == wanted.first; });
        if (found == b.end() || !(found->second == wanted.second)) return false;
    }
    return true;
}

QSet<qint32> runningPids() {
    QSet<qint32> pids;
    if (!platform::Workspace::isInstalled()) return pids;
    for (const auto& app : platform::Workspace::shared().runningApplications())
        pids.insert(app.pid);
    return pids;
}

} // namespace

QPointer<HotKeys> HotKeys::current_;

HotKeys::HotKeys(Handler handler, std::unique_ptr<platform::HotKeyRegistrar> registrar, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), registrar_(std::move(registrar)) {
    if (!registrar_) registrar_ = std::make_unique<platform::X11HotKeys>();
    registrar_->onPress = [this](quint32 number) { dispatch(number); };
    current_ = this;

    // A combination another program held may be free once that program has quit.
    if (platform::Workspace::isInstalled()) {
        runningPids_ = runningPids();
        connect(&platform::Workspace::shared(), &platform::Workspace::runningApplicationsChanged, this,
                [this] {
                    const QSet<qint32> now = runningPids();
                    const bool someQuit = !(runningPids_ - now).isEmpty();
                    runningPids_ = now;
                    if (someQuit) retryFailed();
                });
    }
}

HotKeys::~HotKeys() {
    unregisterAll();
    registrar_->onPress = nullptr;
}

HotKeys* HotKeys::current() {
    return current_.data();
}

std::optional<qint32> HotKeys::failure(const Target& target) const {
    const auto found = failed_.constFind(target);
    if (found == failed_.constEnd()) return std::nullopt;
    return *found;
}

HotKeys::Shortcuts HotKeys::wantedShortcuts() const {
    Shortcuts wanted;
    if (!enabled_ || paused_) return wanted;
    for (Action action : allActions) {
        const Target target = Target::action(action);
        if (const auto stored = shortcut(target)) wanted.append({target, *stored});
    }
    // Taken as stored, whether or not the preset still exists: deleting a preset clears its
    // entry.
    for (const auto& [id, stored] : presetShortcuts())
        wanted.append({Target::preset(id), stored});
    return wanted;
}

void HotKeys::registerHotKeys() {
    const Shortcuts wanted = wantedShortcuts();
    if (sameShortcuts(wanted, attempted_)) return;

    const QHash<Target, qint32> failedBefore = failed_;
    unregisterAll();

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
            registrar_->registerHotKey(wantedShortcut.keyCode, wantedShortcut.modifiers, number);
        if (registration.status != platform::HotKeyRegistrar::noError)
            failed_.insert(target, registration.status);
        else if (registration.ref != 0)
            refs_.append(registration.ref);
    }
    // Failed targets count as attempted: the same wanted map next time does nothing.
    attempted_ = wanted;

    if (failed_ != failedBefore)
        platform::NotificationCenter::defaultCenter().post(QLatin1String(failedDidChange),
                                                           QVariant::fromValue(static_cast<QObject*>(this)));
}

void HotKeys::unregisterAll() {
    for (const auto ref : std::as_const(refs_))
        registrar_->unregisterHotKey(ref);
    refs_.clear();
    presetNumbers_.clear();
    attempted_.clear();
    failed_.clear();
}

void HotKeys::dispatch(quint32 number) {
    std::optional<Target> target;
    if (const auto action = actionForNumber(number))
        target = Target::action(*action);
    else if (const auto found = presetNumbers_.constFind(number); found != presetNumbers_.constEnd())
        target = Target::preset(*found);
    if (target && handler_) handler_(*target);
}

void HotKeys::retryFailed() {
    if (failed_.isEmpty()) return;
    attempted_.clear();
    registerHotKeys();
}

} // namespace mufflin
