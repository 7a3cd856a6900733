// The real program on a desktop of its own (Xvfb, a private session bus, the tests' tray),
// measured from outside as a person's tools see it (/proc: CPU of all its threads, VmRSS and
// Pss, the main thread's wake-ups). Run it pinned to two cores, as the goals are stated:
// taskset -c 0,1 bench/desktop_bench.
//   - program/<renderer>: on the demo scene, the renderer the program picks itself
//     ("shipped") or the OpenGL scene graph (QT_QUICK_BACKEND=rhi, "opengl"). Counters:
//       rss_start_mb         5 s after start, the panel never opened
//       rss_first_minute_mb  growth while the scene plays its first minute and more
//       closed_cpu_pct       CPU of one core, panel closed, three apps playing (goal 1.5)
//       rss_closed_mb        then (goal 45)
//       open_cpu_pct         CPU with the panel open and still, apps playing (goal 3)
//       rss_open_mb          then (goal 60)
//       rss_after_close_mb   2 s after the panel closed (goal 48)
//       rss_cycles_mb        growth over --cycles=N opens and closes (20 by default),
//                            from after the first close to after the last (goal flat)
//       reopen_ms            median over those cycles, from the icon's click to the panel's
//                            window mapped on the display (the tray's call included; to
//                            within the 5 ms the wait polls at); reopen_worst_ms the slowest
//       reopen_rested_ms     median of 5 reopens each 3 s after a close, once the closed
//                            panel has given back its memory; reopen_rested_worst_ms the
//                            slowest; rss_rested_mb after them
//       pss_<when>_mb        the proportional share at start, closed, open and after close:
//                            a page shared with other programs (libraries, fonts) counts
//                            in part
//   - idle_no_tap: three apps play and none has a level of its own, so nothing is tapped;
//     the panel closed. Counters: the main thread's wake-ups per minute over --idle=S (30 s
//     by default), before the panel ever opened and after it opened and closed once
//     (goal: near 0), and CPU then.
//   - quit_during_start/800: a start with 800 apps playing, each with a saved level of its
//     own; SIGTERM 3 s after start. Counter quit_s: until the program ended (goal 0.5).
// --window=S sets how long each CPU figure is sampled (10 s by default), --settle=S how long
// the scene plays before the closed figures (80 s by default: past its timeline).
// --program=PATH measures another build of the program (an earlier one, to compare).
// BENCH_DUMP=DIR keeps the program's /proc/PID/smaps at start, closed, open and after close.
#include "ProcessStats.hpp"
#include "support/DesktopSession.hpp"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace {

using namespace mufflin;
using test::DesktopSession;

double windowSeconds = 10;
double settleSeconds = 80;
int cycles = 20;
// Reopens after a rest long enough for the closed panel to give its memory back.
constexpr int restedCycles = 5;
constexpr double restSeconds = 3;
double idleSeconds = 30;
QString programPath;

// Where the tray says the user clicked: near the right end of a top bar.
constexpr int clickX = 900;
constexpr int clickY = 12;

void pause(double seconds) {
    DesktopSession::waitUntil([] { return false; }, int(seconds * 1000));
}

// CPU of one core, in percent, over `seconds` of real time.
double cpuPercent(qint64 pid, double seconds) {
    QElapsedTimer timer;
    timer.start();
    const double before = bench::cpuSeconds(pid);
    pause(seconds);
    return 100 * (bench::cpuSeconds(pid) - before) / (double(timer.nsecsElapsed()) / 1e9);
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// With BENCH_DUMP=DIR, each figure's /proc/PID/smaps is kept there, to see where it lies.
void dumpSmaps(qint64 pid, const char* when) {
    const QByteArray dir = qgetenv("BENCH_DUMP");
    if (dir.isEmpty()) return;
    QFile in(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile out(QString::fromLocal8Bit(dir) + u'/' + QLatin1String(when));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
}

void useProgram(DesktopSession& session) {
    if (!programPath.isEmpty()) session.program.executable = programPath;
}

// Wake-ups of the program's main thread per minute, over `seconds` of real time.
double mainThreadWakesPerMinute(qint64 pid, double seconds) {
    QElapsedTimer timer;
    timer.start();
    const double before = bench::mainThreadSwitches(pid);
    pause(seconds);
    return 60 * (bench::mainThreadSwitches(pid) - before) / (double(timer.nsecsElapsed()) / 1e9);
}

// Sees the windows the display maps, as a window manager would; the program is the only
// client that maps any.
class MapWatch {
public:
    explicit MapWatch(const QString& display) : connection_(xcb_connect(qPrintable(display), nullptr)) {
        if (xcb_connection_has_error(connection_)) return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~MapWatch() { xcb_disconnect(connection_); }
    MapWatch(const MapWatch&) = delete;
    MapWatch& operator=(const MapWatch&) = delete;

    // Forgets what was mapped so far.
    void clear() {
        while (auto* event = xcb_poll_for_event(connection_))
            free(event);
    }
    // Whether a window was mapped since the last look.
    bool mapped() {
        bool any = false;
        while (auto* event = xcb_poll_for_event(connection_)) {
            any = any || (event->response_type & ~0x80) == XCB_MAP_NOTIFY;
            free(event);
        }
        return any;
    }

private:
    xcb_connection_t* connection_;
};

// Clicks the icon and waits for the panel; the milliseconds from the click until its window
// was mapped, or a negative number when it did not show.
double openPanelTimed(DesktopSession& session, MapWatch& maps) {
    const qsizetype from = session.program.log.size();
    maps.clear();
    QElapsedTimer timer;
    timer.start();
    session.tray->activate(session.item(), clickX, clickY);
    double ms = -1;
    const bool mapped = DesktopSession::waitUntil(
        [&] {
            if (!maps.mapped()) return false;
            ms = double(timer.nsecsElapsed()) / 1e6;
            return true;
        },
        10000);
    const bool shown = mapped && session.waitForLog(QStringLiteral("Showing panel"), 10000, from) &&
                       DesktopSession::waitUntil([&] { return session.panelWindow().has_value(); });
    return shown ? ms : -1;
}

bool openPanel(DesktopSession& session) {
    const qsizetype from = session.program.log.size();
    session.tray->activate(session.item(), clickX, clickY);
    return session.waitForLog(QStringLiteral("Showing panel"), 10000, from) &&
           DesktopSession::waitUntil([&] { return session.panelWindow().has_value(); });
}

bool closePanel(DesktopSession& session) {
    session.display.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    const bool closed = DesktopSession::waitUntil([&] { return !session.panelWindow().has_value(); });
    // Past the guard against a click that closed the panel.
    pause(0.4);
    return closed;
}

void program(benchmark::State& state, bool opengl) {
    DesktopSession session;
    useProgram(session);
    session.program.environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    if (opengl) session.program.environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("rhi"));
    if (!session.start()) return state.SkipWithError(qPrintable(session.skipReason + session.failure));
    MapWatch maps(session.display.name());
    const qint64 pid = session.program.process.processId();
    for (auto _ : state) {
        pause(5);
        state.counters["rss_start_mb"] = bench::residentMB(pid);
        state.counters["pss_start_mb"] = bench::proportionalMB(pid);
        dumpSmaps(pid, "start");
        pause(settleSeconds - 5);
        state.counters["rss_first_minute_mb"] = bench::residentMB(pid) - state.counters["rss_start_mb"];
        state.counters["closed_cpu_pct"] = cpuPercent(pid, windowSeconds);
        state.counters["rss_closed_mb"] = bench::residentMB(pid);
        state.counters["pss_closed_mb"] = bench::proportionalMB(pid);
        dumpSmaps(pid, "closed");

        if (!openPanel(session)) return state.SkipWithError("the panel did not open");
        pause(3);
        state.counters["open_cpu_pct"] = cpuPercent(pid, windowSeconds);
        state.counters["rss_open_mb"] = bench::residentMB(pid);
        state.counters["pss_open_mb"] = bench::proportionalMB(pid);
        dumpSmaps(pid, "open");
        if (!closePanel(session)) return state.SkipWithError("the panel did not close");

        pause(2);
        const double afterFirst = bench::residentMB(pid);
        state.counters["rss_after_close_mb"] = afterFirst;
        state.counters["pss_after_close_mb"] = bench::proportionalMB(pid);
        dumpSmaps(pid, "after_close");
        // `count` opens, each timed, and closes, with `rest` seconds after each close; none when the
        // panel failed to open or to close.
        const auto timedReopens = [&](int count, double rest) -> std::optional<std::vector<double>> {
            std::vector<double> times;
            for (int i = 0; i < count; ++i) {
                const double ms = openPanelTimed(session, maps);
                if (ms < 0) return std::nullopt;
                times.push_back(ms);
                pause(0.5);
                if (!closePanel(session)) return std::nullopt;
                pause(rest);
            }
            return times;
        };
        const auto reopens = timedReopens(cycles, 0);
        if (!reopens) return state.SkipWithError("the panel did not open or close");
        pause(2);
        state.counters["rss_cycles_mb"] = bench::residentMB(pid) - afterFirst;
        if (!reopens->empty()) {
            state.counters["reopen_ms"] = median(*reopens);
            state.counters["reopen_worst_ms"] = *std::max_element(reopens->begin(), reopens->end());
        }
        // Opened again after the memory a closed panel gives back has gone.
        const auto rested = timedReopens(restedCycles, restSeconds);
        if (!rested) return state.SkipWithError("the panel did not open or close");
        state.counters["rss_rested_mb"] = bench::residentMB(pid);
        state.counters["reopen_rested_ms"] = median(*rested);
        state.counters["reopen_rested_worst_ms"] = *std::max_element(rested->begin(), rested->end());
    }
}

// A scene of `count` apps that play, on one output, and the settings that give each of them
// a level of its own.
QJsonObject crowdedScene(int count, QJsonObject& levels) {
    QJsonArray processes;
    processes.append(QJsonObject{{"pid", 900}, {"name", "Mufflin"}, {"self", true}});
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("org.example.crowd%1").arg(i);
        processes.append(QJsonObject{{"pid", 10000 + i},
                                     {"name", QStringLiteral("Crowd %1").arg(i)},
                                     {"bundleID", id},
                                     {"executablePath", QStringLiteral("/Applications/Crowd %1.app/Contents/"
                                                                       "MacOS/Crowd")
                                                            .arg(i)},
                                     {"activation", "regular"},
                                     {"playing", true}});
        levels.insert(id, QJsonObject{{"volume", 0.5}});
    }
    const QJsonObject speakers{{"uid", "speakers"},  {"name", "Speakers"}, {"transport", "bltn"},
                               {"outputStreams", 1}, {"volume", 0.5},      {"mute", false},
                               {"bufferFrames", 512}};
    return {{"processes", processes}, {"devices", QJsonArray{speakers}}, {"defaultOutput", "speakers"}};
}

// Three apps that play on one output; none has a level of its own, so none is tapped.
QJsonObject untappedScene() {
    QJsonArray processes;
    processes.append(QJsonObject{{"pid", 900}, {"name", "Mufflin"}, {"self", true}});
    for (int i = 0; i < 3; ++i)
        processes.append(QJsonObject{{"pid", 10000 + i},
                                     {"name", QStringLiteral("Player %1").arg(i)},
                                     {"bundleID", QStringLiteral("org.example.player%1").arg(i)},
                                     {"executablePath", QStringLiteral("/usr/bin/player%1").arg(i)},
                                     {"activation", "regular"},
                                     {"playing", true}});
    const QJsonObject speakers{{"uid", "speakers"},  {"name", "Speakers"}, {"transport", "bltn"},
                               {"outputStreams", 1}, {"volume", 0.5},      {"mute", false}};
    return {{"processes", processes},
            {"devices", QJsonArray{speakers}},
            {"defaultOutput", "speakers"},
            {"privacy", QJsonObject{{"audioCapture", "granted"}}}};
}

void idleNoTap(benchmark::State& state) {
    QTemporaryFile scene(QDir::tempPath() + QStringLiteral("/untapped-XXXXXX.json"));
    if (!scene.open()) return state.SkipWithError("no scene file");
    scene.write(QJsonDocument(untappedScene()).toJson(QJsonDocument::Compact));
    scene.flush();
    DesktopSession session;
    useProgram(session);
    session.program.environment.insert(QStringLiteral("MUFFLIN_SCENE"), scene.fileName());
    if (!session.start()) return state.SkipWithError(qPrintable(session.skipReason + session.failure));
    const qint64 pid = session.program.process.processId();
    for (auto _ : state) {
        pause(5);
        state.counters["wakes_per_min_start"] = mainThreadWakesPerMinute(pid, idleSeconds);
        if (!openPanel(session)) return state.SkipWithError("the panel did not open");
        pause(1);
        if (!closePanel(session)) return state.SkipWithError("the panel did not close");
        pause(5);
        const double cpu0 = bench::cpuSeconds(pid);
        QElapsedTimer timer;
        timer.start();
        state.counters["wakes_per_min_closed"] = mainThreadWakesPerMinute(pid, idleSeconds);
        state.counters["closed_cpu_pct"] =
            100 * (bench::cpuSeconds(pid) - cpu0) / (double(timer.nsecsElapsed()) / 1e9);
    }
    if (session.countInLog(QStringLiteral("Tap started")) > 0) state.SkipWithError("an app was tapped");
}

void quitDuringStart(benchmark::State& state) {
    const int count = int(state.range(0));
    DesktopSession session;
    if (!session.display.isRunning() || !session.bus.isRunning())
        return state.SkipWithError("no Xvfb or no dbus-daemon");
    QJsonObject levels;
    QTemporaryFile scene(QDir::tempPath() + QStringLiteral("/crowd-XXXXXX.json"));
    if (!scene.open()) return state.SkipWithError("no scene file");
    scene.write(QJsonDocument(crowdedScene(count, levels)).toJson(QJsonDocument::Compact));
    scene.flush();
    QFile settings(session.program.settingsFile());
    if (!settings.open(QIODevice::WriteOnly)) return state.SkipWithError("no settings file");
    settings.write(
        QJsonDocument(QJsonObject{{"hasSeenWelcome", true}, {"appVolumes", QJsonObject{{"$json", levels}}}})
            .toJson(QJsonDocument::Compact));
    settings.close();

    test::Program& program = session.program;
    useProgram(session);
    program.environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    program.environment.insert(QStringLiteral("DISPLAY"), session.display.name());
    program.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.bus.address());
    program.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.environment.insert(QStringLiteral("MUFFLIN_AUDIO"), QStringLiteral("simulated"));
    program.environment.insert(QStringLiteral("MUFFLIN_SCENE"), scene.fileName());
    double seconds = 0;
    bool ended = false;
    for (auto _ : state) {
        program.start();
        pause(3);
        QElapsedTimer timer;
        timer.start();
        ended = program.endWith(SIGTERM, 60000);
        seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
    }
    state.counters["quit_s"] = seconds;
    state.counters["ended"] = ended ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const auto take = [&](const char* name, auto& value) {
            const std::size_t length = std::strlen(name);
            if (std::strncmp(argv[i], name, length) != 0) return false;
            value = std::remove_reference_t<decltype(value)>(std::atof(argv[i] + length));
            return true;
        };
        const bool path = std::strncmp(argv[i], "--program=", 10) == 0;
        if (path) programPath = QString::fromLocal8Bit(argv[i] + 10);
        if (path || take("--window=", windowSeconds) || take("--settle=", settleSeconds) ||
            take("--cycles=", cycles) || take("--idle=", idleSeconds)) {
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    }
    settleSeconds = std::max(settleSeconds, 5.0);
    // The benchmark's own windowless application; the program gets the display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::RegisterBenchmark("program/shipped", program, false)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("program/opengl", program, true)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("idle_no_tap", idleNoTap)->Iterations(1)->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("quit_during_start", quitDuringStart)
        ->Arg(800)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
