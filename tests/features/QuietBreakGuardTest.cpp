/*
 * Runs a QuietBreakGuard against a simulated audio server and a virtual clock, and checks when it
 * lowers the default output. A test sets up the world, calls make() to build the monitors and the
 * guard, then moves time with platform.advance() and reads the outcome from the server, the
 * captured log and the guard. The base fixture covers the countdown that starts when nothing
 * plays. The derived one adds a player that runs without sound and a long idle time, so the guard
 * opens a tap to find out whether there is only silence.
 */
#include "features/QuietBreakGuard.hpp"

#include "support/QtPrinting.hpp"
#include "support/TestPlatform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace mufflin {
namespace {

using Server = platform::hal::SimulatedAudioServer;
using Call = Server::Call;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A player whose sound is audible, one that counts as playing but plays silence, the
// speakers (the default output) and a second output whose volume can be set.
constexpr const char* kScene = R"({
  "processes": [
    {"objectId": 100, "pid": 501, "name": "Music", "bundleID": "com.music", "activation": "regular",
     "signal": {"type": "sine", "frequency": 1000, "level": 0.5}},
    {"objectId": 110, "pid": 502, "name": "Player", "bundleID": "com.player", "activation": "regular"}
  ],
  "devices": [
    {"objectId": 40, "uid": "speakers", "name": "Speakers", "outputStreams": 1, "volume": 0.7, "mute": false},
    {"objectId": 50, "uid": "headphones", "name": "Headphones", "outputStreams": 1, "volume": 0.7, "mute": false},
    {"objectId": 60, "uid": "fixed", "name": "Fixed", "outputStreams": 1, "volume": {"value": 0.7, "settable": false}}
  ],
  "defaultOutput": "speakers"
})";

constexpr AudioObjectID kMusic = 100;
constexpr AudioObjectID kSilentPlayer = 110;
constexpr AudioObjectID kSpeakers = 40;
constexpr AudioObjectID kHeadphones = 50;
constexpr AudioObjectID kFixed = 60;

const QString kLowered15 = "Quiet for 15.000000 min; lowering volume from 0.700000 to 0.400000";

// Public, so the tables' steps reach the world.
class QuietBreakGuardTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(platform.loadScene(kScene));
        // The guard is off unless this key is stored, so without this line no countdown would
        // start.
        platform.defaults.set("lowersVolumeAfterBreak", true);
    }
    // The two monitors and the guard, wired as the volume controller wires them: a refresh of
    // the processes reschedules, a change of the user defaults reloads the settings.
    QuietBreakGuard& make() {
        // An earlier guard has to go before the next two lines replace the monitors it was built
        // on; tests that loop over cases call make() once per case.
        guard.reset();
        processes = std::make_unique<AudioProcessMonitor>(platform.workspace);
        devices = std::make_unique<OutputDeviceMonitor>(platform.defaults);
        guard = std::make_unique<QuietBreakGuard>(*processes, *devices, platform.defaults, platform.input,
                                                  platform.power, AudioPermission::shared());
        // A test may reset the guard while this monitor lives on, so a late refresh has to find
        // the pointer empty rather than call through it.
        processes->onChange = [this] {
            if (guard) guard->schedule();
        };
        // With the guard as receiver, Qt drops the connection when the guard is destroyed, and a
        // later make() does not leave two guards listening.
        QObject::connect(&platform.defaults, &platform::UserDefaults::didChange, guard.get(),
                         &QuietBreakGuard::reloadSettings);
        QObject::connect(guard.get(), &QuietBreakGuard::loweredToChanged, [this] { ++loweredToChanges; });
        platform.runPending();
        return *guard;
    }

    void play(AudioObjectID process, bool playing) {
        server.setProcessRunning(process, playing, false);
        platform.runPending();
    }
    void setDefault(const QString& key, const QVariant& value) {
        platform.defaults.set(key, value);
        platform.runPending();
    }
    void setVolume(AudioObjectID device, float volume) {
        server.setDeviceVolume(device, 0, volume);
        platform.runPending();
    }
    float volume(AudioObjectID device = kSpeakers) const { return server.device(device)->volume[0].value; }
    QStringList quietLog() const { return platform.capture.messages("QuietBreak"); }
    // Counts tap creations over the whole test, including probes that have ended, whereas
    // liveTapCount() shows only the taps that still exist.
    std::size_t probesStarted() const { return server.callCount({.call = Call::createTap}); }

    // Declared first so that it is destroyed last: the reference below, both monitors and the
    // guard depend on it.
    test::TestPlatform platform;
    Server& server = platform.server;
    // In this order, so the guard goes before the monitors it watches.
    std::unique_ptr<AudioProcessMonitor> processes;
    std::unique_ptr<OutputDeviceMonitor> devices;
    std::unique_ptr<QuietBreakGuard> guard;
    int loweredToChanges = 0;
};

TEST_F(QuietBreakGuardTest, AfterTheBreakLengthOfSilenceTheVolumeIsLoweredOnce) {
    make();
    EXPECT_TRUE(guard->isCountingDown());
    // Every refresh of the processes reschedules; one that finds nothing playing keeps the
    // running countdown as it is.
    platform.advance(450);
    server.setProcessRunning(kSilentPlayer, false, true); // it records, but plays nothing
    platform.runPending();
    // 450 + 449.9 = 899.9 s, just short of the 900 s in 15 minutes. Had the refresh above
    // restarted the countdown, the next 0.1 s would not end it.
    platform.advance(449.9);
    EXPECT_FLOAT_EQ(volume(), 0.7f);
    EXPECT_THAT(quietLog(), IsEmpty());

    platform.advance(0.1);
    EXPECT_FLOAT_EQ(volume(), 0.4f);
    EXPECT_THAT(quietLog(), ElementsAre(kLowered15));
    EXPECT_EQ(guard->loweredTo(), 0.4f);
    EXPECT_TRUE(guard->hasLoweredThisBreak());
    EXPECT_FALSE(guard->isCountingDown());

    // The user turns it up again: no second lowering in the same break.
    setVolume(kSpeakers, 0.7f);
    platform.advance(3600);
    EXPECT_FLOAT_EQ(volume(), 0.7f);
    EXPECT_EQ(quietLog().size(), 1);

    // Something plays and stops: a new break, a new countdown.
    play(kMusic, true);
    EXPECT_FALSE(guard->hasLoweredThisBreak());
    play(kMusic, false);
    platform.advance(900);
    EXPECT_FLOAT_EQ(volume(), 0.4f);
    EXPECT_THAT(quietLog(), ElementsAre(kLowered15, kLowered15));
}

TEST_F(QuietBreakGuardTest, SoundDuringTheCountdownStartsItOver) {
    make();
    platform.advance(600);
    play(kMusic, true);
    EXPECT_FALSE(guard->isCountingDown());
    // Sound for ten minutes, then 899 s of silence. A countdown that resumed from its first 600 s
    // would end after 300 s more, and the check at 899 s would see 0.4.
    platform.advance(600);
    play(kMusic, false);
    EXPECT_TRUE(guard->isCountingDown());
    platform.advance(899);
    EXPECT_FLOAT_EQ(volume(), 0.7f);
    platform.advance(1);
    EXPECT_FLOAT_EQ(volume(), 0.4f);
}

TEST_F(QuietBreakGuardTest, ACountdownThatRanOutDuringSleepEndsOnWaking) {
    make();
    platform.advance(100);
    // 100 + 1200 s is well past the 900 s limit, but the countdown does not fire during the sleep.
    // It is overdue and ends when runPending() handles it after waking, hence the two volume
    // checks.
    platform.sleepMachine(1200);
    EXPECT_FLOAT_EQ(volume(), 0.7f);
    platform.runPending();
    EXPECT_FLOAT_EQ(volume(), 0.4f);
}

TEST_F(QuietBreakGuardTest, SettingsAreReadWithTheirDefaultsAndLimits) {
    using Settings = QuietBreakGuard::Settings;
    struct Case {
        QVariantMap stored;
        Settings read;
    };
    // An empty store gives off, 15 minutes and 0.4. Volumes are held between 0.1 and 0.8, so 0.05
    // reads as 0.1 and 0.95 as 0.8; a length of 20 minutes is not accepted and reads as 15.
    // Strings and numbers convert, so "60" is 60, and both "YES" and 1 mean on.
    const Case cases[] = {
        {{}, {false, 15, 0.4}},
        {{{"lowersVolumeAfterBreak", "YES"}, {"breakMinutes", 30}, {"breakVolume", 0.05}}, {true, 30, 0.1}},
        {{{"lowersVolumeAfterBreak", 1}, {"breakMinutes", 20}, {"breakVolume", 0.95}}, {true, 15, 0.8}},
        {{{"lowersVolumeAfterBreak", false}, {"breakMinutes", "60"}, {"breakVolume", "0.25"}},
         {false, 60, 0.25}},
    };
    for (const Case& c : cases) {
        // A row names only the keys it needs, so leftovers from the row before, or from SetUp(),
        // would spoil it.
        for (const char* key : {"lowersVolumeAfterBreak", "breakMinutes", "breakVolume"})
            platform.defaults.remove(key);
        for (auto it = c.stored.cbegin(); it != c.stored.cend(); ++it)
            platform.defaults.set(it.key(), it.value());
        EXPECT_EQ(Settings::read(platform.defaults), c.read) << c.stored.keys().join(",").toStdString();
    }
}

TEST_F(QuietBreakGuardTest, TheBreakLengthAndVolumeComeFromTheSettings) {
    platform.defaults.set("breakMinutes", 5);
    platform.defaults.set("breakVolume", 0.25);
    make();
    platform.advance(299.5);
    EXPECT_FLOAT_EQ(volume(), 0.7f);
    platform.advance(0.5);
    EXPECT_FLOAT_EQ(volume(), 0.25f);
    EXPECT_THAT(quietLog(), ElementsAre("Quiet for 5.000000 min; lowering volume from 0.700000 to 0.250000"));
}

TEST_F(QuietBreakGuardTest, AnOutputThatIsQuietEnoughOrFixedIsLeftAlone) {
    struct Case {
        AudioObjectID output;
        float volume;
        bool lowers;
    };
    // With a target of 0.4, 0.403 counts as quiet enough and 0.406 does not, so the margin lies
    // between 0.003 and 0.006. The third output is loud, but its volume cannot be set.
    for (const Case& c :
         {Case{kSpeakers, 0.403f, false}, Case{kSpeakers, 0.406f, true}, Case{kFixed, 0.7f, false}}) {
        SCOPED_TRACE(testing::Message() << c.output << " at " << c.volume);
        server.setDefaultOutput(c.output);
        if (c.output != kFixed) server.setDeviceVolume(c.output, 0, c.volume);
        platform.capture.clear();
        make();
        platform.advance(900);
        EXPECT_FLOAT_EQ(volume(c.output), c.lowers ? 0.4f : c.volume);
        EXPECT_EQ(quietLog().size(), c.lowers ? 1 : 0);
        EXPECT_EQ(guard->loweredTo().has_value(), c.lowers);
        // Either way the break has had its one try.
        EXPECT_TRUE(guard->hasLoweredThisBreak());
        guard->schedule();
        EXPECT_FALSE(guard->isCountingDown());
        guard.reset();
    }
}

TEST_F(QuietBreakGuardTest, AChangedSettingRestartsTheCountdownAndTurningItOffStopsIt) {
    make();
    // The same values written again change nothing.
    platform.advance(600);
    setDefault("breakVolume", 0.4);
    setDefault("breakMinutes", 15);
    // 600 + 300 s reaches 900 s only if the two writes left the countdown running; after a restart
    // there would be 600 s still to go.
    platform.advance(300);
    EXPECT_FLOAT_EQ(volume(), 0.4f);

    // A new break; the volume changes ten minutes in, and the countdown starts from zero.
    setVolume(kSpeakers, 0.7f);
    play(kMusic, true);
    play(kMusic, false);
    platform.advance(600);
    setDefault("breakVolume", 0.3);
    EXPECT_TRUE(guard->isCountingDown());
    platform.advance(899.5);
    EXPECT_FLOAT_EQ(volume(), 0.7f);
    platform.advance(0.5);
    EXPECT_FLOAT_EQ(volume(), 0.3f);

    // Off: no countdown at all.
    setVolume(kSpeakers, 0.7f);
    play(kMusic, true);
    play(kMusic, false);
    platform.advance(600);
    setDefault("lowersVolumeAfterBreak", false);
    EXPECT_FALSE(guard->isCountingDown());
    platform.advance(3600);
    EXPECT_FLOAT_EQ(volume(), 0.7f);
}

TEST_F(QuietBreakGuardTest, TheLoweredVolumeIsForgottenWhenTheVolumeMovesAway) {
    server.setDeviceMuted(kSpeakers, true);
    make();
    platform.advance(900);
    EXPECT_EQ(guard->loweredTo(), 0.4f);
    EXPECT_TRUE(server.device(kSpeakers)->mute.muted); // lowering never unmutes
    EXPECT_EQ(loweredToChanges, 1);

    // 0.42 is 0.02 from the lowered 0.4 and still counts as the same; 0.45 is 0.05 away and drops
    // the remembered value, which is the second change.
    setVolume(kSpeakers, 0.42f);
    EXPECT_EQ(guard->loweredTo(), 0.4f);
    setVolume(kSpeakers, 0.45f);
    EXPECT_EQ(guard->loweredTo(), std::nullopt);
    EXPECT_EQ(loweredToChanges, 2);

    // The panel clears the notice itself; clearing it again tells nobody.
    play(kMusic, true);
    play(kMusic, false);
    platform.advance(900);
    EXPECT_EQ(guard->loweredTo(), 0.4f);
    guard->setLoweredTo(std::nullopt);
    guard->setLoweredTo(std::nullopt);
    // Two changes so far, one for the new lowering from 0.45 to 0.4 and one for the first clearing
    // make four; the second clearing finds the value already empty.
    EXPECT_EQ(loweredToChanges, 4);
}

// The away check: a player counts as playing, nobody has touched an input for 1000 s.
class QuietBreakAwayTest : public QuietBreakGuardTest {
public:
    void SetUp() override {
        QuietBreakGuardTest::SetUp();
        server.setProcessRunning(kSilentPlayer, true, false);
        // The first away check comes 60 s after make(), so the idle time is then 940 + 60 = 1000
        // s, above the 900 s break length.
        platform.input.setSecondsSinceLastInput(940);
    }
};

TEST_F(QuietBreakAwayTest, OnlySilenceWhileAwayLowersTheVolume) {
    struct Case {
        const char* name;
        // Null means that no IO cycle runs during the probe, so it gets no samples to judge. An
        // empty function still gets the ten silent cycles around it, and that is what allows the
        // lowering.
        std::function<void(QuietBreakAwayTest&)> duringProbe;
        bool lowers;
    };
    const Case cases[] = {
        {"silence", [](QuietBreakAwayTest&) {}, true},
        {"a key press", [](QuietBreakAwayTest& t) { t.platform.input.noteInput(); }, false},
        {"an audible buffer",
         [](QuietBreakAwayTest& t) {
             t.server.runIOCycles(
                 1, {.editTap = [](float* samples, std::uint32_t, std::uint32_t) { samples[3] = 0.01f; }});
         },
         false},
        {"another default output", [](QuietBreakAwayTest& t) { t.server.setDefaultOutput(kHeadphones); },
         false},
        {"the guard turned off", [](QuietBreakAwayTest& t) { t.setDefault("lowersVolumeAfterBreak", false); },
         false},
        {"no IO cycle", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setDefaultOutput(kSpeakers);
        server.setDeviceVolume(kSpeakers, 0, 0.7f);
        platform.defaults.set("lowersVolumeAfterBreak", true);
        platform.input.setSecondsSinceLastInput(940);
        platform.capture.clear();
        make();

        platform.advance(60); // the first away check: 1000 s without input
        ASSERT_TRUE(guard->isCheckingAway());
        EXPECT_EQ(server.liveTapCount(), 1u);
        if (c.duringProbe) {
            server.runIOCycles(5);
            c.duringProbe(*this);
            server.runIOCycles(5);
        }
        // The probe lasts 4.9 + 0.1 = 5 s in each row. A key press or a changed output does not
        // end it early; it only changes the verdict at the end.
        platform.advance(4.9);
        EXPECT_TRUE(guard->isCheckingAway());
        platform.advance(0.1);
        EXPECT_FALSE(guard->isCheckingAway());
        EXPECT_EQ(server.liveTapCount(), 0u);

        EXPECT_FLOAT_EQ(volume(), c.lowers ? 0.4f : 0.7f);
        if (c.lowers)
            EXPECT_THAT(quietLog(), ElementsAre("Away for 1000 s with only silence playing", kLowered15));
        else
            EXPECT_THAT(quietLog(), IsEmpty());
        EXPECT_FALSE(guard->hasLoweredThisBreak()); // an absence is not a break
        guard.reset();
    }
}

TEST_F(QuietBreakAwayTest, AwayChecksProbeAtMostOncePerBreakLength) {
    make();
    platform.advance(60);
    EXPECT_EQ(probesStarted(), 1u);
    // No IO cycle runs, so the probe cannot say anything; the volume stays.
    platform.advance(5);
    EXPECT_FLOAT_EQ(volume(), 0.7f);
    // The watch looks every minute from the end of that probe; the first look at least
    // 900 s after the probe began probes again.
    platform.advance(964 - 65);
    // The probe ran from 60 to 65 s, so the looks fall at 125, 185 and so on up to 905 and 965 s.
    // At 905 s only 845 s have passed since the probe began; at 965 s it is 905 s, past the 900
    // needed.
    EXPECT_EQ(probesStarted(), 1u);
    platform.advance(1);
    EXPECT_EQ(probesStarted(), 2u);
}

TEST_F(QuietBreakAwayTest, AwayChecksStopWhenTheyCannotMatter) {
    struct Case {
        const char* name;
        std::function<void(QuietBreakAwayTest&)> setUp;
    };
    const Case cases[] = {
        {"the guard is off",
         [](QuietBreakAwayTest& t) { t.platform.defaults.set("lowersVolumeAfterBreak", false); }},
        {"input a minute ago", [](QuietBreakAwayTest& t) { t.platform.input.setSecondsSinceLastInput(0); }},
        {"nothing plays",
         [](QuietBreakAwayTest& t) { t.server.setProcessRunning(kSilentPlayer, false, false); }},
        {"quiet enough already",
         [](QuietBreakAwayTest& t) { t.server.setDeviceVolume(kSpeakers, 0, 0.405f); }},
        {"a fixed output", [](QuietBreakAwayTest& t) { t.server.setDefaultOutput(kFixed); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Applied before make(), so the guard meets the condition by its first check, 60 s later.
        // The idle time in the input row is then just 60 s, and the quiet row's 0.405 lies inside
        // the margin above 0.4.
        c.setUp(*this);
        make();
        platform.advance(60);
        EXPECT_FALSE(guard->isCheckingAway());
        EXPECT_EQ(probesStarted(), 0u);
        guard.reset();
        // Back to the world of the fixture.
        platform.defaults.set("lowersVolumeAfterBreak", true);
        platform.input.setSecondsSinceLastInput(940);
        server.setProcessRunning(kSilentPlayer, true, false);
        server.setDeviceVolume(kSpeakers, 0, 0.7f);
        server.setDefaultOutput(kSpeakers);
        platform.runPending();
    }
}

TEST_F(QuietBreakAwayTest, TwoSecondsAfterWakingTheTimeAsleepCountsAsAway) {
    // Clears the 940 s from the fixture; with them the check at 60 s would start a probe before
    // the sleep begins.
    platform.input.noteInput();
    make();
    platform.advance(100);
    platform.sleepMachine(1200);
    EXPECT_EQ(guard->asleepSince(), platform.scheduler.now() - 1200);
    // Opening the lid counts as input: the away watch, due while asleep, finds nobody away.
    platform.input.noteInput();
    platform.runPending();
    EXPECT_FALSE(guard->isCheckingAway());
    EXPECT_EQ(guard->asleepSince(), std::nullopt);

    // The check after waking comes 1.9 + 0.1 = 2 s later. It goes by the 1200 s asleep, as the log
    // line below shows, although input was noted a moment ago.
    platform.advance(1.9);
    EXPECT_EQ(probesStarted(), 0u);
    platform.advance(0.1);
    ASSERT_TRUE(guard->isCheckingAway());
    server.runIOCycles(10);
    platform.advance(5);
    EXPECT_FLOAT_EQ(volume(), 0.4f);
    EXPECT_THAT(quietLog(), ElementsAre("Away for 1200 s with only silence playing", kLowered15));
}

TEST_F(QuietBreakAwayTest, AGuardDestroyedDuringAProbeLeavesNothingBehind) {
    make();
    platform.advance(60);
    ASSERT_TRUE(guard->isCheckingAway());
    server.runIOCycles(5);
    guard.reset();
    // Ten seconds go past the point where the probe would have ended. Silent cycles had already
    // run, so a timer left behind could have lowered the volume.
    platform.advance(10);
    EXPECT_EQ(server.liveTapCount(), 0u);
    EXPECT_EQ(server.liveAggregateCount(), 0u);
    EXPECT_EQ(server.liveIOProcCount(), 0u);
    EXPECT_FLOAT_EQ(volume(), 0.7f);
    // The monitor still runs its observers; the guard's does nothing now.
    setVolume(kSpeakers, 0.5f);
}

} // namespace
} // namespace mufflin
