// The simulated server's free-running IO threads (run under ThreadSanitizer by scripts/test).
// Waits are for conditions, with generous limits; nothing here asserts how long anything takes.
#include "support/TestPlatform.hpp"
#include "support/WaitFor.hpp"

#include <QVariantList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace mufflin {
namespace {

using namespace platform::hal;
using Server = SimulatedAudioServer;
using test::waitFor;

// The single process is already playing, so its tap has a source from the start. The buffer sizes,
// 128 and 256 frames, give the two outputs the 2:1 cycle ratio that the last test compares.
constexpr const char* kScene = R"({
  "processes": [{"objectId": 100, "pid": 501, "playing": true, "signal": "sine"}],
  "devices": [{"objectId": 40, "uid": "speakers", "outputStreams": 1, "bufferFrames": 128},
              {"objectId": 50, "uid": "headphones", "outputStreams": 1, "bufferFrames": 256}]
})";

class SimulatedAudioServerThreadsTest : public ::testing::Test {
protected:
    // The order matters: the aggregate's tap list names the tap by UID, so the tap is created
    // first, and its uuid is set beforehand so that both descriptions carry the same one.
    void SetUp() override {
        ASSERT_TRUE(platform.loadScene(kScene));
        server.setIOMode(Server::IOMode::freeRunning);
        TapDescription d = TapDescription::stereoMixdown({100});
        d.uuid = QUuid::createUuid();
        ASSERT_EQ(server.createProcessTap(d, &tap), kNoError);
        const QVariantMap description{
            {kAggregateUIDKey, "app.test.threads"},
            {kAggregateMainSubDeviceKey, "speakers"},
            {kAggregateTapListKey, QVariantList{QVariantMap{{kSubTapUIDKey, tapUIDText(d.uuid)}}}}};
        ASSERT_EQ(server.createAggregateDevice(description, &device), kNoError);
    }
    AudioDeviceIOProcID proc(std::function<void()> onCycle) { return procOn(device, std::move(onCycle)); }
    // The generic lambda drops whatever arguments the server passes and runs onCycle alone. The
    // callbacks capture test locals by reference, so each test must end its IO before those locals
    // go out of scope.
    AudioDeviceIOProcID procOn(AudioObjectID on, std::function<void()> onCycle) {
        AudioDeviceIOProcID id = 0;
        EXPECT_EQ(server.createIOProcID(
                      on, [onCycle](auto...) { onCycle(); }, &id),
                  kNoError);
        return id;
    }

    test::TestPlatform platform;
    Server& server = platform.server;
    AudioObjectID tap = 0, device = 0;
};

TEST_F(SimulatedAudioServerThreadsTest, StoppedProcNeverRunsAgain) {
    // These are atomic because the callback writes them on the IO thread while the test reads them
    // on its own.
    std::atomic<int> cycles{0};
    std::atomic<bool> stopped{false}, ranAfterStop{false}, onMainThread{false};
    const auto first = proc([&] {
        ++cycles;
        onMainThread = onMainThread || platform::Scheduler::isMainThread();
        if (stopped) ranAfterStop = true;
    });
    std::atomic<int> otherCycles{0};
    const auto second = proc([&] { ++otherCycles; });
    ASSERT_EQ(server.startDevice(device, first), kNoError);
    ASSERT_TRUE(waitFor([&] { return cycles >= 5; }));
    ASSERT_EQ(server.stopDevice(device, first), kNoError);
    // Set only once stopDevice has returned, so a callback that sees it true has run past the
    // stop. The count below is likewise taken when no cycle should be left to raise it.
    stopped = true;
    const int atStop = cycles;

    // While another proc runs on, the stopped one stays still.
    ASSERT_EQ(server.startDevice(device, second), kNoError);
    // Ten cycles of the second proc show that the device kept running; without them, an unchanged
    // count could just mean that nothing ran at all.
    ASSERT_TRUE(waitFor([&] { return otherCycles >= 10; }));
    EXPECT_EQ(cycles, atStop);
    EXPECT_FALSE(ranAfterStop);
    EXPECT_FALSE(onMainThread);
    // The first proc is stopped but not destroyed and the second is still running, so a live count
    // of zero shows that destroying the device removes both kinds.
    EXPECT_EQ(server.destroyAggregateDevice(device), kNoError);
    EXPECT_EQ(server.liveIOProcCount(), 0u);
}

TEST_F(SimulatedAudioServerThreadsTest, DestroyWaitsForTheCycleInFlight) {
    std::atomic<bool> entered{false}, finished{false};
    const auto id = proc([&] {
        // Only the first cycle takes the slow path. The flag is raised before the sleep, so the
        // test can call destroyIOProcID while that cycle is still inside it.
        if (entered.exchange(true)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // a slow cycle
        finished = true;
    });
    ASSERT_EQ(server.startDevice(device, id), kNoError);
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));
    ASSERT_EQ(server.destroyIOProcID(device, id), kNoError);
    EXPECT_TRUE(finished); // the call returned only once the cycle was over
}

TEST_F(SimulatedAudioServerThreadsTest, OneClockThreadRunsTheCyclesOfEveryDevice) {
    AudioObjectID other = 0;
    ASSERT_EQ(server.createAggregateDevice(
                  {{kAggregateUIDKey, "app.test.other"}, {kAggregateMainSubDeviceKey, "headphones"}}, &other),
              kNoError);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> fast{0}, slow{0};
    const auto note = [&](std::atomic<int>& cycles) {
        // The lock keeps the set sound even if cycles came from several threads, which is the very
        // case this test must be able to report.
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++cycles;
    };
    const auto a = proc([&] { note(fast); }), b = proc([&] { note(fast); });
    const auto c = procOn(other, [&] { note(slow); });
    for (const auto& [on, id] : {std::pair{device, a}, {device, b}, {other, c}})
        ASSERT_EQ(server.startDevice(on, id), kNoError);
    ASSERT_TRUE(waitFor([&] { return slow >= 20; }));
    // IO has to end here because the set is read below without the mutex.
    server.endProgramIO();
    EXPECT_EQ(server.runningIOProcCount(), 0u);

    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    // Each device keeps its own rate: 128 frames tick twice as often as 256, for two procs.
    EXPECT_GT(fast, 2 * slow);
}

} // namespace
} // namespace mufflin
