/*
 * Exercises probeSystemAudio, heardSystemAudio and probeCycle against a simulated audio server.
 * The fixture starts each probe as a coroutine task whose result lands in a shared Outcome, which
 * the test reads once done is set. Progress is driven by hand: runPending lets the task get
 * through its set-up, runIOCycles or the scheduled IO mode delivers buffers, and advance moves the
 * simulated clock. Most cases also check that the server holds no tap, aggregate or IO proc
 * afterwards. The last test calls probeCycle directly, without server or clock.
 */
#include "audio/SystemAudioProbe.hpp"

#include "support/TestPlatform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mufflin {
namespace {

namespace hal = platform::hal;
using Server = hal::SimulatedAudioServer;
using Call = Server::Call;

// The app does not play at first, so cycles carry silence unless a test starts it or edits a
// buffer. Only the headset has an input stream of its own. The tests address these objects by
// number, so the ids must stay in step with them.
constexpr const char* kScene = R"({
  "processes": [
    {"objectId": 100, "pid": 501, "name": "Music", "playing": false,
     "signal": {"type": "sine", "frequency": 1000, "level": 0.5}}
  ],
  "devices": [
    {"objectId": 40, "uid": "speakers", "name": "Speakers", "outputStreams": 1},
    {"objectId": 50, "uid": "headset", "name": "Headset", "outputStreams": 1, "inputStreams": 1}
  ]
})";

// Must describe the same device as object 40 in the scene: the id and the UID are both checked or
// used by the tests.
OutputDevice speakers() {
    return {40, "speakers", "Speakers", hal::kTransportBuiltIn, std::nullopt};
}

// Runs a coroutine as a task and keeps what it returns.
template <class T> struct Outcome {
    // T is itself an optional in this fixture. An empty outer value means the task has not
    // finished; an empty inner one means it finished without an answer. Hence the tests assert
    // done before they look inside.
    std::optional<T> value;
    bool done = false;
};
// Both parameters are taken by value, so the coroutine frame keeps the outcome and the callable
// with its captures alive across the co_await, after the caller's copies are gone. done is set
// last and therefore implies a value.
template <class T, class Start> Task capture(std::shared_ptr<Outcome<T>> outcome, Start start) {
    outcome->value = co_await start();
    outcome->done = true;
}

class SystemAudioProbeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform.loadScene(kScene)); }

    using ProbeOutcome = Outcome<std::optional<ProbeResult>>;
    std::shared_ptr<ProbeOutcome> probe(bool stopEarly, std::function<bool()> condition, Seconds seconds,
                                        OutputDevice device = speakers()) {
        auto outcome = std::make_shared<ProbeOutcome>();
        task = capture(outcome, [=] { return probeSystemAudio(device, stopEarly, condition, seconds); });
        return outcome;
    }
    using HeardOutcome = Outcome<std::optional<bool>>;
    std::shared_ptr<HeardOutcome> heard(Seconds seconds) {
        auto outcome = std::make_shared<HeardOutcome>();
        task = capture(outcome,
                       [=] { return heardSystemAudio(AudioPermission::shared(), speakers(), seconds); });
        return outcome;
    }
    // Covers the three kinds of object that a probe creates on the server; a leak of one kind is
    // enough to fail.
    bool nothingLeft() const {
        return server.liveTapCount() == 0 && server.liveAggregateCount() == 0 &&
               server.liveIOProcCount() == 0;
    }

    // Declaration order matters: server is bound to a member of platform, and task, being last, is
    // destroyed first, while the platform it runs on still exists.
    test::TestPlatform platform;
    Server& server = platform.server;
    Task task;
};

TEST_F(SystemAudioProbeTest, FiveSilentSecondsAreHeardAsSilence) {
    // In this mode cycles come with the advancing clock, so no runIOCycles is needed. Without
    // cycles the answer would be none, not false.
    server.setIOMode(Server::IOMode::scheduled);
    const auto outcome = heard(5);
    platform.runPending();

    // While it listens: a global tap that leaves every app playing, on a private aggregate.
    ASSERT_EQ(server.processTaps().size(), 1u);
    const auto tap = server.tapDescription(server.processTaps().front());
    EXPECT_TRUE(tap->isExclusive);
    EXPECT_THAT(tap->processes, ::testing::IsEmpty());
    EXPECT_EQ(tap->muteBehavior, hal::TapDescription::MuteBehavior::unmuted);
    EXPECT_EQ(tap->name, "Mufflin");
    EXPECT_TRUE(tap->isPrivate);
    const auto aggregate = server.aggregateDescription(server.aggregateDevices().front());
    EXPECT_TRUE(aggregate->value("uid").toString().startsWith("app.mufflin.check."));
    EXPECT_EQ(aggregate->value("master"), "speakers");
    EXPECT_EQ(aggregate->value("taps").toList().front().toMap().value("uid"), hal::tapUIDText(tap->uuid));

    // The two steps pin the length from both sides: unfinished at 4.99 seconds, finished at 5.
    platform.advance(4.99);
    EXPECT_FALSE(outcome->done);
    platform.advance(0.01);
    ASSERT_TRUE(outcome->done);
    // An empty optional does not compare equal to false, so this also tells silence apart from no
    // answer.
    EXPECT_EQ(*outcome->value, false);
    EXPECT_TRUE(nothingLeft());
}

TEST_F(SystemAudioProbeTest, OneAudibleBufferIsEnough) {
    const auto outcome = heard(5);
    platform.runPending();
    server.runIOCycles(5);
    // One sample of 0.01 in one of eleven cycles, the rest being silent because the app is not
    // playing. The silent cycles afterwards must not undo the finding.
    server.runIOCycles(1,
                       {.editTap = [](float* samples, std::uint32_t, std::uint32_t) { samples[7] = 0.01f; }});
    server.runIOCycles(5);
    platform.advance(5);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, true);
}

TEST_F(SystemAudioProbeTest, NothingCanBeSaidWithoutCyclesOrPermission) {
    server.setIOMode(Server::IOMode::scheduled);
    // The device delivers no cycle at all, so five seconds pass without evidence either way.
    server.setDeviceIOStalled(40, true);
    auto outcome = heard(5);
    platform.advance(5);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, std::nullopt);
    EXPECT_TRUE(nothingLeft());

    // IO works again, which leaves the denied permission as the only cause of the second empty
    // answer. The log is cleared because the first run did create a tap.
    server.setDeviceIOStalled(40, false);
    platform.privacy.setAudioCapture(platform::PrivacyDatabase::Answer::denied);
    server.clearCallLog();
    outcome = heard(5);
    platform.runPending();
    ASSERT_TRUE(outcome->done); // at once
    EXPECT_EQ(*outcome->value, std::nullopt);
    EXPECT_EQ(server.callCount({.call = Call::createTap}), 0u);
}

TEST_F(SystemAudioProbeTest, CancellingTearsDownAndReturnsTheCountsSoFar) {
    // The scene's app starts out silent; it has to play for the three cycles to count as heard as
    // well.
    server.setProcessRunning(100, true, false);
    const auto outcome = probe(false, {}, 5);
    platform.runPending();
    server.runIOCycles(3);
    // Cancelling still lets the coroutine run to its end and return a value, but only once the
    // pending work has been run. The clock never moves here, so the five seconds cannot be what
    // ended it.
    task.cancel();
    platform.runPending();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, (ProbeResult{3, 3}));
    EXPECT_TRUE(nothingLeft());
}

TEST_F(SystemAudioProbeTest, StoppingEarly) {
    // Compared after the first probe to show that it ended without any time passing.
    const Seconds start = platform.scheduler.now();
    // A condition already true: torn down after the first check, before any cycle.
    auto outcome = probe(
        true, [] { return true; }, 2);
    platform.runPending();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, (ProbeResult{0, 0}));
    EXPECT_EQ(platform.scheduler.now(), start);
    EXPECT_TRUE(nothingLeft());

    // The first cycle ends the wait at the next tenth of a second.
    outcome = probe(
        true, [] { return false; }, 2);
    // Set-up has to be finished before the cycle is run, or there would be no IO proc to count it.
    platform.runPending();
    server.runIOCycles(1);
    platform.advance(0.1);
    ASSERT_TRUE(outcome->done);
    // The cycle was silent and yet ended the wait: stopping early depends on a cycle having
    // arrived, not on sound.
    EXPECT_EQ(*outcome->value, (ProbeResult{1, 0}));

    // No cycle and no condition: the whole duration.
    outcome = probe(
        true, [] { return false; }, 0.3);
    // 0.29 + 0.02 = 0.31 goes past the limit of 0.3 by a margin, so rounding of the summed times
    // cannot decide the result.
    platform.advance(0.29);
    EXPECT_FALSE(outcome->done);
    platform.advance(0.02);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(*outcome->value, (ProbeResult{0, 0}));
}

TEST_F(SystemAudioProbeTest, FailedSetUpGivesNoneAndLeavesNothing) {
    // The faults follow the order of the set-up, so each case leaves more to undo: a failed
    // createTap leaves nothing behind, while a failed startIO leaves a tap, an aggregate and an IO
    // proc.
    const std::vector<std::pair<const char*, Server::Fault>> cases{
        {"create the tap", {.call = Call::createTap}},
        {"read its UID", {.call = Call::get, .selector = hal::kTapUID}},
        {"create the aggregate", {.call = Call::createAggregate}},
        {"create the IO proc", {.call = Call::createIOProc}},
        {"start IO", {.call = Call::startIO}},
    };
    for (const auto& [name, fault] : cases) {
        // Faults stay in force until cleared; without this, a later case would stop at an earlier
        // case's fault and never reach its own step.
        server.clearFaults();
        server.addFault(fault);
        const auto outcome = probe(false, {}, 1);
        // The clock is not advanced, so a failure has to be returned at once and not after the
        // probe's second.
        platform.runPending();
        ASSERT_TRUE(outcome->done) << name;
        EXPECT_EQ(*outcome->value, std::nullopt) << name;
        EXPECT_TRUE(nothingLeft()) << name;
    }
}

TEST_F(SystemAudioProbeTest, LeavesTheDevicesOwnInputsOutWhenItCanCountThem) {
    const OutputDevice headset{50, "headset", "Headset", hal::kTransportBluetooth, std::nullopt};
    auto outcome = probe(false, {}, 1, headset);
    platform.runPending();
    // The headset's own input stream comes first and is switched off; the tap's stream follows and
    // stays on.
    EXPECT_THAT(server.inputStreamUsage(1), ::testing::ElementsAre(0u, 1u));
    // Lets the first probe run out its second before the next one replaces it.
    platform.advance(1);

    // A count that cannot be read skips the switch-off, silently.
    server.addFault({.call = Call::dataSize, .object = 50, .selector = hal::kStreams});
    // The first probe did set the stream usage, so its calls must go before counting.
    server.clearCallLog();
    outcome = probe(false, {}, 1, headset);
    platform.runPending();
    EXPECT_EQ(server.callCount({.call = Call::set, .selector = hal::kIOProcStreamUsage}), 0u);
    server.runIOCycles(1);
    platform.advance(1);
    // The probe carries on without the switch-off and still counts its cycle.
    EXPECT_EQ(*outcome->value, (ProbeResult{1, 0}));
    EXPECT_TRUE(platform.capture.messages("ProcessTap").isEmpty());
}

TEST(ProbeCycle, CountsABufferAsHeardAtItsFirstAudibleSample) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> tap;
        bool hasData;
        bool heard;
    };
    // The comparison is strict and uses the magnitude: -3.1e-5 is heard, exactly 3e-5 is not. NaN
    // fails every ordered comparison and so counts as silence, while infinity passes. A null data
    // pointer must not be read even though the byte size says 8.
    const std::vector<Case> cases{
        {"silence", {0, 0, 0, 0}, true, false},
        {"just above the threshold", {0, -3.1e-5f}, true, true},
        {"at the threshold", {3e-5f, 3e-5f}, true, false},
        {"not a number", {kNaN, 0}, true, false},
        {"an infinity", {0, std::numeric_limits<float>::infinity()}, true, true},
        {"loud but without data", {1, 1}, false, false},
        {"shorter than one sample", {}, true, false},
    };
    for (const Case& c : cases) {
        ProbeCounters counters;
        std::vector<float> device{1, 1}; // the device's own input comes first and is never listened to
        // The first buffer is one channel of 8 bytes, the two loud floats above, so the silent
        // cases would fail if it were listened to. The second buffer's size is four bytes for each
        // sample, which gives 0 for the empty case.
        hal::AudioBuffer buffers[2]{
            {1, 8, device.data()},
            {2, std::uint32_t(c.tap.size() * 4), c.hasData ? (void*)c.tap.data() : nullptr}};
        const hal::AudioBufferList input{2, buffers};
        probeCycle(counters, &input);
        // A cycle counts whatever its buffers hold; heard goes up by at most one a cycle, however
        // many samples are audible.
        EXPECT_EQ(counters.cycles.load(), 1u) << c.name;
        EXPECT_EQ(counters.heard.load(), c.heard ? 1u : 0u) << c.name;
    }
    // A list without buffers is still a cycle, and its null buffer pointer must not be followed.
    ProbeCounters counters;
    const hal::AudioBufferList empty{0, nullptr};
    probeCycle(counters, &empty);
    EXPECT_EQ(counters.cycles.load(), 1u);
    EXPECT_EQ(counters.heard.load(), 0u);
}

} // namespace
} // namespace mufflin
