// VolumeController: tap management. For every listed app it works out the output its
// processes play to, one final gain and three equaliser gains, and brings the process taps
// in line: new targets for a running tap, a new tap where a process needs one, a move to
// another output, the start check 1.5 s after each start with one retry, the teardown of
// unneeded taps 2 s after the last change, the silence watch and the rebuild after a new
// default output. The only thing shared with an IO thread is each tap's RenderState.
#include "model/VolumeController.hpp"

#include "platform/MainThread.hpp"

#include "audio/AudioPermission.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"

#include <algorithm>

namespace mufflin {

// ---- Looking things up ----------------------------------------------------------------

QList<AudioApp> VolumeController::allApps() const {
    QList<AudioApp> apps;
    apps.reserve(pinnedApps_.size() + playingApps_.size() + silentApps_.size() + hiddenApps_.size());
    apps << pinnedApps_ << playingApps_ << silentApps_ << hiddenApps_;
    return apps;
}

std::optional<AudioApp> VolumeController::listedApp(const QString& appID) const {
    const auto it = listedByID_.constFind(appID);
    if (it == listedByID_.cend()) return std::nullopt;
    return *it;
}

std::optional<AudioApp> VolumeController::listedAppWithProcess(quint32 processID) const {
    for (const QList<AudioApp>* group : {&pinnedApps_, &playingApps_, &silentApps_, &hiddenApps_})
        for (const AudioApp& app : *group)
            if (app.processIDs.contains(processID)) return app;
    return std::nullopt;
}

std::optional<OutputDevice> VolumeController::defaultDevice() const {
    const AudioObjectID id = devices_->defaultDeviceID();
    for (const OutputDevice& device : devices_->devices())
        if (device.id == id) return device;
    return std::nullopt;
}

std::optional<OutputDevice> VolumeController::routedDevice(const AudioApp& app) const {
    if (const auto chosen = route(app.id)) {
        for (const OutputDevice& device : devices_->devices())
            if (device.uid == chosen->uid) return device;
    }
    return defaultDevice();
}

bool VolumeController::isRoutedAway(const AudioApp& app) const {
    const auto routed = routedDevice(app);
    const auto fallback = defaultDevice();
    if (!fallback) return routed.has_value();
    return routed && routed->uid != fallback->uid;
}

OutputSound::Tone VolumeController::tone(const AudioApp& app) const {
    return tone(routedDevice(app), isRoutedAway(app));
}

OutputSound::Tone VolumeController::tone(const std::optional<OutputDevice>& routed, bool away) const {
    return outputSound_.tone(away ? routed : std::nullopt);
}

float VolumeController::tapGain(const AudioApp& app) const {
    return tapGain(app, effectiveLevel(app.id), tone(app));
}

float VolumeController::tapGain(const AudioApp& app, const AppVolume& level,
                                const OutputSound::Tone& settings) const {
    // The slider position is squared; the app's boost and the output's louder setting use
    // the same factor and multiply when both are on.
    const float levelGain = level.isMuted ? 0.0f : level.volume * level.volume;
    const float amount = float(settings.boostAmount);
    const float boost = (amount + 1) * (amount + 1);
    const float duck = calls_.isDuckExempt(app.id) ? 1.0f : calls_.duckLevel() * calls_.duckLevel();
    const float output = settings.isLouder ? boost : 1.0f;
    const float own = level.isBoosted ? levelGain * boost : levelGain;
    return duck * (output * own);
}

EQ VolumeController::eqGains(const AudioApp& app) const {
    return eqGains(effectiveLevel(app.id), tone(app));
}

EQ VolumeController::eqGains(const AppVolume& level, const OutputSound::Tone& settings) {
    // The app's own switch applies the output's curve to that app alone.
    return settings.isEQOn || level.isEQOn ? settings.eq : EQ{};
}

bool VolumeController::hasTap(quint32 processID, const std::optional<OutputDevice>& device) const {
    const auto tap = tapFor(processID);
    return tap && device && tap->outputDevice().uid == device->uid;
}

// ---- Applying levels --------------------------------------------------------------------

void VolumeController::applyLevel(const AudioApp& app, TapStart start) {
    const AppVolume level = effectiveLevel(app.id);
    const std::optional<OutputDevice> target = routedDevice(app);
    const std::optional<OutputDevice> fallback = defaultDevice();
    const bool away = fallback ? target && target->uid != fallback->uid : target.has_value();
    const OutputSound::Tone settings = tone(target, away);
    const float gain = tapGain(app, level, settings);
    const EQ eq = eqGains(level, settings);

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
                devices_->rememberVolume(tap->outputDevice());
            takeTap(processID);
        }
        if (needAlways || (needWhilePlaying && app.playingProcessIDs.contains(processID))) {
            if (start == TapStart::queued) {
                queueTapStart(app.id);
                continue;
            }
            if (prepare && target) {
                devices_->prepareDevice(*target);
                prepare = false;
            }
            startTap(processID, app.name, target, gain, eq.bass, eq.mids, eq.treble);
        }
    }
}

void VolumeController::applyLevels(const QList<AudioApp>& apps) {
    for (const AudioApp& app : apps)
        applyLevel(app, TapStart::queued);
}

void VolumeController::queueTapStart(const QString& appID) {
    if (queuedTapStarts_.contains(appID)) return;
    queuedTapStarts_.insert(appID);
    tapStartQueue_.push_back(appID);
    if (!tapStarts_.isRunning()) tapStarts_ = runTapStarts(this);
}

void VolumeController::clearTapStartQueue() {
    // The task that starts them finds nothing left and ends by itself (it may be the caller).
    tapStartQueue_.clear();
    queuedTapStarts_.clear();
}

Task VolumeController::runTapStarts(QPointer<VolumeController> self) {
    // A task starts on the loop, so the first batch comes after the pass that queued it.
    for (;;) {
        if (!self) co_return;
        for (int started = 0; started < tapStartsPerTurn && !self->tapStartQueue_.empty(); ++started) {
            const QString appID = self->tapStartQueue_.front();
            self->tapStartQueue_.pop_front();
            self->queuedTapStarts_.remove(appID);
            // Applied afresh: the app may have changed or gone since it was queued.
            if (const auto app = self->listedApp(appID)) self->applyLevel(*app);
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

void VolumeController::reapplyAll() {
    platform::assertMainThread();
    applyLevels(allApps());
    scheduleBoostTeardown();
    watchOutputLevels();
}

void VolumeController::watchOutputLevels() {
    QSet<AudioObjectID> watched;
    for (const auto& [device, apps] : appsByOutput())
        watched.insert(device.id);
    devices_->watchLevels(watched);
}

void VolumeController::rebuildTaps() {
    QSet<QString> inUse;
    for (const auto& [id, tap] : taps_)
        inUse.insert(tap->outputDevice().uid);
    outputsInUseBeforeRebuild_ = inUse;

    const auto fallback = defaultDevice();
    for (const auto& [id, tap] : taps_)
        if (!fallback || tap->outputDevice().uid != fallback->uid)
            devices_->rememberVolume(tap->outputDevice());
    removeAllTaps();

    // The outputs in use before stay known until the queued starts are over.
    applyLevels(allApps());
    if (tapStartQueue_.empty()) outputsInUseBeforeRebuild_.clear();
}

void VolumeController::outputsChanged() {
    outputSound_.noteDevices(devices_->devices(), defaultDevice());
    // Creating or destroying a tap's aggregate device refreshes the list too. Applying every
    // app then would restart a tap that just failed (which fails again and refreshes again)
    // and cut short the wait before a dead tap's retry.
    if (devices_->devices() != appliedOutputs_ || devices_->defaultDeviceID() != appliedDefaultOutput_) {
        appliedOutputs_ = devices_->devices();
        appliedDefaultOutput_ = devices_->defaultDeviceID();
        applyLevels(allApps());
    }
    watchOutputLevels();
}

// ---- Starting and checking taps -----------------------------------------------------------

void VolumeController::startTap(quint32 processID, const QString& appName,
                                const std::optional<OutputDevice>& device, float gain, double bass,
                                double mids, double treble) {
    using State = AudioPermission::State;
    auto& permission = AudioPermission::shared();
    if (permission.refresh() == State::missing) {
        if (onPermissionNeeded) onPermissionNeeded();
        permissionWatch_.await();
        return;
    }
    // A tap may make the system ask for the permission: not while the user holds a button.
    if (permission.state() == State::unknown && PermissionWatch::isMouseButtonPressed()) {
        permissionWatch_.waitForMouseUp();
        return;
    }
    if (deadTaps_.value(processID) > 1) return;
    if (!device) {
        setErrorMessage(QStringLiteral("No output device"));
        return;
    }

    // The tap starts at its targets: no ramp up from unity.
    auto tap =
        std::make_shared<ProcessTap>(processID, *device, gain, float(bass), float(mids), float(treble));
    try {
        tap->start();
    } catch (const CoreAudioError& error) {
        tap->stop();
        setErrorMessage(appName + QStringLiteral(": ") + error.description());
        return;
    }
    insertTap(processID, tap);
    if (errorMessage_) setErrorMessage(std::nullopt);
    scheduleStartCheck(tap, appName);
}

void VolumeController::scheduleStartCheck(const std::shared_ptr<ProcessTap>& tap, const QString& appName) {
    startChecks_[tap->processID()] = runStartCheck(this, tap, appName);
}

Task VolumeController::runStartCheck(QPointer<VolumeController> self, std::weak_ptr<ProcessTap> weakTap,
                                     QString appName) {
    const bool slept = co_await sleepFor(startCheckDelay);
    const auto tap = weakTap.lock();
    if (!slept || !self || !tap || self->tapFor(tap->processID()) != tap) co_return;
    // Done waiting: the check may schedule the next one in this field.
    self->startChecks_.at(tap->processID()).detach();
    self->checkTapStart(tap, appName);
}

void VolumeController::checkTapStart(const std::shared_ptr<ProcessTap>& tap, const QString& appName) {
    using State = AudioPermission::State;
    auto& permission = AudioPermission::shared();
    const quint32 processID = tap->processID();
    const bool ran = tap->render().counter(RenderState::ioCycles) > 0;
    const auto& processes = processes_->processes();
    const auto process = std::find_if(processes.begin(), processes.end(),
                                      [&](const AudioProcess& p) { return p.id == processID; });
    const bool plays = process != processes.end() && process->isPlaying;

    if (permission.refresh() == State::allowed) {
        if (ran)
            deadTaps_.remove(processID);
        else if (plays)
            retryTapStart(tap, appName);
        else
            // Silence proves nothing: look again once the process plays.
            tapsToCheck_.insert(processID, appName);
        return;
    }
    if (permission.refresh() == State::missing) {
        releaseAllTaps(appName);
        return;
    }
    // Undecided, and a playing process whose tap never ran: the permission is most likely
    // missing. But while a request is asking only that request may decide; calling it
    // missing here would drop every tap during the consent prompt and let a second request
    // start beside the first. Look again later instead: a request that ends in missing
    // leaves a tap that never runs, and its app silent.
    if (ran || !plays) return;
    const State again = permission.state() == State::asking ? State::asking : permission.refresh();
    if (again == State::asking) {
        scheduleStartCheck(tap, appName);
        return;
    }
    if (again != State::allowed && permission.state() != State::missing) permission.setState(State::missing);
    if (permission.state() == State::missing) releaseAllTaps(appName);
}

void VolumeController::retryTapStart(const std::shared_ptr<ProcessTap>& tap, const QString& appName) {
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

Task VolumeController::runDeadTapRetry(QPointer<VolumeController> self, quint32 processID) {
    // Held by the controller, which lives as long as the program; only a test's controller
    // goes first, and that cancels it.
    const bool slept = co_await sleepFor(deadTapRetryDelay);
    if (!slept || !self) co_return;
    self->deadTapRetries_.at(processID).detach();
    self->deadTapRetries_.erase(processID);
    if (const auto app = self->listedAppWithProcess(processID)) self->applyLevel(*app);
}

void VolumeController::retryStuckTaps() {
    platform::assertMainThread();
    if (stuckAppName_) setStuckAppName(std::nullopt);
    deadTaps_.clear();
    applyLevels(allApps());
}

// ---- Teardown and silence -----------------------------------------------------------------

void VolumeController::scheduleBoostTeardown() {
    boostTeardown_ = runTeardown(this);
}

Task VolumeController::runTeardown(QPointer<VolumeController> self) {
    const bool slept = co_await sleepFor(teardownDelay);
    if (!slept || !self) co_return;
    // Apps back at full level, flat and on the default output play untouched again.
    for (const AudioApp& app : self->allApps()) {
        if (self->tapGain(app) != 1.0f || self->eqGains(app) != EQ{} || self->isRoutedAway(app)) continue;
        for (quint32 processID : app.processIDs)
            self->takeTap(processID);
    }
}

Task VolumeController::runSilenceWatch(QPointer<VolumeController> self) {
    for (;;) {
        const bool slept = co_await sleepFor(silenceWatchInterval);
        if (!slept || !self) co_return;
        self->checkSilence();
    }
}

void VolumeController::checkSilence() {
    if (taps_.empty() && silentTapIDs_.isEmpty()) return;
    const QDateTime now = Scheduler::shared().wallNow();
    QSet<quint32> silent;
    for (const auto& [id, tap] : taps_)
        if (tap->checkHeard(now).isSilent) silent.insert(id);
    if (silent != silentTapIDs_) syncWithProcesses();
}

QList<VolumeController::ActiveTap> VolumeController::activeTaps() const {
    QList<ActiveTap> rows;
    for (const AudioProcess& process : processes_->processes())
        if (const auto tap = tapFor(process.id)) rows.append({process, tap->stats(), tap->outputDevice()});
    return rows;
}

} // namespace mufflin
