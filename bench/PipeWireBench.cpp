// The PipeWire audio server at work, on a private PipeWire:
// - tap_cycle: the IO block of a tap (gain, equaliser and limiter) as PipeWire's real-time
//   thread runs it in the filter, per 256-frame quantum; the goal is under 1 % of the quantum.
// - program_idle_cpu/<quantum>: the program's own CPU use, and how often its threads (and its
//   main thread alone) wake, while three apps play (two of them tapped at levels of their
//   own, one untouched) and nobody touches anything; at 256 frames and at the servers'
//   usual 1024.
// - program_idle_untapped/1024: the same with no level of their own, so nothing is tapped
//   (goal: the main thread near 0 wake-ups).
// All run once, in real time; read the counters. --program=PATH measures another build of
// the program (an earlier one, to compare).
#include "ProcessStats.hpp"
#include "audio/ProcessTap.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VirtualScheduler.hpp"
#include "platform/pipewire/PipeWireAudioServer.hpp"
#include "support/ChildLifetime.hpp"
#include "support/PrivatePipeWire.hpp"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QUuid>
#include <QVariantList>

#include <atomic>
#include <cstring>
#include <ctime>

namespace {

using namespace mufflin;
using bench::contextSwitches;
using bench::cpuSeconds;
using bench::mainThreadSwitches;
namespace hal = platform::hal;
// At 48,000 frames per second this is a period of 256 / 48000 s, about 5.33 ms, so the 1 % goal
// leaves the tap's block about 53 µs.
constexpr int kQuantum = 256;
// The built-in path is only the default: main replaces it before any benchmark runs.
QString programPath = QStringLiteral(MUFFLIN_EXECUTABLE);

// The monotonic clock doesn't jump when the system time is set, so a difference between two
// readings can't go negative.
double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The IO block times itself and adds to shared totals while this function merely waits. The mean
// and the worst block are worked out after the device has been stopped. A failed set-up step that
// is checked ends the run with an error instead of counters.
void tapCycle(benchmark::State& state) {
    test::PrivatePipeWire pipewire(kQuantum);
    if (!pipewire.isReady()) return state.SkipWithError("no private PipeWire");
    platform::VirtualScheduler scheduler;
    platform::ScopedScheduler installedScheduler(scheduler);
    platform::pipewire::PipeWireAudioServer server;
    if (!server.start()) return state.SkipWithError("no connection");
    hal::ScopedAudioServer installed(server);

    pipewire.play(pipewire.makeTone(440, 0.3, 60), QStringLiteral("bench-tone"),
                  QStringLiteral("Bench Tone"));
    pipewire.waitUntil([&] { return !server.processes().empty() && server.processes().front().output; });
    const hal::AudioObjectID process = server.processes().front().id;

    // A tap with the equaliser on and a limiter at work, its block timed on the IO thread.
    RenderState render(2.0f, 6, -3, 4);
    // This is the same 48,000 Hz that quantumSeconds uses below; change one and the percentages no
    // longer fit the work measured.
    render.prepare(48000);
    // The IO block writes these and this function reads them, hence the atomics. The block
    // captures both timing and render by reference, so it has to be gone before they leave scope.
    struct Timing {
        std::atomic<std::uint64_t> cycles{0};
        std::atomic<double> total{0}, worst{0};
    } timing;
    hal::TapDescription description = hal::TapDescription::stereoMixdown({process});
    description.uuid = QUuid::createUuid();
    description.muteBehavior = hal::TapDescription::MuteBehavior::mutedWhenTapped;
    hal::AudioObjectID tap = 0, aggregate = 0;
    hal::AudioDeviceIOProcID proc = 0;
    // Each step needs the result of the one before: the tap gives the UID, the UID puts the tap
    // into the aggregate device, and the aggregate device carries the IO block.
    server.createProcessTap(description, &tap);
    hal::StringRef uid = nullptr;
    std::uint32_t size = sizeof uid;
    server.getPropertyData(tap, {hal::kTapUID, hal::kScopeGlobal, 0}, &size, &uid);
    const QVariantMap aggregateDescription{
        {hal::kAggregateUIDKey, QStringLiteral("app.mufflin.aggregate.bench")},
        {hal::kAggregateMainSubDeviceKey, QStringLiteral("test-speakers")},
        {hal::kAggregateTapListKey, QVariantList{QVariantMap{{hal::kSubTapUIDKey, hal::stringValue(uid)}}}}};
    // The property call hands over a string reference that this function has to release. That
    // waits until the description above has been built from it.
    hal::releaseString(uid);
    server.createAggregateDevice(aggregateDescription, &aggregate);
    server.createIOProcID(
        aggregate,
        [&](const hal::AudioTimeStamp*, const hal::AudioBufferList* in, const hal::AudioTimeStamp*,
            hal::AudioBufferList* out, const hal::AudioTimeStamp* outTime) {
            // Only the render sits between the two clock readings; the bookkeeping that follows is
            // not counted.
            const double start = monotonicSeconds();
            render.process(in, out, outTime);
            const double spent = monotonicSeconds() - start;
            timing.cycles.fetch_add(1, std::memory_order_relaxed);
            // A separate load and store loses no update here, because this block is the only
            // writer. A second writer would need a compare-and-exchange loop.
            timing.total.store(timing.total.load(std::memory_order_relaxed) + spent,
                               std::memory_order_relaxed);
            if (spent > timing.worst.load(std::memory_order_relaxed))
                timing.worst.store(spent, std::memory_order_relaxed);
        },
        &proc);
    if (server.startDevice(aggregate, proc) != hal::kNoError)
        return state.SkipWithError("the tap did not start");

    // The condition never holds, so the wait lasts its full 5 seconds, enough for about 937 blocks
    // (5 × 48000 / 256). Blocks that run between the start of the device and this loop are counted
    // too.
    for (auto _ : state) {
        pipewire.waitUntil([] { return false; }, 5);
        state.SetIterationTime(5);
    }
    // Teardown runs in the reverse order of the set-up, so nothing is destroyed while something
    // built on it remains.
    server.stopDevice(aggregate, proc);
    server.destroyIOProcID(aggregate, proc);
    server.destroyAggregateDevice(aggregate);
    server.destroyProcessTap(tap);

    const double quantumSeconds = double(kQuantum) / 48000;
    const double cycles = double(timing.cycles.load());
    // With no cycles the mean is 0 rather than a division by zero, so a result of 0 % means
    // something only when the cycles counter is above 0.
    const double mean = cycles > 0 ? timing.total.load() / cycles : 0;
    state.counters["cycles"] = cycles;
    state.counters["us_per_quantum"] = mean * 1e6;
    // A mean of 20 µs, for example, is 100 × 0.00002 / 0.00533, or about 0.38 %.
    state.counters["percent_of_quantum"] = 100 * mean / quantumSeconds;
    state.counters["worst_percent"] = 100 * timing.worst.load() / quantumSeconds;
}

// The program runs as a child process and is measured from outside: its running totals in /proc
// are read before and after a 10-second wait, and the differences are divided by the time that
// really passed.
void programIdleCPU(benchmark::State& state, bool tapped) {
    test::PrivatePipeWire pipewire(int(state.range(0)));
    if (!pipewire.isReady()) return state.SkipWithError("no private PipeWire");
    for (const char* id : {"tone-a", "tone-b", "tone-c"})
        pipewire.addDesktopEntry(QString::fromLatin1(id), QString::fromLatin1(id).toUpper());
    pipewire.play(pipewire.makeTone(330, 0.2, 60), QStringLiteral("tone-a"), QStringLiteral("A"));
    pipewire.play(pipewire.makeTone(440, 0.2, 60), QStringLiteral("tone-b"), QStringLiteral("B"));
    pipewire.play(pipewire.makeTone(550, 0.2, 60), QStringLiteral("tone-c"), QStringLiteral("C"));

    const QString file = pipewire.folder() + QStringLiteral("/defaults.json");
    {
        // The settings file is written in a scope of its own and flushed, so it is complete on
        // disk before the program starts and reads it. With tapped set, tone-c gets no entry and
        // stays the untouched app.
        platform::VirtualScheduler scheduler;
        platform::ScopedScheduler installed(scheduler);
        auto defaults = platform::UserDefaults::openFile(file);
        if (tapped)
            defaults->set(
                QStringLiteral("appVolumes"),
                QByteArray(R"({"tone-a": {"volume": 0.5}, "tone-b": {"volume": 0.8, "eqOn": true}})"));
        else
            // A later run: no welcome window either, just the tray program at rest.
            defaults->set(QStringLiteral("hasSeenWelcome"), true);
        defaults->flush();
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MUFFLIN_AUDIO"), QStringLiteral("pipewire"));
    env.insert(QStringLiteral("MUFFLIN_DEFAULTS_FILE"), file);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DISPLAY"));
    // QProcess takes the environment and the error file when it starts, so both are set before
    // start().
    program.setProcessEnvironment(env);
    program.setStandardErrorFile(QProcess::nullDevice());
    test::endWithTest(program);
    program.start(programPath, {});
    if (!program.waitForStarted()) return state.SkipWithError("the program did not start");
    pipewire.waitUntil([] { return false; }, 3); // taps up, start-up done

    double used = 0, elapsed = 0, switches = 0, mainSwitches = 0;
    for (auto _ : state) {
        // Both ends read the totals in the same order with the clock last, so each total covers a
        // span close to elapsed. The readings need a live process: one that is gone reads as 0,
        // and a program that exits during the wait shows up as negative counters.
        const double cpu0 = cpuSeconds(program.processId());
        const double switches0 = contextSwitches(program.processId());
        const double main0 = mainThreadSwitches(program.processId());
        const double t0 = monotonicSeconds();
        pipewire.waitUntil([] { return false; }, 10);
        used = cpuSeconds(program.processId()) - cpu0;
        switches = contextSwitches(program.processId()) - switches0;
        mainSwitches = mainThreadSwitches(program.processId()) - main0;
        elapsed = monotonicSeconds() - t0;
        state.SetIterationTime(elapsed);
    }
    program.terminate();
    program.waitForFinished();
    // This is a share of one core, summed over all threads: 0.05 CPU seconds in 10 seconds gives
    // 0.5, and several busy threads could pass 100.
    state.counters["cpu_percent"] = 100 * used / elapsed;
    state.counters["wakeups_per_s"] = switches / elapsed;
    state.counters["main_wakeups_per_s"] = mainSwitches / elapsed;
    // The audio cycles per second give a scale for the wake-ups: 187.5 at 256 frames, about 46.9
    // at 1024.
    state.counters["cycles_per_s"] = 48000.0 / double(state.range(0));
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--program=", 10) == 0) {
            // The prefix is 10 characters long, so the path starts right after it. If the option
            // is given twice, the last one wins.
            programPath = QString::fromLocal8Bit(argv[i] + 10);
            // The later arguments move down one place, so the benchmark library never sees this
            // option. Stepping i back makes the loop look at the argument that has just moved into
            // this slot.
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    QCoreApplication app(argc, argv);
    // One iteration with manual time stops the library from repeating a run that takes seconds to
    // reach a stable figure; the time reported is what SetIterationTime was given.
    benchmark::RegisterBenchmark("tap_cycle", tapCycle)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    // The trailing true is passed on as tapped, and each Arg becomes range(0), the quantum, as
    // well as the suffix of the name.
    benchmark::RegisterBenchmark("program_idle_cpu", programIdleCPU, true)
        ->Arg(kQuantum)
        ->Arg(1024)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("program_idle_untapped", programIdleCPU, false)
        ->Arg(1024)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
