/*
 * Waits for silence or absence and then turns the default output down to a set volume. Three waits
 * lead there: the countdown that schedule() starts while nothing plays, a repeating watch on input
 * idle time, and a delayed check after waking. The countdown calls lowerVolume() directly, while
 * the other two go through runAwayCheck(), which probes the output before finishAwayCheck()
 * decides. The coroutines are static and hold a QPointer, which they test again after each wait
 * because the guard may be destroyed meanwhile.
 */
#include "features/QuietBreakGuard.hpp"

#include "audio/SystemAudioProbe.hpp"
#include "model/SettingsSchema.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/input/InputState.hpp"
#include "platform/power/PowerEvents.hpp"

#include <algorithm>
#include <cmath>

namespace mufflin {

QuietBreakGuard::Settings QuietBreakGuard::Settings::read(const platform::UserDefaults& store) {
    Settings read;
    read.isEnabled = settings::coerced(settings::lowersVolumeAfterBreak, store);
    read.minutes = settings::coerced(settings::breakMinutes, store);
    read.volume = settings::coerced(settings::breakVolume, store);
    return read;
}

// SoundModel reloads the settings only when a changed key is in this list, so a setting added to
// read() must be added here too.
const QStringList& QuietBreakGuard::Settings::keys() {
    static const QStringList keys{settings::name(settings::lowersVolumeAfterBreak),
                                  settings::name(settings::breakMinutes),
                                  settings::name(settings::breakVolume)};
    return keys;
}

QuietBreakGuard::QuietBreakGuard(AudioProcessMonitor& processes, OutputDeviceMonitor& devices,
                                 const platform::UserDefaults& store, const platform::InputState& input,
                                 platform::PowerEvents& power, AudioPermission& permission, QObject* parent)
    : QObject(parent), processes_(processes), devices_(devices), store_(store), input_(input),
      permission_(permission), settings_(Settings::read(store_)) {
    // The observer stays in the monitor's list when the guard goes; the guarded pointer turns a
    // later call into nothing.
    devices_.volumeObservers.push_back([self = QPointer<QuietBreakGuard>(this)] {
        if (self) self->outputVolumeChanged();
    });
    schedule();
    awayWatch_ = startAwayWatch(QPointer<QuietBreakGuard>(this));
    // With this object as the context, the connections go with it.
    connect(&power, &platform::PowerEvents::willSleep, this, &QuietBreakGuard::noteSleep);
    connect(&power, &platform::PowerEvents::didWake, this, &QuietBreakGuard::noteWake);
}

QuietBreakGuard::~QuietBreakGuard() = default;

const platform::Logger& QuietBreakGuard::log() {
    static const platform::Logger logger(QStringLiteral("QuietBreak"));
    return logger;
}

void QuietBreakGuard::setLoweredTo(std::optional<float> volume) {
    platform::assignObserved(this, loweredTo_, volume, &QuietBreakGuard::loweredToChanged);
}

void QuietBreakGuard::reloadSettings() {
    const Settings settings = Settings::read(store_);
    if (settings == settings_) return;
    settings_ = settings;
    // Any change, of the volume too, starts the break over.
    countdown_.cancel();
    // schedule() keeps a countdown that is still running, so without the cancel before it the old
    // length would stay in use.
    schedule();
}

bool QuietBreakGuard::isAnyProcessPlaying() const {
    const auto& processes = processes_.processes();
    return std::any_of(processes.cbegin(), processes.cend(),
                       [](const AudioProcess& p) { return p.isPlaying; });
}

std::optional<OutputDevice> QuietBreakGuard::defaultOutput() const {
    for (const OutputDevice& device : devices_.devices())
        if (device.id == devices_.defaultDeviceID()) return device;
    return std::nullopt;
}

void QuietBreakGuard::schedule() {
    if (isAnyProcessPlaying()) {
        // A new break begins once everything is silent again.
        hasLoweredThisBreak_ = false;
        countdown_.cancel();
        return;
    }
    if (!settings_.isEnabled || hasLoweredThisBreak_) {
        countdown_.cancel();
        return;
    }
    // Refreshes of the app list call this repeatedly during one break. Restarting here would push
    // the end back each time, and a 10 min break refreshed every minute would never finish.
    if (countdown_.isRunning()) return;
    countdown_ = runCountdown(QPointer<QuietBreakGuard>(this), settings_.breakLength());
}

Task QuietBreakGuard::runCountdown(QPointer<QuietBreakGuard> self, Seconds length) {
    const bool slept = co_await sleepFor(length);
    if (!slept || !self) co_return;
    // The handle belongs to this very coroutine, so it is let go before lowerVolume(): a
    // schedule() reached from there would otherwise cancel the code it runs in.
    self->countdown_.detach();
    // Even when the output is quiet enough already: one try per break.
    self->hasLoweredThisBreak_ = true;
    self->lowerVolume();
}

void QuietBreakGuard::lowerVolume() {
    const float target = settings_.targetVolume();
    const float volume = devices_.outputVolume();
    // With a target of 0.30, an output at 0.304 is left alone and one at 0.31 is lowered. The
    // negated comparison also stops on a NaN volume.
    if (!devices_.canSetVolume() || !(volume > target + loweringMargin)) return;
    log().notice(QStringLiteral("Quiet for %1 min; lowering volume from %2 to %3")
                     .arg(settings_.minutes, 0, 'f', 6)
                     .arg(double(volume), 0, 'f', 6)
                     .arg(double(target), 0, 'f', 6));
    devices_.setVolume(devices_.defaultDeviceID(), false, target);
    setLoweredTo(target);
}

void QuietBreakGuard::outputVolumeChanged() {
    // Small deviations are tolerated: after lowering to 0.20, a reading of 0.22 keeps the notice
    // and 0.25 clears it.
    if (loweredTo_ && std::abs(devices_.outputVolume() - *loweredTo_) > forgetDistance)
        setLoweredTo(std::nullopt);
}

Task QuietBreakGuard::startAwayWatch(QPointer<QuietBreakGuard> self) {
    for (;;) {
        // 60 s for every accepted break length.
        const Seconds interval = self ? std::clamp(self->settings_.breakLength() * 0.5, 5.0, 60.0) : 30.0;
        const bool slept = co_await sleepFor(interval);
        if (!slept) co_return;
        if (!self) continue;
        const Seconds idle = self->input_.secondsSinceLastInput();
        // Awaited, so the next interval begins only once this check, probe included, has ended.
        co_await runAwayCheck(self, idle);
    }
}

Async<> QuietBreakGuard::checkAway(Seconds idle) {
    return runAwayCheck(QPointer<QuietBreakGuard>(this), idle);
}

Async<> QuietBreakGuard::runAwayCheck(QPointer<QuietBreakGuard> self, Seconds idle) {
    if (!self) co_return;
    const Settings& settings = self->settings_;
    const Seconds length = settings.breakLength();
    const Seconds now = Scheduler::shared().now();
    // Probes are at least one break length apart, although the watch comes round more often: with
    // 10 min, a probe at minute 10 rules out another before minute 20. The initial minus infinity
    // lets the first one through.
    if (!settings.isEnabled || self->isCheckingAway_ || !(idle >= length) ||
        !(now - self->lastAwayCheck_ >= length) || !self->isAnyProcessPlaying())
        co_return;
    const std::optional<OutputDevice> output = self->defaultOutput();
    if (!output || !self->devices_.canSetVolume() ||
        !(self->devices_.outputVolume() > settings.targetVolume() + loweringMargin))
        co_return;

    // Set before the probe suspends, because the wake check and the watch can both get here while
    // it listens.
    self->isCheckingAway_ = true;
    self->lastAwayCheck_ = now;
    // Measured afresh, since idle may be the time asleep. If 700 s here becomes 705 s after the
    // probe, nobody touched anything; 2 s means somebody did.
    const Seconds idleAtStart = self->input_.secondsSinceLastInput();
    const std::optional<bool> heard = co_await heardSystemAudio(self->permission_, *output, probeSeconds);
    if (!self) co_return;
    // A probe cut short proves nothing.
    const bool cancelled = co_await isCancelled();
    // The flag must be cleared on this path as well, or every later check would return early.
    if (cancelled) {
        self->isCheckingAway_ = false;
        co_return;
    }
    self->finishAwayCheck(heard, idle, idleAtStart, output->uid);
}

// Conditions are tested again because they may have changed during the probe; silence on one
// output says nothing about a new default. An empty result differs from false, so only a definite
// silence goes on.
void QuietBreakGuard::finishAwayCheck(std::optional<bool> heard, Seconds idle, Seconds idleAtStart,
                                      const QString& probedUID) {
    isCheckingAway_ = false;
    // Nothing to say (no permission, no cycles) or something audible: leave the volume.
    if (heard != false) return;
    const std::optional<OutputDevice> output = defaultOutput();
    if (!settings_.isEnabled || !output || output->uid != probedUID || !devices_.canSetVolume()) return;
    // Any input during the probe means somebody is there.
    if (!(input_.secondsSinceLastInput() >= idleAtStart)) return;
    // Clamped first, as converting a double beyond the range of qint64 is undefined.
    const qint64 seconds = qint64(std::clamp(idle, 0.0, 1e15));
    log().notice(QStringLiteral("Away for %1 s with only silence playing").arg(seconds));
    lowerVolume();
}

void QuietBreakGuard::noteSleep() {
    asleepSince_ = Scheduler::shared().now();
}

void QuietBreakGuard::noteWake() {
    if (!asleepSince_) return;
    const Seconds slept = Scheduler::shared().now() - *asleepSince_;
    // Cleared so that a second wake without a sleep between them starts no check.
    asleepSince_.reset();
    // A later wake replaces a check still waiting: its time asleep is the one that counts.
    wakeCheck_ = runWakeCheck(QPointer<QuietBreakGuard>(this), slept);
}

Task QuietBreakGuard::runWakeCheck(QPointer<QuietBreakGuard> self, Seconds slept) {
    const bool waited = co_await sleepFor(wakeCheckDelay);
    if (!waited) co_return;
    // The time asleep stands in for the idle time; runAwayCheck() itself handles a guard that is
    // gone.
    co_await runAwayCheck(self, slept);
}

} // namespace mufflin
