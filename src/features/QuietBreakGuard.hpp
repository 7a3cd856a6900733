#pragma once
// QuietBreakGuard: turns the default output down to the chosen break volume after a break,
// so that sound does not come back too loud. It acts on two occasions:
//   - a quiet break: no audio process has played for the break length; the volume is
//     lowered once per break (the countdown);
//   - an absence: nobody has touched an input for the break length while some process
//     counts as playing, yet a 5 s probe of the system's audio hears only silence; the same
//     check runs 2 s after the machine wakes, with the time asleep as the time away.
// It is off unless "lowersVolumeAfterBreak" is on; "breakMinutes" and "breakVolume" set
// the length and the volume.
//
// SoundModel makes the one guard at start-up with the volume controller's two monitors, the
// input state (how long nobody touched anything), the sleep and wake events and the
// permission the probe needs,
// calls schedule() after every refresh of the app list and reloadSettings() on every
// change of the break settings. The panel shows a notice while loweredTo is set and may clear it. Everything
// waits on the scheduler's continuous clock, so a break that ran out while the machine
// slept ends as soon as it wakes. Main thread only.

#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "model/SettingsSchema.hpp"
#include "platform/Log.hpp"
#include "platform/Observed.hpp"
#include "platform/Task.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>

namespace mufflin {

class AudioPermission;

namespace platform {
class InputState;
class PowerEvents;
} // namespace platform

class QuietBreakGuard final : public QObject {
    Q_OBJECT
    // What views bind to: the lowered volume, undefined when none.
    Q_PROPERTY(QVariant loweredTo READ loweredToForViews NOTIFY loweredToChanged)

public:
    struct Settings {
        bool isEnabled = settings::lowersVolumeAfterBreak.fallback;
        double minutes = settings::breakMinutes.fallback;
        double volume = settings::breakVolume.fallback;

        // The settings as stored now, by the store's coercion within the schema's bounds, and
        // the keys they are read from.
        static Settings read(const platform::UserDefaults& store);
        static const QStringList& keys();
        Seconds breakLength() const { return minutes * 60; }
        float targetVolume() const { return float(volume); }

        friend bool operator==(const Settings&, const Settings&) = default;
    };

    // How long an away check listens to the system's audio.
    static constexpr Seconds probeSeconds = 5;
    // How long after waking the away check runs.
    static constexpr Seconds wakeCheckDelay = 2;
    // An output at most this much above the target is quiet enough already.
    static constexpr float loweringMargin = 0.005f;
    // A move of the volume by more than this forgets the lowering.
    static constexpr float forgetDistance = 0.03f;

    // Reads the settings, watches the default output's volume, starts the countdown when
    // nothing plays, starts the away watch and follows sleep and wake (power).
    // The settings are read from store, now and at every reloadSettings().
    QuietBreakGuard(AudioProcessMonitor& processes, OutputDeviceMonitor& devices,
                    const platform::UserDefaults& store, const platform::InputState& input,
                    platform::PowerEvents& power, AudioPermission& permission, QObject* parent = nullptr);
    ~QuietBreakGuard() override;

    // The volume the guard last set on the default output; none once the user moved the
    // volume away from it or the panel cleared it.
    std::optional<float> loweredTo() const { return loweredTo_; }
    void setLoweredTo(std::optional<float> volume);

    // Re-reads the settings; any change restarts the countdown.
    void reloadSettings();
    // Starts, keeps or cancels the countdown from what is playing now.
    void schedule();
    // One away check with `idle` seconds without input; it lowers the volume when the
    // probe hears only silence and nobody touched an input meanwhile.
    Async<> checkAway(Seconds idle);
    // Lowers the default output to the target volume when it is louder.
    void lowerVolume();
    // Forgets loweredTo when the default output's volume moved away from it.
    void outputVolumeChanged();
    // The machine is about to sleep, or has woken.
    void noteSleep();
    void noteWake();

    // State, for diagnostics and tests.
    const Settings& settings() const { return settings_; }
    bool isCountingDown() const { return countdown_.isRunning(); }
    bool hasLoweredThisBreak() const { return hasLoweredThisBreak_; }
    bool isCheckingAway() const { return isCheckingAway_; }
    // On the continuous clock; minus infinity before the first probe.
    Seconds lastAwayCheck() const { return lastAwayCheck_; }
    std::optional<Seconds> asleepSince() const { return asleepSince_; }

signals:
    void loweredToChanged();

private:
    QVariant loweredToForViews() const { return platform::forViews(loweredTo_); }
    static Task runCountdown(QPointer<QuietBreakGuard> self, Seconds length);
    static Task startAwayWatch(QPointer<QuietBreakGuard> self);
    static Async<> runAwayCheck(QPointer<QuietBreakGuard> self, Seconds idle);
    static Task runWakeCheck(QPointer<QuietBreakGuard> self, Seconds slept);
    void finishAwayCheck(std::optional<bool> heard, Seconds idle, Seconds idleAtStart,
                         const QString& probedUID);
    bool isAnyProcessPlaying() const;
    std::optional<OutputDevice> defaultOutput() const;

    static const platform::Logger& log();

    std::optional<float> loweredTo_;
    AudioProcessMonitor& processes_;
    OutputDeviceMonitor& devices_;
    const platform::UserDefaults& store_;
    const platform::InputState& input_;
    AudioPermission& permission_;
    Task countdown_;
    bool hasLoweredThisBreak_ = false;
    Settings settings_;
    Task awayWatch_;
    Seconds lastAwayCheck_ = -std::numeric_limits<Seconds>::infinity();
    bool isCheckingAway_ = false;
    std::optional<Seconds> asleepSince_;
    Task wakeCheck_;
};

} // namespace mufflin
