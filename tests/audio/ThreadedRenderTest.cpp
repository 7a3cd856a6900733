// The render and the probe on real IO threads (run under ThreadSanitizer by scripts/test).
// Waits are for conditions, with generous limits; nothing here asserts how long anything takes.
#include "audio/ProcessTap.hpp"
#include "audio/SystemAudioProbe.hpp"

#include "support/TestPlatform.hpp"
#include "support/WaitFor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace mufflin {
namespace {

namespace hal = platform::hal;
using test::waitFor;
using Server = hal::SimulatedAudioServer;

// The app plays from the start, so the tap has sound to render without further set-up.
constexpr const char* kScene = R"({
  "processes": [{"objectId": 100, "pid": 501, "playing": true,
                 "signal": {"type": "sine", "frequency": 500, "level": 0.5}}],
  "devices": [{"objectId": 40, "uid": "speakers", "name": "Speakers", "outputStreams": 1, "bufferFrames": 128}]
})";

OutputDevice speakers() {
    return {40, "speakers", "Speakers", hal::kTransportBuiltIn, std::nullopt};
}

class ThreadedRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform.loadScene(kScene));
        // Cycles now run on their own, without a test calling for them or moving the clock.
        platform.server.setIOMode(Server::IOMode::freeRunning);
    }
    test::TestPlatform platform;
};

TEST_F(ThreadedRenderTest, TapRendersOnItsIOThreadWhileTheMainThreadMovesItsTargets) {
    ProcessTap tap(100, speakers(), 1.0f, 0, 0, 0);
    tap.start();
    int step = 0;
    // Between checks of the count, the second callback changes targets from this thread while the
    // IO thread reads them. Gain flips between 0.25 and 1.5, and the first equaliser value runs
    // from 0 to 23, so the render keeps chasing new targets.
    ASSERT_TRUE(waitFor([&] { return tap.stats().ioCycles >= 50; },
                        [&] {
                            ++step;
                            tap.render().setTargetGain(step % 2 ? 0.25f : 1.5f);
                            tap.render().setTargetEQ(float(step % 24), -3, 2);
                            tap.checkHeard(platform::Scheduler::shared().wallNow());
                        }));
    const hal::SimulatedAudioServer::Sound played = platform.server.aggregateOutput(tap.aggregateID());
    tap.stop();
    const ProcessTap::Stats stats = tap.stats();
    EXPECT_GE(stats.ioCycles, 50u);
    EXPECT_GT(tap.render().counter(RenderState::heardCycles), 0u);
    // Whatever gain and equaliser the loop had set, output must stay finite and within 0.98; the
    // extra 1e-6 allows for float rounding.
    for (float sample : played.samples)
        ASSERT_TRUE(std::isfinite(sample) && std::abs(sample) <= 0.98f + 1e-6f);
    EXPECT_EQ(tap.stats().ioCycles, stats.ioCycles); // stopped for good
}

TEST_F(ThreadedRenderTest, ProbeCountsRealCyclesAndTearsDown) {
    std::optional<std::optional<ProbeResult>> result;
    // The lambda captures nothing and takes the pointer as a parameter, which is copied into the
    // coroutine frame. result is declared before task and so outlives it.
    auto run = [](std::optional<std::optional<ProbeResult>>* out) -> Task {
        *out = co_await probeSystemAudio(speakers(), true, {}, 60);
    };
    Task task = run(&result);
    // Cycles arrive in real time but the probe's checks wait on the simulated clock, so each poll
    // moves it by a tenth of a second. The first cycle ends the probe; 60 is just the upper limit.
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }, [&] { platform.advance(0.1); }));
    // The outer optional says that the probe returned, this inner one that its set-up worked.
    ASSERT_TRUE(*result);
    EXPECT_GE((*result)->cycles, 1u);
    EXPECT_EQ(platform.server.liveTapCount() + platform.server.liveAggregateCount() +
                  platform.server.liveIOProcCount(),
              0u);
}

} // namespace
} // namespace mufflin
