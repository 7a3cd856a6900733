// VolumeController::syncWithProcesses, the pass that runs after every process change, with
// 10, 100 and 1000 audio processes spread over apps of one to four processes each. Every
// third process plays, half the apps are regular apps, a few are pinned, and every tenth
// app is lowered, so its processes have taps that the pass updates in place. The counter
// us_per_refresh is the time of one pass; the fitted complexity shows how it grows.
//
// BM_FirstAppList is start-up with a saved level for every app (250 to 1000 apps of one
// process each, so every process gets a tap and every tap's aggregate device changes the
// device list): the time from making the controller to its first app list with every
// notification that start-up queued handled (ms_to_idle).
#include "audio/AudioPermission.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "features/SoundModel.hpp"
#include "model/SavedData.hpp"
#include "model/VolumeController.hpp"
#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VirtualScheduler.hpp"
#include "platform/input/InputState.hpp"
#include "platform/power/PowerEvents.hpp"
#include "simulated/SimulatedWorld.hpp"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace mufflin;
namespace hal = platform::hal;

// The machine of the benchmark, installed the way the test platform installs it.
struct World {
    explicit World(int processCount, bool everyAppLowered = false) : everyAppLowered(everyAppLowered) {
        simulated.server.setIOMode(hal::SimulatedAudioServer::IOMode::manual);
        simulated.loadScene(makeScene(processCount));
        defaults.set(QLatin1String(appVolumesKey), SavedData::encodeDictionary(levels));
        defaults.set(QLatin1String(SavedAppSettings::pinnedAppsKey), pinned);
    }

    QJsonObject makeScene(int processCount) {
        QJsonArray processes;
        int app = 0;
        for (int made = 0; made < processCount; ++app) {
            const QString id = QStringLiteral("org.example.app%1").arg(app);
            const QString name = QStringLiteral("App %1").arg((app * 7919) % 10007); // names out of order
            const bool regular = app % 2 == 0;
            const int members = everyAppLowered ? 1 : app % 4 + 1;
            for (int k = 0; k < members && made < processCount; ++k, ++made) {
                QJsonObject p{{"pid", 1000 + made},
                              {"name", name},
                              {"bundleID", id},
                              {"executablePath",
                               QStringLiteral("/Applications/%1.app/Contents/MacOS/p%2").arg(name).arg(k)},
                              {"playing", made % 3 == 0},
                              {"signal", "noise"}};
                if (k == 0) p.insert("activation", regular ? "regular" : "background");
                processes.append(p);
            }
            if (everyAppLowered || app % 10 == 0)
                levels.insert(id, AppVolume{0.5f, false, false, false, PanelPlacement::automatic});
            if (!everyAppLowered && app % 25 == 1) pinned << id;
        }
        const QJsonObject speakers{
            {"uid", "speakers"}, {"name", "Speakers"}, {"outputStreams", 1}, {"volume", 0.5}};
        return {{"processes", processes}, {"devices", QJsonArray{speakers}}};
    }

    bool everyAppLowered;
    platform::VirtualScheduler scheduler;
    platform::ScopedScheduler installedScheduler{scheduler};
    platform::LogCapture quiet; // the benchmark's output stays readable
    platform::UserDefaults defaults;
    platform::ScopedUserDefaults installedDefaults{defaults};
    platform::SimulatedWorld simulated;
    platform::SimulatedInputState input;
    platform::ScopedInputState installedInput{input};
    platform::SimulatedPowerEvents power;
    platform::ScopedPowerEvents installedPower{power};
    AppLevels levels;
    QStringList pinned;

    SystemServices services() { return {AudioPermission::shared(), simulated.workspace, input, power}; }
};

void BM_AppListRefresh(benchmark::State& state) {
    World world(int(state.range(0)));
    auto model = std::make_unique<SoundModel>(
        world.defaults, world.services(), std::make_unique<AudioProcessMonitor>(world.simulated.workspace),
        std::make_unique<OutputDeviceMonitor>(world.defaults));
    VolumeController* controller = &model->controller();
    // Steady state: the taps have run, their checks passed, the playing apps are promoted.
    world.simulated.server.runIOCycles(1);
    world.scheduler.advance(2.0);

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        controller->syncWithProcesses();
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.counters["us_per_refresh"] = us / double(state.iterations());
    state.counters["apps"] = double(controller->allApps().size());
    state.counters["taps"] = double(controller->taps().size());
    state.SetComplexityN(state.range(0));
    model.reset();
}
BENCHMARK(BM_AppListRefresh)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Complexity(benchmark::oNLogN)
    ->Unit(benchmark::kMicrosecond);

void BM_FirstAppList(benchmark::State& state) {
    double totalMs = 0;
    std::size_t taps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        World world(int(state.range(0)), true);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto model =
            std::make_unique<SoundModel>(world.defaults, world.services(),
                                         std::make_unique<AudioProcessMonitor>(world.simulated.workspace),
                                         std::make_unique<OutputDeviceMonitor>(world.defaults));
        VolumeController* controller = &model->controller();
        world.scheduler.runPending();
        totalMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        taps = controller->taps().size();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["ms_to_idle"] = totalMs / double(state.iterations());
    state.counters["taps"] = double(taps);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FirstAppList)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // Collation and a few Qt classes want an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
