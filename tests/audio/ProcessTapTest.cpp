// ProcessTap on the simulated server: what it creates, how each failing step leaves it, and
// what the listener hears once it runs.
#include "audio/ProcessTap.hpp"

#include "support/TestPlatform.hpp"

#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace mufflin {
namespace {

namespace hal = platform::hal;
using Server = hal::SimulatedAudioServer;
using Call = Server::Call;
using Fault = Server::Fault;

// Process 100 plays a steady tone, while 101 counts as playing but has no signal, which the
// silence test relies on. The speakers have no input stream and the headset has one, so the two
// devices take different paths when the IO proc's inputs are set up.
constexpr const char* kTapScene = R"({
  "processes": [
    {"objectId": 100, "pid": 501, "name": "Music", "playing": true,
     "signal": {"type": "sine", "frequency": 1000, "level": 0.5}},
    {"objectId": 101, "pid": 612, "name": "Quiet", "playing": true}
  ],
  "devices": [
    {"objectId": 40, "uid": "speakers", "name": "Speakers", "transport": "bltn", "outputStreams": 1,
     "bufferFrames": 512, "latency": 24, "safetyOffset": 8},
    {"objectId": 50, "uid": "headset", "name": "Headset", "transport": "blue", "outputStreams": 1,
     "inputStreams": 1, "sampleRate": 16000, "bufferFrames": 256}
  ],
  "defaultOutput": "speakers"
})";

// The object ID and UID must match the scene's, since the tap's aggregate is built on the device
// with this UID.
OutputDevice speakers() {
    return {40, "speakers", "Speakers", hal::kTransportBuiltIn, std::nullopt};
}
OutputDevice headset() {
    return {50, "headset", "Headset", hal::kTransportBluetooth, std::nullopt};
}

class ProcessTapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform.loadScene(kTapScene)); }

    // The gain is the linear factor handed to the render, not a volume setting. The three zeros
    // keep the equaliser flat, so levels at the sink depend on the gain alone.
    std::unique_ptr<ProcessTap> makeTap(OutputDevice device = speakers(), float gain = 1,
                                        AudioObjectID process = 100) {
        return std::make_unique<ProcessTap>(process, std::move(device), gain, 0.0f, 0.0f, 0.0f);
    }
    // Starts, expecting a failure; the error's description.
    QString failedStart(ProcessTap& tap) {
        // Only CoreAudioError is turned into text; another exception type escapes and fails the
        // test. If nothing is thrown, "started" can't match an expected error, so a fault that had
        // no effect shows up in the comparison.
        try {
            tap.start();
        } catch (const CoreAudioError& e) {
            return e.description();
        }
        return "started";
    }
    // Same order as leftBehind in the failure table: taps, aggregates, IO procs.
    std::array<std::size_t, 3> live() const {
        return {server.liveTapCount(), server.liveAggregateCount(), server.liveIOProcCount()};
    }

    test::TestPlatform platform;
    // Declared after platform because members are initialised in that order and this reference is
    // bound to a part of it.
    Server& server = platform.server;
};

TEST_F(ProcessTapTest, StartsAPrivateMutingTapInsideAPrivateAggregate) {
    auto tap = makeTap();
    EXPECT_EQ(server.liveTapCount(), 0u); // nothing until start
    tap->start();

    const auto description = server.tapDescription(tap->tapID());
    ASSERT_TRUE(description);
    EXPECT_EQ(description->processes, std::vector<AudioObjectID>{100});
    EXPECT_FALSE(description->isExclusive);
    EXPECT_TRUE(description->isMixdown);
    EXPECT_FALSE(description->isMono);
    EXPECT_EQ(description->name, "Mufflin");
    EXPECT_TRUE(description->isPrivate);
    EXPECT_EQ(description->muteBehavior, hal::TapDescription::MuteBehavior::mutedWhenTapped);
    EXPECT_FALSE(description->uuid.isNull());

    // The UID is different for each tap, so only its shape is matched here; the text found is then
    // reused in the expected map, which leaves the whole-map comparison exact.
    const auto aggregate = server.aggregateDescription(tap->aggregateID());
    ASSERT_TRUE(aggregate);
    const QString uid = aggregate->value("uid").toString();
    EXPECT_TRUE(QRegularExpression("^app\\.mufflin\\.aggregate\\.[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")
                    .match(uid)
                    .hasMatch())
        << uid.toStdString();
    // The tap's entry must carry the same UUID the tap was created with, as text, since that is
    // what ties the aggregate to this tap. Comparing the complete map also catches a key that was
    // added by mistake.
    const QVariantMap expected{
        {"name", "Mufflin"},
        {"uid", uid},
        {"master", "speakers"},
        {"private", true},
        {"stacked", false},
        {"tapautostart", true},
        {"subdevices", QVariantList{QVariantMap{{"uid", "speakers"}}}},
        {"taps", QVariantList{QVariantMap{{"uid", hal::tapUIDText(description->uuid)}, {"drift", true}}}},
    };
    EXPECT_EQ(*aggregate, expected);
    EXPECT_EQ(server.runningIOProcCount(), 1u);
    EXPECT_THAT(server.inputStreamUsage(*tap->ioProcID()),
                ::testing::IsEmpty()); // the speakers have no inputs

    // No cycle has run, so the three counters are zero. The last figure is the scene's latency
    // plus its safety offset: 24 + 8 = 32 frames.
    EXPECT_EQ(tap->stats(), (ProcessTap::Stats{0, 0, 0, 48000, 512, 32}));
    EXPECT_THAT(platform.capture.messages("ProcessTap", platform::LogLevel::Info),
                ::testing::ElementsAre("Tapping process 100 → Speakers (Built-in), 48000 Hz, 512 frames"));
}

// A failed start doesn't clean up after itself: what was created before the failing step stays
// until stop. Each case therefore checks the remains first, then that stop clears them and the
// tap's own IDs.
TEST_F(ProcessTapTest, EachFailingStepThrowsItsErrorAndStopLeavesNothing) {
    struct Case {
        const char* name;
        Fault fault;
        const char* error;
        std::array<std::size_t, 3> leftBehind; // taps, aggregates, IO procs
    };
    // The cases follow the order of the steps in start, so the remains grow from {0, 0, 0} to {1,
    // 1, 1}. In the expected texts a status made of four printable characters appears as quoted
    // characters and another one as a number, as with '!dev' and -50. The noString and shortRead
    // faults set no status here, yet start must still end in an error.
    const std::vector<Case> cases{
        {"create the tap",
         {.call = Call::createTap, .status = -50},
         "Create process tap failed (-50)",
         {0, 0, 0}},
        {"read its UID",
         {.call = Call::get, .selector = hal::kTapUID, .status = hal::kUnknownProperty},
         "Read 'tuid' failed ('who?')",
         {1, 0, 0}},
        {"read no UID string",
         {.call = Call::get, .selector = hal::kTapUID, .kind = Fault::Kind::noString},
         "Read 'tuid' failed ('what')",
         {1, 0, 0}},
        {"create the aggregate",
         {.call = Call::createAggregate, .status = hal::kBadDevice},
         "Create aggregate device failed ('!dev')",
         {1, 0, 0}},
        {"size the aggregate's streams",
         {.call = Call::dataSize, .selector = hal::kStreams, .status = -50, .onAggregate = true},
         "Size 'stm#' failed (-50)",
         {1, 1, 0}},
        {"read the aggregate's streams",
         {.call = Call::get, .selector = hal::kStreams, .status = -50, .onAggregate = true},
         "Read 'stm#' failed (-50)",
         {1, 1, 0}},
        {"find the tap's stream",
         {.call = Call::get, .selector = hal::kStreams, .kind = Fault::Kind::shortRead, .onAggregate = true},
         "Find tap stream failed ('!str')",
         {1, 1, 0}},
        {"create the IO proc",
         {.call = Call::createIOProc, .status = -50},
         "Create IO proc failed (-50)",
         {1, 1, 0}},
        {"start IO",
         {.call = Call::startIO, .status = hal::kIllegalOperation},
         "Start IO failed ('nope')",
         {1, 1, 1}},
    };
    for (const Case& c : cases) {
        // The previous case's fault would otherwise still be in force and stop this start at the
        // wrong step.
        server.clearFaults();
        server.addFault(c.fault);
        auto tap = makeTap();
        EXPECT_EQ(failedStart(*tap), c.error) << c.name;
        EXPECT_EQ(live(), c.leftBehind) << c.name;
        tap->stop();
        EXPECT_EQ(live(), (std::array<std::size_t, 3>{0, 0, 0})) << c.name;
        // Zero IDs and an empty IO proc ID keep a later stop from destroying the same objects
        // again.
        EXPECT_EQ(tap->tapID(), 0u);
        EXPECT_EQ(tap->aggregateID(), 0u);
        EXPECT_FALSE(tap->ioProcID());
    }
}

// The order matters because each object uses the one made before it: the IO proc runs on the
// aggregate, and the aggregate lists the tap.
TEST_F(ProcessTapTest, StopTearsDownInReverseOrderOnceAndTheDestructorStops) {
    auto tap = makeTap();
    tap->start();
    // Drops the calls made by start, so the log holds only the teardown, and its size of 4 further
    // down is the first stop's alone.
    server.clearCallLog();
    tap->stop();
    std::vector<Call> order;
    for (const auto& record : server.callLog())
        order.push_back(record.call);
    EXPECT_THAT(order, ::testing::ElementsAre(Call::stopIO, Call::destroyIOProc, Call::destroyAggregate,
                                              Call::destroyTap));
    tap->stop();
    EXPECT_EQ(server.callLog().size(), 4u); // the second stop does nothing

    auto another = makeTap();
    another->start();
    // No stop beforehand: destroying a running tap must release everything by itself.
    another.reset();
    EXPECT_EQ(live(), (std::array<std::size_t, 3>{0, 0, 0}));
}

// The aggregate shows the headset's own input stream first and the tap's after it. Usage {0, 1}
// switches the first off and keeps the second, so the microphone isn't opened just to render the
// tap.
TEST_F(ProcessTapTest, LeavesTheDevicesOwnInputsOutOfTheIOProc) {
    auto tap = makeTap(headset());
    tap->start();
    EXPECT_THAT(server.inputStreamUsage(*tap->ioProcID()), ::testing::ElementsAre(0u, 1u));
    EXPECT_EQ(tap->stats().sampleRate, 16000);

    // A refused switch-off is logged, and the tap runs anyway.
    server.addFault({.call = Call::set, .selector = hal::kIOProcStreamUsage, .status = -50});
    auto second = makeTap(headset(), 1, 101);
    second->start();
    EXPECT_EQ(server.runningIOProcCount(), 2u);
    EXPECT_THAT(platform.capture.messages("ProcessTap", platform::LogLevel::Error),
                ::testing::ElementsAre("Couldn't disable device input streams: -50"));

    // The device's own stream count cannot be read: counted as none, and the tap still starts.
    server.addFault({.call = Call::dataSize, .object = 50, .selector = hal::kStreams, .status = -50});
    auto third = makeTap(headset(), 1, 101);
    third->start();
    EXPECT_THAT(server.inputStreamUsage(*third->ioProcID()), ::testing::IsEmpty());
}

// These readings serve the statistics and the filter design, so failing to read them must not stop
// the tap. The stats show the zeros as they are, while the render raises a rate of 0 to 8000 Hz
// and designs its filters for that.
TEST_F(ProcessTapTest, UnreadableFiguresBecomeZeroAndTheRenderFallsBackTo8000Hz) {
    for (std::uint32_t selector :
         {hal::kNominalSampleRate, hal::kBufferFrameSize, hal::kLatency, hal::kSafetyOffset})
        server.addFault({.call = Call::get, .selector = selector, .status = -50, .onAggregate = true});
    auto tap = makeTap();
    tap->start();
    EXPECT_EQ(tap->stats(), ProcessTap::Stats{});
    EXPECT_EQ(tap->render().sampleRate(), 8000);
    EXPECT_EQ(tap->render().filter(EQBand::treble).b0, Biquad::design(EQBand::treble, 0, 8000).b0);
}

TEST_F(ProcessTapTest, ListenerHearsATappedAppAtItsInputTimesItsVolumeSquared) {
    // Measured before a tap exists, so this is the process on its direct path. A sine of level 0.5
    // has an RMS of about 0.354, hence the lower bound of 0.3.
    const float input = server.sink(40).rms(0);
    ASSERT_GT(input, 0.3f);
    for (float volume : {1.0f, 0.5f, 0.2f}) {
        // The caller squares the volume: 0.5 becomes gain 0.25, and 0.354 drops to about 0.088. At
        // volume 1 the level must equal the input, which also shows that the direct path is muted
        // while tapped; heard together, the two would be louder.
        auto tap = makeTap(speakers(), volume * volume);
        tap->start();
        server.runIOCycles(3);
        EXPECT_NEAR(server.sink(40).rms(0), input * volume * volume, 0.002f) << volume;
        EXPECT_NEAR(server.sink(40).rms(1), input * volume * volume, 0.002f) << volume;
        tap->stop();
        EXPECT_NEAR(server.sink(40).rms(0), input, 1e-6) << volume; // back on its own path
    }
}

// The counters come from the render: 2 + 1 + 1 + 1 = 5 cycles. The jump of 4096 counts once,
// because the cycles after it are measured from the new time, and 500 input frames against a
// buffer of 512 make the one mismatch.
TEST_F(ProcessTapTest, StatsFollowTheCountersAsCyclesRun) {
    auto tap = makeTap();
    tap->start();
    server.runIOCycles(2);
    server.runIOCycles(1, {.sampleTimeJump = 4096});
    server.runIOCycles(1, {.inputFrames = 500});
    server.runIOCycles(1, {.editTap = [](float* s, std::uint32_t, std::uint32_t) { s[0] = NAN; }});
    const ProcessTap::Stats stats = tap->stats();
    EXPECT_EQ(stats.ioCycles, 5u);
    EXPECT_EQ(stats.discontinuities, 1u);
    EXPECT_EQ(stats.frameMismatches, 1u);
    EXPECT_GT(server.aggregateOutput(tap->aggregateID()).rms(0), 0.3f); // a lone NaN did not silence it

    // Without the permission the tap starts, but no cycle runs.
    platform.privacy.setAudioCapture(platform::PrivacyDatabase::Answer::denied);
    // A denied permission raises no error in start, so a cycle count that stays at 0 is the only
    // sign of it here.
    auto unheard = makeTap(speakers(), 1, 101);
    unheard->start();
    server.runIOCycles(3);
    EXPECT_EQ(unheard->stats().ioCycles, 0u);
}

// Whether sound was heard is judged before the gain, so a muted tap isn't mistaken for one that
// receives nothing.
TEST_F(ProcessTapTest, MutedTapStillHearsItsProcessAndSilenceIsTimedFromConstruction) {
    auto tap = makeTap(speakers(), 0); // muted
    tap->start();
    server.runIOCycles(2);
    EXPECT_EQ(server.sink(40).peak(0), 0.0f);
    // Reads the same clock that platform.advance moves, so the checks below land on exact times
    // without real waiting.
    auto wallNow = [] { return platform::Scheduler::shared().wallNow(); };
    EXPECT_FALSE(tap->checkHeard(wallNow()).isSilent);

    auto quiet = makeTap(speakers(), 1, 101); // a process that plays silence
    quiet->start();
    // Nothing was ever heard from process 101, so its silence counts from the tap's construction:
    // 9.5 s is still too early, and 0.5 s more reaches the limit of 10 s, which itself counts as
    // silent.
    platform.advance(9.5);
    server.runIOCycles(2);
    const auto early = quiet->checkHeard(wallNow());
    EXPECT_FALSE(early.isSilent);
    EXPECT_DOUBLE_EQ(early.secondsSinceHeard, 9.5);
    platform.advance(0.5);
    EXPECT_TRUE(quiet->checkHeard(wallNow()).isSilent);

    // The muted tap's counter moved (with the cycles at 9.5 s): heard as of this check.
    const auto heard = tap->checkHeard(wallNow());
    EXPECT_FALSE(heard.isSilent);
    EXPECT_EQ(heard.secondsSinceHeard, 0.0);
}

} // namespace
} // namespace mufflin
