/*
 * Listens to a global tap for a while and reports how many IO cycles ran and how many were
 * audible. setUp builds the tap, the aggregate device around it and the IO proc in that order,
 * recording each in a ProbeObjects; its tearDown undoes them in reverse and returns the counts.
 * probeSystemAudio waits between the two, and heardSystemAudio turns its counts into yes, no or
 * unknown. The IO thread and the main thread share nothing but the two atomic counters.
 */
#include "audio/SystemAudioProbe.hpp"

#include "audio/AudioPermission.hpp"
#include "audio/CoreAudioHelpers.hpp"
#include "audio/ProcessTap.hpp"

#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

namespace mufflin {

namespace hal = platform::hal;

namespace {

// What one probe created. Whatever ends the probe (its own end, a failed step, or the task's
// frame going away at shutdown) tears down what exists, in the one safe order.
class ProbeObjects {
public:
    ProbeObjects() = default;
    ProbeObjects(const ProbeObjects&) = delete;
    ProbeObjects& operator=(const ProbeObjects&) = delete;
    // After a normal end this runs a second time, finds everything cleared and does nothing.
    ~ProbeObjects() { tearDown(); }

    // Stops the IO proc, reads the counters, then destroys the IO proc, frees the counters and
    // destroys the aggregate and the tap. Statuses are ignored.
    ProbeResult tearDown() {
        // Stays at zero cycles when set-up failed before the counters were made.
        ProbeResult result;
        const bool server = hal::isServerInstalled();
        if (ioProc && started && server) hal::stopDevice(device, *ioProc);
        started = false;
        if (counters)
            result = {counters->cycles.load(std::memory_order_relaxed),
                      counters->heard.load(std::memory_order_relaxed)};
        // The IO block holds a raw pointer to the counters, so they may be freed only after the IO
        // proc is gone.
        if (ioProc && server) hal::destroyIOProcID(device, *ioProc);
        ioProc.reset();
        counters.reset();
        // The aggregate lists the tap by UID, so it goes first. The IDs are zeroed even when no
        // server is there to destroy them, which keeps a repeated call harmless.
        if (device && server) hal::destroyAggregateDevice(device);
        device = 0;
        if (tap && server) hal::destroyProcessTap(tap);
        tap = 0;
        return result;
    }

    AudioObjectID tap = 0;
    AudioObjectID device = 0;
    std::unique_ptr<ProbeCounters> counters;
    std::optional<hal::AudioDeviceIOProcID> ioProc;
    bool started = false;
};

// Stores each object in p as soon as it exists, so that after a false return tearDown removes just
// what was made. If creating the IO proc fails, for example, the tap and the aggregate are
// destroyed and no stop is attempted.
bool setUp(ProbeObjects& p, const OutputDevice& output) {
    hal::TapDescription description = hal::TapDescription::stereoGlobalExcluding({});
    description.uuid = QUuid::createUuid();
    description.name = QStringLiteral("Mufflin");
    description.isPrivate = true;
    description.muteBehavior = hal::TapDescription::MuteBehavior::unmuted;
    if (hal::createProcessTap(description, &p.tap) != hal::kNoError) {
        p.tap = 0;
        return false;
    }

    QString tapUID;
    try {
        // The aggregate refers to its tap by UID, not by object ID, so without the UID the probe
        // cannot go on.
        tapUID = readStringProperty(hal::kTapUID, hal::kScopeGlobal, p.tap);
    } catch (const CoreAudioError&) {
        return false;
    }
    const QVariantMap aggregate{
        {hal::kAggregateNameKey, QStringLiteral("Mufflin")},
        {hal::kAggregateUIDKey,
         QStringLiteral("app.mufflin.check.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
        {hal::kAggregateMainSubDeviceKey, output.uid},
        {hal::kAggregateIsPrivateKey, true},
        {hal::kAggregateIsStackedKey, false},
        {hal::kAggregateTapAutoStartKey, true},
        {hal::kAggregateSubDeviceListKey, QVariantList{QVariantMap{{hal::kSubDeviceUIDKey, output.uid}}}},
        {hal::kAggregateTapListKey,
         QVariantList{QVariantMap{{hal::kSubTapUIDKey, tapUID}, {hal::kSubTapDriftCompensationKey, true}}}},
    };
    if (hal::createAggregateDevice(aggregate, &p.device) != hal::kNoError) {
        p.device = 0;
        return false;
    }

    // Made before the IO proc, whose block captures their address; the unique_ptr keeps that
    // address fixed until tearDown.
    p.counters = std::make_unique<ProbeCounters>();
    hal::AudioDeviceIOProcID ioProc = 0;
    const OSStatus status = hal::createIOProcID(
        p.device,
        [counters = p.counters.get()](const hal::AudioTimeStamp*, const hal::AudioBufferList* input,
                                      const hal::AudioTimeStamp*, hal::AudioBufferList*,
                                      const hal::AudioTimeStamp*) { probeCycle(*counters, input); },
        &ioProc);
    if (status != hal::kNoError || ioProc == 0) return false;
    p.ioProc = ioProc;

    // Unlike a process tap, the probe does not insist on a tap stream of its own.
    try {
        // An output device with inputs of its own, such as a headset, brings them into the
        // aggregate beside the tap's stream. With one microphone stream and one tap stream the
        // counts passed are 1 and 2. A failed read here does not end the set-up.
        const auto deviceInputs = readUInt32ArrayProperty(hal::kStreams, hal::kScopeInput, output.id).size();
        if (deviceInputs != 0) {
            const auto aggregateInputs =
                readUInt32ArrayProperty(hal::kStreams, hal::kScopeInput, p.device).size();
            ProcessTap::disableInputStreams(p.device, ioProc, std::uint32_t(deviceInputs),
                                            std::uint32_t(aggregateInputs));
        }
    } catch (const CoreAudioError&) {
    }

    if (hal::startDevice(p.device, ioProc) != hal::kNoError) return false;
    p.started = true;
    return true;
}

} // namespace

// The arguments are taken by value because the coroutine uses them across suspensions. The probe
// objects live in its frame, so destroying a suspended frame also tears them down.
Async<std::optional<ProbeResult>> probeSystemAudio(OutputDevice output, bool stopEarly,
                                                   std::function<bool()> condition, Seconds seconds) {
    ProbeObjects probe;
    if (!setUp(probe, output)) {
        probe.tearDown();
        co_return std::nullopt;
    }

    // Cancelled, the probe ends at once with what it has; its caller asks whether that was
    // the whole time.
    if (!stopEarly) {
        const bool slept = co_await sleepFor(seconds);
        (void)slept;
    } else {
        auto& scheduler = Scheduler::shared();
        // The deadline is tested only between sleeps, so the wait can overrun by about one step:
        // for 0.25 s the checks fall near 0, 0.1, 0.2 and 0.3 s. With 0 s the loop ends on its
        // first pass.
        const Seconds deadline = scheduler.now() + seconds;
        for (;;) {
            if (probe.counters->cycles.load(std::memory_order_relaxed) > 0) break;
            // An empty condition is allowed and simply never ends the wait.
            if (condition && condition()) break;
            if (!(scheduler.now() < deadline)) break;
            const bool slept = co_await sleepFor(0.1);
            // A sleep cut short by cancellation returns false; looping on would ignore the
            // cancellation.
            if (!slept) break;
        }
    }
    co_return probe.tearDown();
}

Async<std::optional<bool>> heardSystemAudio(AudioPermission& permission, OutputDevice output,
                                            Seconds seconds) {
    if (permission.refresh() == AudioPermission::State::missing) co_return std::nullopt;
    const std::optional<ProbeResult> probe = co_await probeSystemAudio(std::move(output), false, {}, seconds);
    // Zero cycles means nothing was listened to, which differs from silence. 90 cycles with none
    // heard gives false, 90 with one heard gives true, and 0 cycles gives none.
    if (!probe || probe->cycles == 0) co_return std::nullopt;
    co_return probe->heard > 0;
}

} // namespace mufflin
