// The panel on the demo scene, offscreen with the software renderer, as the program shows it:
//   - BM_ClickToFirstFrame: from the icon's click (the panel's show) to the first frame the
//     panel window draws (goal: under 0.5 s); resident memory with the panel open (goal:
//     under 60 MB), as the counter rss_mb.
//   - BM_Churn: with the panel open, an app appears, starts and stops playing and goes, and
//     an output comes and goes, --churn=N times (1,000 by default; 10,000 is the full run).
//     The counters give resident memory, the heap in use (what the allocator keeps beyond it
//     is the difference) and the simulated server's live objects after a warm-up of a tenth
//     of the run and at its end; all should come back to their level (goal: resident memory
//     within 3 MB over 10,000).
#include "DemoDesktop.hpp"
#include "ProcessStats.hpp"
#include "app/PanelWindow.hpp"
#include "platform/Log.hpp"
#include "platform/Memory.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <cstring>
#include <malloc.h>
#include <memory>

namespace {

using namespace mufflin;
using bench::residentMB;
namespace hal = platform::hal;

int churnCount = 1000;

struct Panel : bench::DemoDesktop {
    Panel() { start(); }
    void settle(double seconds = 0.05) { DemoDesktop::settle(seconds); }
};

void BM_ClickToFirstFrame(benchmark::State& state) {
    double rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Panel panel;
        QQuickWindow& window = panel.item->panel();
        bool drawn = false;
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
        QElapsedTimer timer;
        state.ResumeTiming();
        timer.start();
        panel.item->showPanel();
        while (!drawn && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        panel.settle(0.5);
        rss = residentMB();
        panel.item->closePanel(QStringLiteral("benchmark"));
        state.ResumeTiming();
    }
    state.counters["rss_mb"] = rss;
}
BENCHMARK(BM_ClickToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Churn(benchmark::State& state) {
    Panel panel;
    panel.item->showPanel();
    panel.settle(0.5);
    hal::SimulatedAudioServer& server = panel.world.server;
    const auto live = [&] {
        return double(server.processes().size() + server.devices().size() + server.listenerCount() +
                      std::size_t(server.liveStringCount()));
    };
    const auto heapInUseMB = [] {
        const struct mallinfo2 heap = mallinfo2();
        return double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
    };
    double rssWarm = 0, heapWarm = 0, liveWarm = 0;
    for (auto _ : state) {
        for (int i = 0; i < churnCount; ++i) {
            hal::SimulatedAudioServer::Process process;
            process.pid = 20000 + i % 1000;
            process.name = QStringLiteral("Churn %1").arg(i % 7);
            process.bundleID = QStringLiteral("org.example.churn%1").arg(i % 7);
            process.executablePath = QStringLiteral("/Applications/Churn.app/Contents/MacOS/Churn%1").arg(i);
            process.activation = hal::SimulatedAudioServer::Process::Activation::regular;
            const AudioObjectID id = server.addProcess(process);
            panel.settle();
            server.setProcessRunning(id, true, false);
            panel.settle(1.1); // long enough to be listed as playing
            server.setProcessRunning(id, false, false);
            panel.settle();
            server.removeProcess(id);
            hal::SimulatedAudioServer::Device device;
            device.uid = QStringLiteral("churn-output");
            device.name = QStringLiteral("Churn Output");
            device.outputStreams = 1;
            const AudioObjectID output = server.addDevice(device);
            panel.settle();
            server.removeDevice(output);
            panel.settle(2.5); // past the taps' teardown
            if (i + 1 == churnCount / 10) {
                rssWarm = residentMB();
                heapWarm = heapInUseMB();
                liveWarm = live();
            }
        }
    }
    state.counters["iterations"] = churnCount;
    state.counters["rss_mb_warm"] = rssWarm;
    state.counters["rss_mb_end"] = residentMB();
    state.counters["heap_mb_warm"] = heapWarm;
    state.counters["heap_mb_end"] = heapInUseMB();
    state.counters["live_warm"] = liveWarm;
    state.counters["live_end"] = live();
}
BENCHMARK(BM_Churn)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // The program's own heap policy.
    platform::keepHeapCompact();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--churn=", 8) == 0) {
            churnCount = std::max(10, std::atoi(argv[i] + 8));
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    // Only errors reach the terminal. A log capture would keep every line of the run, and
    // the churn would measure it.
    platform::LogStore::shared().setEchoThreshold(platform::LogLevel::Error);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
