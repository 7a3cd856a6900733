// Tap management: the gain and equaliser of an app's taps, when taps start, move and go,
// the start check, the silence watch, and what the listener hears through the simulated
// server.
#include "model/VolumeControllerFixture.hpp"

#include "audio/AudioPermission.hpp"
#include "platform/hal/AudioTypes.hpp"
#include "platform/privacy/PrivacyDatabase.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>

namespace mufflin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace hal = platform::hal;

using TapsTest = VolumeControllerFixture;

// ---- Gain and equaliser ------------------------------------------------------------------------

TEST_F(TapsTest, TheGainSquaresTheVolumeAndMultipliesTheBoosts) {
    struct Case {
        float volume;
        bool muted, appBoost, louder;
        float gain;
    };
    const Case cases[] = {
        {0.5f, false, false, false, 0.25f},       {0.5f, true, false, false, 0.0f},
        {1.0f, false, true, true, 1.21f * 1.21f}, {1.0f, false, true, false, 1.21f},
        {1.0f, false, false, true, 1.21f},        {0.5f, false, true, true, 0.25f * 1.4641f},
    };
    make();
    for (const Case& c : cases) {
        vc().setVolume(music, c.volume);
        if (vc().effectiveLevel(music).isMuted != c.muted) vc().toggleMute(music);
        if (vc().effectiveLevel(music).isBoosted != c.appBoost) vc().toggleBoost(music);
        setGlobal([&](SoundSettings& s) {
            s.isLouder = c.louder;
            s.boostAmount = 0.1;
        });
        EXPECT_NEAR(vc().tapGain(app(music)), c.gain, 1e-5) << c.volume << c.muted << c.appBoost << c.louder;
    }
}

TEST_F(TapsTest, TheEqualiserFollowsTheSettingsOfTheOutputTheAppPlaysTo) {
    make();
    setGlobal([](SoundSettings& s) { s.eq = EQ{4, 0, -2}; });
    EXPECT_EQ(vc().eqGains(app(music)), EQ{});
    vc().toggleEQ(music); // the app's own switch applies the output's curve to it alone
    EXPECT_EQ(vc().eqGains(app(music)), (EQ{4, 0, -2}));
    EXPECT_EQ(vc().eqGains(app(notes)), EQ{});

    // Routed to an output with settings of its own, it follows that output.
    profiles().update(SoundTarget::output("headphones"), [](SoundSettings& s) {
        s.eq = EQ{-6, 1, 1};
        s.isLouder = true;
    });
    vc().setRoute(device("headphones"), music);
    EXPECT_EQ(vc().eqGains(app(music)), (EQ{-6, 1, 1}));
    EXPECT_NEAR(vc().tapGain(app(music)), 1.21f, 1e-5);
    EXPECT_EQ(tapDevice(101), "headphones");
}

// ---- When taps start and go --------------------------------------------------------------------

TEST_F(TapsTest, AMutedAppIsTappedAtOnceButABoostedOneOnlyWhereItPlays) {
    make();
    vc().toggleMute(browser); // silent, and tapped on every process all the same
    EXPECT_THAT(tapped(), ElementsAre(102, 103));
    EXPECT_EQ(targetGain(103), 0.0f);

    vc().toggleBoost(notes);
    EXPECT_THAT(tapped(), ElementsAre(102, 103));
    play(104); // it starts playing: the refresh taps it
    EXPECT_THAT(tapped(), ElementsAre(102, 103, 104));
    EXPECT_NEAR(targetGain(104), 1.21f, 1e-5);
}

TEST_F(TapsTest, TapsBackAtFullLevelGoTwoSecondsAfterTheLastChange) {
    make();
    vc().setVolume(music, 0.5f);
    platform.server.runIOCycles(1);
    platform.advance(1.0);
    vc().setVolume(music, 1.0f); // the tap stays through a drag past full level
    EXPECT_FLOAT_EQ(targetGain(101), 1.0f);
    platform.advance(1.5);
    vc().setVolume(music, 1.0f);
    platform.advance(1.9);
    EXPECT_THAT(tapped(), ElementsAre(101));
    platform.advance(0.1);
    EXPECT_TRUE(vc().taps().empty());
    EXPECT_EQ(platform.server.liveTapCount(), 0u);
    EXPECT_EQ(platform.server.liveAggregateCount(), 0u);
}

TEST_F(TapsTest, ASliderDragOnARunningTapOnlyWritesItsTargets) {
    make();
    vc().setVolume(music, 0.5f);
    ASSERT_THAT(tapped(), ElementsAre(101));
    const ProcessTap* tap = vc().taps().at(101).get();
    platform.server.clearCallLog();
    for (float v : {0.45f, 0.4f, 0.3f, 0.2f, 0.1f}) {
        vc().setVolume(music, v);
        EXPECT_FLOAT_EQ(targetGain(101), v * v);
    }
    EXPECT_THAT(platform.server.callLog(), IsEmpty());
    EXPECT_EQ(vc().taps().at(101).get(), tap);
}

TEST_F(TapsTest, AFailedStartNamesTheAppAndTheNextApplicationTriesAgain) {
    make();
    platform.server.addFault(
        {.call = SimulatedAudioServer::Call::createTap, .status = hal::kUnspecifiedError});
    vc().setVolume(music, 0.5f);
    EXPECT_TRUE(vc().taps().empty());
    ASSERT_TRUE(vc().errorMessage());
    EXPECT_TRUE(vc().errorMessage()->startsWith("Music: Create process tap failed ("));
    EXPECT_EQ(platform.server.liveAggregateCount(), 0u);

    vc().setVolume(music, 0.4f);
    EXPECT_THAT(tapped(), ElementsAre(101));
    EXPECT_FALSE(vc().errorMessage());
}

// Our own aggregate devices come and go in the server's device list, so every start and
// stop refreshes the outputs; that refresh must not start a failed tap again at once.
TEST_F(TapsTest, AStartThatFailsAfterItsAggregateWasMadeWaitsForTheNextApplication) {
    make();
    platform.server.addFault({.call = SimulatedAudioServer::Call::startIO,
                              .status = hal::kUnspecifiedError,
                              .count = SimulatedAudioServer::Fault::always});
    platform.advance(1); // Music is listed as playing: no refresh of its own to come
    vc().setVolume(music, 0.5f);
    platform.advance(1);
    EXPECT_EQ(platform.server.callCount({.call = SimulatedAudioServer::Call::createTap}), 1u);
    EXPECT_EQ(platform.server.liveAggregateCount(), 0u);
    ASSERT_TRUE(vc().errorMessage());
    EXPECT_TRUE(vc().errorMessage()->startsWith("Music: Start IO failed ("));
}

// ---- The start check ---------------------------------------------------------------------------

// While the permission is undecided, a playing process whose tap never ran means the
// permission is missing, except while a request is asking: only that request decides.
TEST(TapsStartCheckTest, LeavesAnAskingPermissionToItsRequest) {
    using State = AudioPermission::State;
    for (const State state : {State::unknown, State::asking}) {
        SCOPED_TRACE(AudioPermission::stateName(state).toStdString());
        TestPlatform platform;
        ASSERT_TRUE(machine().loadWorld(platform));
        platform.privacy.setAudioCapture(platform::PrivacyDatabase::Answer::undecided);
        auto& permission = AudioPermission::shared();
        permission.childCheck = [](const QString&) { return std::nullopt; };
        permission.setState(state);
        SoundModel model(platform.defaults, platform.services(),
                         std::make_unique<AudioProcessMonitor>(platform.workspace),
                         std::make_unique<OutputDeviceMonitor>(platform.defaults));
        VolumeController& controller = model.controller();
        controller.setVolume(music, 0.5f);
        ASSERT_EQ(controller.taps().size(), 1u);

        platform.advance(1.5);
        const bool asking = state == State::asking;
        EXPECT_EQ(controller.taps().size(), asking ? 1u : 0u);
        EXPECT_EQ(permission.state(), asking ? State::asking : State::missing);
        EXPECT_EQ(platform.capture.messages("Permission", LogLevel::Default).size(), asking ? 0 : 1);
        if (!asking) continue;

        // The request ends in missing: the tap that never ran goes at the next look.
        permission.setState(State::missing);
        platform.advance(1.5);
        EXPECT_EQ(controller.taps().size(), 0u);
        EXPECT_EQ(platform.capture.messages("Permission", LogLevel::Default).size(), 1);
    }
}

// ---- Moving sound between outputs --------------------------------------------------------------

TEST_F(TapsTest, ARouteMovesTheTapsAndPreparesTheNewOutputOnce) {
    make();
    play(102);
    play(103);
    vc().setVolume(browser, 0.5f);
    ASSERT_THAT(tapped(), ElementsAre(102, 103));
    platform.server.setDeviceVolume(50, 0, 0.2f); // quiet enough to be left as it is
    platform.runPending();

    platform.server.clearCallLog();
    vc().setRoute(device("headphones"), browser);
    EXPECT_EQ(tapDevice(102), "headphones");
    EXPECT_EQ(tapDevice(103), "headphones");
    EXPECT_EQ(platform.server.liveTapCount(), 2u);
    // Prepared once, before the first tap moved (its mute is read only there).
    EXPECT_EQ(platform.server.callCount(
                  {.call = SimulatedAudioServer::Call::get, .object = 50, .selector = hal::kMute}),
              1u);

    // Back to the default output: the volume of the output it leaves is remembered.
    vc().setRoute(std::nullopt, browser);
    EXPECT_EQ(tapDevice(102), "speakers");
    EXPECT_EQ(vc().devices().rememberedVolumes().value("headphones"), 0.2f);
}

TEST_F(TapsTest, ANewDefaultOutputRebuildsTheTapsWithoutPreparingOutputsInUse) {
    make();
    vc().setVolume(music, 0.5f);
    vc().setRoute(device("headphones"), music);
    play(102);
    vc().setVolume(browser, 0.5f);
    ASSERT_EQ(tapDevice(101), "headphones");
    ASSERT_EQ(tapDevice(102), "speakers");
    const ProcessTap* before = vc().taps().at(101).get();
    // Muted by the user: preparing it again would unmute it.
    platform.server.setDeviceMuted(50, true);
    platform.runPending();

    platform.server.setDefaultOutput(60);
    platform.runPending();
    EXPECT_EQ(tapDevice(101), "headphones");
    EXPECT_NE(vc().taps().at(101).get(), before);
    EXPECT_EQ(tapDevice(102), "display");
    EXPECT_EQ(tapDevice(103), "display"); // lowered, so tapped though silent
    EXPECT_TRUE(platform.server.device(50)->mute.muted);
    EXPECT_EQ(platform.server.liveTapCount(), 3u);
}

// ---- Silence -----------------------------------------------------------------------------------

TEST_F(TapsTest, TenSecondsOfSilenceTakeAnAppOutOfThePlayingGroup) {
    make();
    platform.advance(1.0);
    play(104); // Notes runs output but plays silence
    platform.advance(1.0);
    EXPECT_THAT(ids(vc().playingApps()), ElementsAre(notes, music));
    vc().setVolume(notes, 0.5f);
    platform.server.runIOCycles(1);

    platform.advance(9.9);
    EXPECT_TRUE(vc().playingApps().contains(app(notes)));
    platform.advance(1.0);
    EXPECT_THAT(ids(vc().playingApps()), ElementsAre(music));
    EXPECT_THAT(ids(vc().silentApps()), ElementsAre(browser, notes));
    EXPECT_FALSE(app(notes).isPlaying);
}

// ---- What the listener hears -------------------------------------------------------------------

TEST_F(TapsTest, TheListenerHearsTheLevelMuteAndRouteOfAnApp) {
    make();
    const float direct = platform.server.sink(40).rms(0);
    ASSERT_GT(direct, 0.3f);

    vc().setVolume(music, 0.5f);
    platform.server.runIOCycles(2);
    EXPECT_NEAR(platform.server.sink(40).rms(0), direct * 0.25f, direct * 0.02f);
    EXPECT_NEAR(platform.server.sink(40).rms(1), direct * 0.25f, direct * 0.02f);

    vc().toggleMute(music);
    platform.server.runIOCycles(20);
    EXPECT_LT(platform.server.sink(40).peak(0), 1e-4f);

    // Unmuted at full level and routed: the whole sound moves to the other output.
    vc().toggleMute(music);
    vc().setVolume(music, 1.0f);
    vc().setRoute(device("headphones"), music);
    platform.server.runIOCycles(2);
    EXPECT_NEAR(platform.server.sink(50).rms(0), direct, direct * 0.02f);
    EXPECT_LT(platform.server.sink(40).peak(0), 1e-4f);

    const auto rows = vc().activeTaps();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].process.id, 101u);
    EXPECT_EQ(rows[0].device.uid, "headphones");
    EXPECT_EQ(rows[0].stats.ioCycles, 2u);
}

// ---- Many taps at once ------------------------------------------------------------------------

using ManyTapsTest = ControllerFixture;

// A pass over every app lists them first and starts their new taps on the loop, a batch per
// turn, so a start with hundreds of saved levels shows its apps at once and a quit is heard
// between two batches. A queued app is applied afresh when its turn comes.
TEST_F(ManyTapsTest, TheAppsAreListedFirstAndTheirTapsStartABatchPerTurn) {
    const int count = ProcessTaps::tapStartsPerTurn + 8;
    QJsonArray processes;
    AppLevels levels;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("org.example.app%1").arg(i);
        processes.append(QJsonObject{{"objectId", 200 + i},
                                     {"pid", 2000 + i},
                                     {"name", QStringLiteral("App %1").arg(i)},
                                     {"bundleID", id},
                                     {"activation", "regular"}});
        levels.insert(id, level(0.5f));
    }
    const QJsonObject speakers{{"objectId", 40}, {"uid", "speakers"}, {"outputStreams", 1}};
    ASSERT_TRUE(platform.loadScene(
        QJsonDocument(QJsonObject{{"processes", processes}, {"devices", QJsonArray{speakers}}})
            .toJson()
            .toStdString()));
    platform.defaults.set(appVolumesKey, SavedData::encodeDictionary(levels));

    build();
    EXPECT_EQ(vc().allApps().size(), count);
    EXPECT_TRUE(vc().taps().empty());
    std::size_t afterFirstTurn = 0;
    platform.scheduler.post([&] { afterFirstTurn = vc().taps().size(); });
    platform.server.removeProcess(200 + count - 1); // gone before its turn came
    platform.runPending();

    EXPECT_EQ(afterFirstTurn, std::size_t(ProcessTaps::tapStartsPerTurn));
    EXPECT_EQ(vc().taps().size(), std::size_t(count - 1));
    EXPECT_EQ(platform.server.liveTapCount(), std::size_t(count - 1));
    EXPECT_FALSE(vc().errorMessage());
}

} // namespace
} // namespace mufflin::test
