#include "model/ProcessTaps.hpp"

#include "audio/AudioPermission.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "model/AppList.hpp"
#include "model/PermissionWatch.hpp"
#include "platform/MainThread.hpp"
#include "platform/Observed.hpp"

#include <algorithm>
#include <vector>

namespace mufflin {

ProcessTaps::ProcessTaps(const AudioProcessMonitor& processes, OutputDeviceMonitor& devices,
                         AudioPermission& permission, PermissionWatch& permissionWatch, const AppList& apps,
                         Model model, QObject* parent)
    : QObject(parent), processes_(processes), devices_(devices), permission_(permission),
      permissionWatch_(permissionWatch), apps_(apps), model_(std::move(model)) {}

ProcessTaps::~ProcessTaps() = default;

void ProcessTaps::setStuckAppName(const std::optional<QString>& name) {
    platform::assignObserved(this, stuckAppName_, name, &ProcessTaps::stuckAppNameChanged);
}

// ---- The tap map --------------------------------------------------------------------------

std::shared_ptr<ProcessTap> ProcessTaps::tapFor(quint32 processID) const {
    const auto it = taps_.find(processID);
    return it == taps_.end() ? nullptr : it->second;
}

void ProcessTaps::insertTap(quint32 processID, std::shared_ptr<ProcessTap> tap) {
    startChecks_.erase(processID);
    auto& slot = taps_[processID];
    if (slot && slot != tap) slot->stop();
    slot = std::move(tap);
    if (!silenceWatch_.isRunning()) silenceWatch_ = runSilenceWatch(this);
    emit tapsChanged();
}

std::shared_ptr<ProcessTap> ProcessTaps::takeTap(quint32 processID) {
    const auto it = taps_.find(processID);
    if (it == taps_.end()) return nullptr;
    std::shared_ptr<ProcessTap> tap = std::move(it->second);
    taps_.erase(it);
    startChecks_.erase(processID);
    tap->stop();
    emit tapsChanged();
    return tap;
}

void ProcessTaps::removeAllTaps() {
    if (taps_.empty()) return;
    Taps taps;
    taps.swap(taps_);
    startChecks_.clear();
    for (auto& [id, tap] : taps)
        tap->stop();
    emit tapsChanged();
}

bool ProcessTaps::hasTap(quint32 processID, const std::optional<OutputDevice>& device) const {
    const auto tap = tapFor(processID);
    return tap && device && tap->outputDevice().uid == device->uid;
}

// ---- Following the processes --------------------------------------------------------------

void ProcessTaps::followProcesses() {
    platform::assertMainThread();
    const QList<AudioProcess>& processes = processes_.processes();

    // Taps of gone processes go.
    QSet<quint32> live;
    live.reserve(processes.size());
    for (const AudioProcess& p : processes)
        live.insert(p.id);
    std::vector<quint32> gone;
    for (const auto& [id, tap] : taps_)
        if (!live.contains(id)) gone.push_back(id);
    for (quint32 id : gone)
        takeTap(id);

    // A tap whose check waited for its process to play is checked now.
    for (const AudioProcess& p : processes) {
        if (!p.isPlaying) continue;
        const auto entry = tapsToCheck_.find(p.id);
        if (entry == tapsToCheck_.end()) continue;
        const QString name = *entry;
        tapsToCheck_.erase(entry);
        if (const auto tap = tapFor(p.id)) scheduleStartCheck(tap, name);
    }
    // What was kept about gone processes goes with them.
    tapsToCheck_.removeIf([&](const auto& entry) { return !live.contains(entry.key()); });
    deadTaps_.removeIf([&](const auto& entry) { return !live.contains(entry.key()); });
    std::erase_if(deadTapRetries_, [&](const auto& entry) { return !live.contains(entry.first); });

    const QDateTime now = Scheduler::shared().wallNow();
    silentTapIDs_.clear();
    for (const auto& [id, tap] : taps_)
        if (tap->checkHeard(now).isSilent) silentTapIDs_.insert(id);
}

// ---- Applying levels ----------------------------------------------------------------------

void ProcessTaps::applyLevel(const AudioApp& app, TapStart start) {
    applyLevel(app, model_.targets(app), start);
}

void ProcessTaps::applyLevel(const AudioApp& app, const LevelsInForce::Targets& targets, TapStart start) {
    platform::assertMainThread();
    const AppVolume& level = targets.level;
    const std::optional<OutputDevice>& target = targets.device;
    const std::optional<OutputDevice>& fallback = targets.fallback;
    const bool away = targets.away;
    const float gain = targets.gain;
    const EQ& eq = targets.eq;

    // A device is prepared once, before the first tap that moves sound to it, and not when
    // sound already plays there.
    bool prepare = away && !(target && outputsInUseBeforeRebuild_.contains(target->uid)) &&
                   std::none_of(app.processIDs.begin(), app.processIDs.end(),
                                [&](quint32 id) { return hasTap(id, target); });
    const bool needAlways = level.volume * level.volume != 1.0f || level.isMuted;
    const bool needWhilePlaying = away || eq != EQ{} || gain != 1.0f;

    for (quint32 processID : app.processIDs) {
        if (const auto tap = tapFor(processID); tap && target && tap->outputDevice().uid == target->uid) {
            // A slider drag ends here: four stores, no server call.
            tap->render().setTargetGain(gain);
            tap->render().setTargetEQ(float(eq.bass), float(eq.mids), float(eq.treble));
            continue;
        }
        if (const auto tap = tapFor(processID)) {
            if (!fallback || tap->outputDevice().uid != fallback->uid)
                devices_.rememberVolume(tap->outputDevice());
            takeTap(processID);
        }
        if (needAlways || (needWhilePlaying && app.playingProcessIDs.contains(processID))) {
            if (start == TapStart::queued) {
                queueTapStart(app.id);
                continue;
            }
            if (prepare && target) {
                devices_.prepareDevice(*target);
                prepare = false;
            }
            startTap(processID, app.name, target, gain, eq);
        }
    }
}

void ProcessTaps::applyLevels(const QList<AudioApp>& apps) {
    for (const AudioApp& app : apps)
        applyLevel(app, TapStart::queued);
}

void ProcessTaps::queueTapStart(const QString& appID) {
    if (queuedTapStarts_.contains(appID)) return;
    queuedTapStarts_.insert(appID);
    tapStartQueue_.push_back(appID);
    if (!tapStarts_.isRunning()) tapStarts_ = runTapStarts(this);
}

void ProcessTaps::clearTapStartQueue() {
    // The task that starts them finds nothing left and ends by itself (it may be the caller).
    tapStartQueue_.clear();
    queuedTapStarts_.clear();
}

Task ProcessTaps::runTapStarts(QPointer<ProcessTaps> self) {
    // A task starts on the loop, so the first batch comes after the pass that queued it.
    for (;;) {
        if (!self) co_return;
        for (int started = 0; started < tapStartsPerTurn && !self->tapStartQueue_.empty(); ++started) {
            const QString appID = self->tapStartQueue_.front();
            self->tapStartQueue_.pop_front();
            self->queuedTapStarts_.remove(appID);
            // Applied afresh: the app may have changed or gone since it was queued.
            if (const auto app = self->apps_.app(appID)) self->applyLevel(*app);
        }
        if (self->tapStartQueue_.empty()) break;
        // A turn of the loop between batches: a quit is heard at once.
        const bool slept = co_await sleepFor(0);
        if (!slept) co_return;
    }
    // Done: a start in the last batch may queue again and start the next run in this field.
    self->tapStarts_.detach();
    self->outputsInUseBeforeRebuild_.clear();
}

void ProcessTaps::rebuild() {
    platform::assertMainThread();
    QSet<QString> inUse;
    for (const auto& [id, tap] : taps_)
        inUse.insert(tap->outputDevice().uid);
    outputsInUseBeforeRebuild_ = inUse;

    const auto fallback = devices_.defaultDevice();
    for (const auto& [id, tap] : taps_)
        if (!fallback || tap->outputDevice().uid != fallback->uid)
            devices_.rememberVolume(tap->outputDevice());
    removeAllTaps();

    // The outputs in use before stay known until the queued starts are over.
    applyLevels(apps_.allApps());
    if (tapStartQueue_.empty()) outputsInUseBeforeRebuild_.clear();
}

// ---- Starting and checking taps -----------------------------------------------------------

void ProcessTaps::startTap(quint32 processID, const QString& appName,
                           const std::optional<OutputDevice>& device, float gain, const EQ& eq) {
    using State = AudioPermission::State;
    if (permission_.refresh() == State::missing) {
        model_.permissionNeeded();
        permissionWatch_.await();
        return;
    }
    // A tap may make the system ask for the permission: not while the user holds a button.
    if (permission_.state() == State::unknown && permissionWatch_.isMouseButtonPressed()) {
        permissionWatch_.waitForMouseUp();
        return;
    }
    if (deadTaps_.value(processID) > 1) return;
    if (!device) {
        model_.showError(QStringLiteral("No output device"));
        return;
    }

    // The tap starts at its targets: no ramp up from unity.
    auto tap = std::make_shared<ProcessTap>(processID, *device, gain, float(eq.bass), float(eq.mids),
                                            float(eq.treble));
    try {
        tap->start();
    } catch (const CoreAudioError& error) {
        tap->stop();
        model_.showError(appName + QStringLiteral(": ") + error.description());
        return;
    }
    insertTap(processID, tap);
    model_.showError(std::nullopt);
    scheduleStartCheck(tap, appName);
}

void ProcessTaps::scheduleStartCheck(const std::shared_ptr<ProcessTap>& tap, const QString& appName) {
    startChecks_[tap->processID()] = runStartCheck(this, tap, appName);
}

Task ProcessTaps::runStartCheck(QPointer<ProcessTaps> self, std::weak_ptr<ProcessTap> weakTap,
                                QString appName) {
    const bool slept = co_await sleepFor(startCheckDelay);
    const auto tap = weakTap.lock();
    if (!slept || !self || !tap || self->tapFor(tap->processID()) != tap) co_return;
    // Done waiting: the check may schedule the next one in this field.
    self->startChecks_.at(tap->processID()).detach();
    self->checkTapStart(tap, appName);
}

void ProcessTaps::checkTapStart(const std::shared_ptr<ProcessTap>& tap, const QString& appName) {
    using State = AudioPermission::State;
    const quint32 processID = tap->processID();
    const bool ran = tap->render().counter(RenderState::ioCycles) > 0;
    const auto& processes = processes_.processes();
    const auto process = std::find_if(processes.begin(), processes.end(),
                                      [&](const AudioProcess& p) { return p.id == processID; });
    const bool plays = process != processes.end() && process->isPlaying;

    if (permission_.refresh() == State::allowed) {
        if (ran)
            deadTaps_.remove(processID);
        else if (plays)
            retryTapStart(tap, appName);
        else
            // Silence proves nothing: look again once the process plays.
            tapsToCheck_.insert(processID, appName);
        return;
    }
    if (permission_.refresh() == State::missing) {
        releaseAll(appName);
        return;
    }
    // Undecided, and a playing process whose tap never ran: the permission is most likely
    // missing. But while a request is asking only that request may decide; calling it
    // missing here would drop every tap during the consent prompt and let a second request
    // start beside the first. Look again later instead: a request that ends in missing
    // leaves a tap that never runs, and its app silent.
    if (ran || !plays) return;
    const State again = permission_.state() == State::asking ? State::asking : permission_.refresh();
    if (again == State::asking) {
        scheduleStartCheck(tap, appName);
        return;
    }
    if (again != State::allowed && permission_.state() != State::missing)
        permission_.setState(State::missing);
    if (permission_.state() == State::missing) releaseAll(appName);
}

void ProcessTaps::retryTapStart(const std::shared_ptr<ProcessTap>& tap, const QString& appName) {
    const quint32 processID = tap->processID();
    const int tries = deadTaps_.value(processID) + 1;
    deadTaps_.insert(processID, tries);
    PermissionWatch::log().error(
        QStringLiteral("The audio server didn't start the tap for %1 (try %2); letting it play as normal")
            .arg(appName, QString::number(tries)));
    tap->stop();
    if (tapFor(processID) == tap) takeTap(processID);
    if (tries < 2)
        deadTapRetries_[processID] = runDeadTapRetry(this, processID);
    else
        setStuckAppName(appName);
}

Task ProcessTaps::runDeadTapRetry(QPointer<ProcessTaps> self, quint32 processID) {
    // Held by the taps, which live as long as the program; only a test's model goes first,
    // and that cancels it.
    const bool slept = co_await sleepFor(deadTapRetryDelay);
    if (!slept || !self) co_return;
    self->deadTapRetries_.at(processID).detach();
    self->deadTapRetries_.erase(processID);
    if (const auto app = self->apps_.appWithProcess(processID)) self->applyLevel(*app);
}

void ProcessTaps::retryStuck() {
    platform::assertMainThread();
    if (stuckAppName_) setStuckAppName(std::nullopt);
    deadTaps_.clear();
    applyLevels(apps_.allApps());
}

// ---- Teardown and silence -----------------------------------------------------------------

void ProcessTaps::scheduleTeardown() {
    platform::assertMainThread();
    teardown_ = runTeardown(this);
}

Task ProcessTaps::runTeardown(QPointer<ProcessTaps> self) {
    const bool slept = co_await sleepFor(teardownDelay);
    if (!slept || !self) co_return;
    // Apps back at full level, flat and on the default output play untouched again.
    for (const AudioApp& app : self->apps_.allApps()) {
        const LevelsInForce::Targets targets = self->model_.targets(app);
        if (targets.gain != 1.0f || targets.eq != EQ{} || targets.away) continue;
        for (quint32 processID : app.processIDs)
            self->takeTap(processID);
    }
}

Task ProcessTaps::runSilenceWatch(QPointer<ProcessTaps> self) {
    for (;;) {
        const bool slept = co_await sleepFor(silenceWatchInterval);
        if (!slept || !self) co_return;
        self->checkSilence();
        if (!self) co_return;
        // With no tap left and none counted silent there is nothing to watch: the program
        // stays asleep until the next tap starts the watch again.
        if (self->taps_.empty() && self->silentTapIDs_.isEmpty()) {
            self->silenceWatch_.detach();
            co_return;
        }
    }
}

void ProcessTaps::checkSilence() {
    if (taps_.empty() && silentTapIDs_.isEmpty()) return;
    const QDateTime now = Scheduler::shared().wallNow();
    QSet<quint32> silent;
    for (const auto& [id, tap] : taps_)
        if (tap->checkHeard(now).isSilent) silent.insert(id);
    if (silent != silentTapIDs_) model_.silenceChanged();
}

// ---- Letting go of every tap --------------------------------------------------------------

void ProcessTaps::releaseAll(const QString& seenWith) {
    platform::assertMainThread();
    PermissionWatch::log().notice(
        QStringLiteral("No System Audio Recording permission (seen with %1); letting go of all taps")
            .arg(seenWith));
    // Failed-start counts, pending checks and messages stay: they are about the processes,
    // not about the permission.
    removeAllTaps();
    clearTapStartQueue();
    model_.permissionNeeded();
    permissionWatch_.await();
}

QList<ProcessTaps::ActiveTap> ProcessTaps::activeTaps() const {
    QList<ActiveTap> rows;
    for (const AudioProcess& process : processes_.processes())
        if (const auto tap = tapFor(process.id)) rows.append({process, tap->stats(), tap->outputDevice()});
    return rows;
}

} // namespace mufflin
