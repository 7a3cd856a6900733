// One tick of a volume slider drag on the demo scene, with every long-lived reader of the
// settings alive (the tray icon with its panel view, the theme, the stored settings the
// views bind), and 0, 100 or 800 saved levels of other apps: the level change, the store's
// write and change notice, and every reader and binding it wakes. The counters:
// us_per_tick, the time of one tick; notices_per_tick, the store's change notices it
// delivers; saved_levels, the size of the collection it writes into.
#include "DemoDesktop.hpp"
#include "features/PresetController.hpp"
#include "model/AppListModel.hpp"
#include "model/SavedData.hpp"
#include "model/VolumeController.hpp"
#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace mufflin;
namespace hal = platform::hal;

struct Drag : bench::DemoDesktop {
    explicit Drag(int savedLevels) {
        AppLevels levels = SavedAppSettings::loadLevels(defaults, QLatin1String(appVolumesKey));
        for (int i = 0; i < savedLevels; ++i)
            levels.insert(QStringLiteral("org.example.saved%1").arg(i),
                          AppVolume{0.5f, false, false, false, PanelPlacement::automatic});
        defaults.set(QLatin1String(appVolumesKey), SavedData::encodeDictionary(levels));
        start();
        settle();
        // The saved levels take the tick, not a preset's.
        model->presets().activate(std::nullopt);
        settle();
        QObject::connect(&defaults, &platform::UserDefaults::didChange, [this] { ++notices; });
    }
    void settle(double seconds = 0) { DemoDesktop::settle(seconds); }

    platform::LogCapture quiet;
    int notices = 0;
};

void BM_SliderTick(benchmark::State& state) {
    Drag drag(int(state.range(0)));
    // The music player's object, which the panel's slider changes.
    AppItem* app = drag.controller->apps()->find(QStringLiteral("org.example.musicplayer"));
    if (!app) {
        state.SkipWithError("the music player is not listed");
        return;
    }
    float volume = 0.5f;
    drag.notices = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        volume = volume >= 0.9f ? 0.1f : volume + 0.01f;
        app->setVolume(volume);
        drag.settle();
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.counters["us_per_tick"] = us / double(state.iterations());
    state.counters["notices_per_tick"] = double(drag.notices) / double(state.iterations());
    state.counters["saved_levels"] = double(drag.controller->volumes().size());
}
BENCHMARK(BM_SliderTick)->Arg(0)->Arg(100)->Arg(800)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
