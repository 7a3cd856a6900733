// The taps on their own: the start check and its one retry, a silent process checked once it
// plays, what is kept about a process that goes, and the taps that heard nothing for a while.
// The fixture runs the model's pass cut down to what the taps follow: every app placed
// automatically, on the default output, at a level the test sets.
#include "model/ProcessTaps.hpp"

#include "audio/AudioPermission.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "model/AppList.hpp"
#include "model/PermissionWatch.hpp"
#include "model/VolumeControllerFixture.hpp"
#include "support/TestPlatform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mufflin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct ProcessTapsTest : ::testing::Test {
    TestPlatform platform;
    std::unique_ptr<AudioProcessMonitor> processes;
    std::unique_ptr<OutputDeviceMonitor> devices;
    std::unique_ptr<AppList> list;
    std::unique_ptr<PermissionWatch> watch;
    std::unique_ptr<ProcessTaps> taps;
    // The slider position of each app; full where none is set.
    QMap<QString, float> volumes;
    std::optional<QString> error;

    void SetUp() override {
        ASSERT_TRUE(machine().loadWorld(platform));
        processes = std::make_unique<AudioProcessMonitor>(platform.workspace);
        devices = std::make_unique<OutputDeviceMonitor>(platform.defaults);
        list = std::make_unique<AppList>(platform.workspace, [this] { pass(); });
        watch = std::make_unique<PermissionWatch>(AudioPermission::shared(), platform.input,
                                                  [this] { taps->applyLevels(list->allApps()); });
        taps = std::make_unique<ProcessTaps>(
            *processes, *devices, AudioPermission::shared(), *watch, *list,
            ProcessTaps::Model{
                .targets = [this](const AudioApp& app) { return targets(app); },
                .permissionNeeded = [] {},
                .showError = [this](const std::optional<QString>& message) { error = message; },
                .silenceChanged = [this] { pass(); }});
        processes->onChange = [this] { pass(); };
        pass();
        platform.runPending();
    }
    void TearDown() override {
        if (processes) processes->onChange = nullptr;
    }

    LevelsInForce::Targets targets(const AudioApp& app) const {
        LevelsInForce::Targets t;
        t.level.volume = volumes.value(app.id, 1.0f);
        t.device = devices->defaultDevice();
        t.fallback = t.device;
        t.gain = t.level.volume * t.level.volume;
        return t;
    }
    void pass() {
        taps->followProcesses();
        const Seconds now = Scheduler::shared().now();
        const QList<AudioApp> apps = list->makeApps(processes->processes(), taps->silentTapIDs(), now);
        list->sort(
            apps, {}, [](const QString&) { return PanelPlacement::automatic; }, now);
        taps->applyLevels(apps);
    }
    void setVolume(const QString& appID, float volume) {
        volumes.insert(appID, volume);
        if (const auto app = list->app(appID)) taps->applyLevel(*app);
    }
    QList<quint32> tapped() const {
        QList<quint32> ids;
        for (const auto& [id, tap] : taps->taps())
            ids << id;
        return ids;
    }
    void play(AudioObjectID process, bool playing = true) {
        platform.server.setProcessRunning(process, playing, false);
        platform.runPending();
    }
};

TEST_F(ProcessTapsTest, ATapThatRunsPassesItsStartCheck) {
    setVolume(music, 0.5f);
    platform.advance(1.5); // no IO ran: dead once
    ASSERT_EQ(taps->deadTaps().value(101), 1);
    platform.advance(1.0); // the retry
    ASSERT_THAT(tapped(), ElementsAre(101));
    platform.server.runIOCycles(1);
    platform.advance(1.5);
    EXPECT_THAT(tapped(), ElementsAre(101));
    EXPECT_THAT(taps->deadTaps().keys(), IsEmpty());
}

TEST_F(ProcessTapsTest, ADeadTapIsRetriedOnceAfterASecondThenLeftAlone) {
    setVolume(music, 0.5f);
    platform.advance(1.5); // no IO cycle ran
    EXPECT_TRUE(taps->taps().empty());
    EXPECT_EQ(taps->deadTaps().value(101), 1);
    platform.advance(0.99);
    EXPECT_TRUE(taps->taps().empty());
    platform.advance(0.01);
    EXPECT_THAT(tapped(), ElementsAre(101));
    platform.advance(1.5);
    EXPECT_TRUE(taps->taps().empty());
    EXPECT_EQ(taps->stuckAppName(), "Music");
    EXPECT_THAT(
        platform.capture.messages("Permission", LogLevel::Error),
        ElementsAre("The audio server didn't start the tap for Music (try 1); letting it play as normal",
                    "The audio server didn't start the tap for Music (try 2); letting it play as normal"));

    platform.advance(5);
    setVolume(music, 0.3f);
    EXPECT_TRUE(taps->taps().empty());
    taps->retryStuck();
    platform.runPending();
    EXPECT_THAT(tapped(), ElementsAre(101));
    EXPECT_FALSE(taps->stuckAppName());
    EXPECT_EQ(platform.server.liveTapCount(), 1u);
}

TEST_F(ProcessTapsTest, ATapOfASilentProcessIsCheckedOnceItPlays) {
    setVolume(notes, 0.5f);
    platform.advance(1.5);
    EXPECT_THAT(tapped(), ElementsAre(104));
    EXPECT_EQ(taps->tapsToCheck(), ProcessTaps::TapsToCheck({{104, "Notes"}}));

    play(104);
    EXPECT_THAT(taps->tapsToCheck().keys(), IsEmpty());
    platform.advance(1.5); // it plays, and its tap never ran
    EXPECT_EQ(taps->deadTaps().value(104), 1);
}

TEST_F(ProcessTapsTest, AGoneProcessLosesItsTapAndItsBookkeeping) {
    setVolume(music, 0.5f);
    setVolume(notes, 0.5f);
    platform.advance(1.5); // no IO ran: Music's tap is dead, Notes' waits for it to play
    ASSERT_EQ(taps->deadTaps().value(101), 1);
    ASSERT_EQ(taps->tapsToCheck().value(104), "Notes");
    platform.server.removeProcess(101);
    platform.server.removeProcess(104);
    platform.runPending();
    EXPECT_TRUE(taps->taps().empty());
    EXPECT_THAT(taps->deadTaps().keys(), IsEmpty());
    EXPECT_THAT(taps->tapsToCheck().keys(), IsEmpty());
    platform.advance(1.0); // the retry of a gone process starts nothing
    EXPECT_EQ(platform.server.liveTapCount(), 0u);
    EXPECT_EQ(platform.server.liveAggregateCount(), 0u);
}

TEST_F(ProcessTapsTest, ATapThatHearsNothingForTenSecondsMakesItsProcessSilent) {
    platform.advance(1.0);
    play(104); // Notes runs output but plays silence
    platform.advance(1.0);
    setVolume(notes, 0.5f);
    platform.server.runIOCycles(1);
    ASSERT_TRUE(list->playingSince().contains(notes));

    platform.advance(9.9);
    EXPECT_THAT(taps->silentTapIDs(), IsEmpty());
    platform.advance(1.0);
    // The silence watch asked for a pass: the process no longer counts as playing.
    EXPECT_EQ(taps->silentTapIDs(), QSet<quint32>({104}));
    EXPECT_FALSE(list->playingSince().contains(notes));
    EXPECT_THAT(tapped(), ElementsAre(104));
}

TEST_F(ProcessTapsTest, TheSilenceWatchRunsOnlyWhileThereAreTaps) {
    // Nothing tapped: nothing waits to wake the program.
    platform.advance(5);
    EXPECT_FALSE(taps->isWatchingSilence());
    EXPECT_EQ(platform.scheduler.pendingCount(), 0u);

    setVolume(music, 0.5f);
    platform.server.runIOCycles(1);
    EXPECT_TRUE(taps->isWatchingSilence());

    // Back at full level, the tap goes with the teardown; the watch ends at its next look.
    setVolume(music, 1.0f);
    taps->scheduleTeardown();
    platform.advance(ProcessTaps::teardownDelay);
    ASSERT_TRUE(taps->taps().empty());
    platform.advance(ProcessTaps::silenceWatchInterval);
    EXPECT_FALSE(taps->isWatchingSilence());
    EXPECT_EQ(platform.scheduler.pendingCount(), 0u);

    // The next tap starts it again.
    setVolume(music, 0.3f);
    EXPECT_TRUE(taps->isWatchingSilence());
}

TEST_F(ProcessTapsTest, ATapThatGoesWhileSilentIsForgottenBeforeTheWatchEnds) {
    play(104); // Notes runs output but plays silence
    platform.advance(1.0);
    setVolume(notes, 0.5f);
    platform.server.runIOCycles(1);
    platform.advance(11);
    ASSERT_EQ(taps->silentTapIDs(), QSet<quint32>({104}));

    setVolume(notes, 1.0f);
    taps->scheduleTeardown();
    platform.advance(ProcessTaps::teardownDelay);
    ASSERT_TRUE(taps->taps().empty());
    // The watch's next look asks for the pass that forgets it, and only then ends.
    platform.advance(ProcessTaps::silenceWatchInterval);
    EXPECT_THAT(taps->silentTapIDs(), IsEmpty());
    EXPECT_TRUE(list->playingSince().contains(notes));
    platform.advance(ProcessTaps::silenceWatchInterval);
    EXPECT_FALSE(taps->isWatchingSilence());
}

} // namespace
} // namespace mufflin::test
