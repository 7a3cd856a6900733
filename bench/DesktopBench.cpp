// The real program on a desktop of its own (Xvfb, a private session bus, the tests' tray),
// measured from outside as a person's tools see it (/proc: CPU of all its threads, VmRSS).
// Run it pinned to two cores, as the goals are stated: taskset -c 0,1 bench/desktop_bench.
//   - program/<renderer>: on the demo scene, the renderer the program picks itself
//     ("shipped") or the OpenGL scene graph (QT_QUICK_BACKEND=rhi, "opengl"). Counters:
//       rss_start_mb         5 s after start, the panel never opened
//       rss_first_minute_mb  growth while the scene plays its first minute and more
//       closed_cpu_pct       CPU of one core, panel closed, three apps playing (goal 1.5)
//       rss_closed_mb        then (goal 45)
//       open_cpu_pct         CPU with the panel open and still, apps playing (goal 3)
//       rss_open_mb          then (goal 60)
//       rss_cycles_mb        growth over --cycles=N opens and closes (20 by default),
//                            from after the first close to after the last (goal flat)
//   - quit_during_start/800: a start with 800 apps playing, each with a saved level of its
//     own; SIGTERM 3 s after start. Counter quit_s: until the program ended (goal 0.5).
// --window=S sets how long each CPU figure is sampled (10 s by default), --settle=S how long
// the scene plays before the closed figures (80 s by default: past its timeline).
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

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace {

using namespace mufflin;
using test::DesktopSession;

double windowSeconds = 10;
double settleSeconds = 80;
int cycles = 20;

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
    session.program.environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
    if (opengl) session.program.environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("rhi"));
    if (!session.start()) return state.SkipWithError(qPrintable(session.skipReason + session.failure));
    const qint64 pid = session.program.process.processId();
    for (auto _ : state) {
        pause(5);
        state.counters["rss_start_mb"] = bench::residentMB(pid);
        pause(settleSeconds - 5);
        state.counters["rss_first_minute_mb"] = bench::residentMB(pid) - state.counters["rss_start_mb"];
        state.counters["closed_cpu_pct"] = cpuPercent(pid, windowSeconds);
        state.counters["rss_closed_mb"] = bench::residentMB(pid);

        if (!openPanel(session)) return state.SkipWithError("the panel did not open");
        pause(3);
        state.counters["open_cpu_pct"] = cpuPercent(pid, windowSeconds);
        state.counters["rss_open_mb"] = bench::residentMB(pid);
        if (!closePanel(session)) return state.SkipWithError("the panel did not close");

        pause(2);
        const double afterFirst = bench::residentMB(pid);
        for (int i = 0; i < cycles; ++i) {
            if (!openPanel(session)) return state.SkipWithError("the panel did not open");
            pause(0.5);
            if (!closePanel(session)) return state.SkipWithError("the panel did not close");
        }
        pause(2);
        state.counters["rss_cycles_mb"] = bench::residentMB(pid) - afterFirst;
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
        if (take("--window=", windowSeconds) || take("--settle=", settleSeconds) ||
            take("--cycles=", cycles)) {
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
