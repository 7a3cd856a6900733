// End to end: the whole model on the simulated machine, in virtual time. Three apps play
// tones of their own, so what the listener hears from each app is the level of its tone at
// an output; every scenario drives the model the way the panel, the system or the user
// would, lets time pass with the IO cycles that fall in it, and checks what is heard at the
// outputs and what is saved.
#include "support/ControllerFixture.hpp"
#include "support/SceneBuilder.hpp"

#include "audio/AudioPermission.hpp"
#include "features/Preset.hpp"
#include "platform/privacy/PrivacyDatabase.hpp"

#include <QJsonArray>
#include <QJsonDocument>

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mufflin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tones and their levels as the apps play them.
struct Tone {
    double frequency;
    float level;
};
constexpr Tone musicTone{750, 0.4f};
constexpr Tone gameTone{1500, 0.9f};
constexpr Tone callsTone{2250, 0.3f};

// Each tone sits on a whole number of cycles in one 512-frame buffer at 48 kHz, so the
// tones of a mix can be told apart exactly. Game is loud enough for a boost to reach the
// limiter. Calls talks through a helper inside its bundle, idle until a call. Speakers are
// the default output.
SceneBuilder scene() {
    const auto plays = [](const Tone& tone) {
        return QJsonObject{{"playing", true}, {"signal", SceneBuilder::sine(tone.frequency, tone.level)}};
    };
    return SceneBuilder()
        .self()
        .music(plays(musicTone))
        .app(102, 840, "Game", "org.example.game", plays(gameTone))
        .app(103, 733, "Calls", "org.example.calls", plays(callsTone))
        .helper(104, 734, "Calls", "org.example.calls.helper")
        .speakers({{"volume", 0.5}, {"mute", false}})
        .output(50, "headphones", "Headphones", {{"transport", "usb "}, {"volume", 1.0}, {"mute", false}})
        .output(60, "display", "Display", {{"transport", "hdmi"}, {"volume", 0.7}, {"mute", false}})
        .defaultOutput("speakers")
        .frontmost(501);
}

constexpr const char* music = "org.example.music";
constexpr const char* game = "org.example.game";
constexpr const char* calls = "org.example.calls";

constexpr float kTolerance = 0.002f; // on a tone's level, full scale 1
constexpr float kSilent = 1e-4f;     // a peak below this is nothing heard
constexpr float kCeiling = 0.98f;    // the limiter's peak

struct ScenarioTest : ControllerFixture {
    // IO cycles run on a fixed grid at the outputs' rate (512 frames at 48 kHz), whatever
    // the steps a scenario takes.
    static constexpr Seconds kCyclePeriod = 512.0 / 48000.0;
    Seconds nextCycle = 0;

    void SetUp() override {
        ASSERT_TRUE(scene().loadWorld(platform));
        nextCycle = platform.scheduler.now() + kCyclePeriod;
    }

    // Lets `seconds` pass, running one IO cycle of every running tap each cycle period, in
    // step with the model's timers.
    void step(Seconds seconds) {
        const Seconds end = platform.scheduler.now() + seconds;
        while (nextCycle <= end) {
            platform.advance(nextCycle - platform.scheduler.now());
            platform.server.runIOCycles(1);
            nextCycle += kCyclePeriod;
        }
        platform.advance(end - platform.scheduler.now());
    }

    // The level of one tone in what the listener hears from an output now (left channel; the
    // apps play the same on both): its amplitude over one buffer.
    float heard(const char* uid, Tone tone) const {
        const auto sound = platform.server.sink(platform.server.deviceWithUID(uid));
        double re = 0, im = 0;
        for (std::uint32_t i = 0; i < sound.frames; ++i) {
            const double phase = 2 * std::numbers::pi * tone.frequency * i / 48000.0;
            re += sound.sample(i, 0) * std::cos(phase);
            im += sound.sample(i, 0) * std::sin(phase);
        }
        return sound.frames ? float(2 * std::hypot(re, im) / sound.frames) : 0.0f;
    }
    bool silent(const char* uid) const {
        const auto sound = platform.server.sink(platform.server.deviceWithUID(uid));
        return std::max(sound.peak(0), sound.peak(1)) < kSilent;
    }
    // Each app heard at its full level from one output, and nothing from the others.
    void expectUntouched(const char* uid) const {
        EXPECT_NEAR(heard(uid, musicTone), musicTone.level, kTolerance);
        EXPECT_NEAR(heard(uid, gameTone), gameTone.level, kTolerance);
        EXPECT_NEAR(heard(uid, callsTone), callsTone.level, kTolerance);
        for (const char* other : {"speakers", "headphones", "display"}) {
            if (QLatin1String(other) != QLatin1String(uid)) {
                EXPECT_TRUE(silent(other)) << other;
            }
        }
    }

    // What the user saved before the program started.
    void saved(const char* key, const QByteArray& json) { platform.defaults.set(QLatin1String(key), json); }
    QByteArray stored(const char* key) const {
        return platform.defaults.object(QLatin1String(key)).toByteArray();
    }
    AppLevels storedLevels() const {
        return SavedData::decodeDictionary<AppVolume>(stored("appVolumes")).value;
    }
    AppOutputs storedRoutes() const {
        return SavedData::decodeDictionary<AppOutput>(stored("appOutputs")).value;
    }

    // Makes the controller and lets the apps play long enough to be listed as playing.
    void start() {
        make();
        step(1.0);
        ASSERT_EQ(vc().playingApps().size(), 3);
    }
};

TEST_F(ScenarioTest, LevelsMuteBoostAndARouteChangeWhatIsHeardAndAreSaved) {
    start();
    expectUntouched("speakers");

    vc().setVolume(music, 0.5f);
    vc().toggleMute(calls);
    step(0.05);
    EXPECT_NEAR(heard("speakers", musicTone), musicTone.level * 0.25f, kTolerance); // the volume squared
    EXPECT_LT(heard("speakers", callsTone), kSilent);
    EXPECT_NEAR(heard("speakers", gameTone), gameTone.level, kTolerance);

    // Boost would raise Game by 1.21, past full scale: the limiter holds it at the ceiling.
    // Routed to the headphones, it is all they play.
    vc().toggleBoost(game);
    vc().setRoute(device("headphones"), game);
    step(0.2);
    EXPECT_LT(heard("speakers", gameTone), kSilent);
    const auto headphones = platform.server.sink(50);
    EXPECT_NEAR(heard("headphones", gameTone), kCeiling, 0.005f);
    EXPECT_LE(std::max(headphones.peak(0), headphones.peak(1)), kCeiling);
    EXPECT_LT(heard("headphones", musicTone), kSilent);
    EXPECT_NEAR(heard("speakers", musicTone), musicTone.level * 0.25f, kTolerance);
    EXPECT_TRUE(silent("display"));

    // The taps all stay, past the teardown of unneeded ones.
    step(3);
    EXPECT_THAT(tapped(), ElementsAre(101, 102, 103, 104)); // a muted app's idle helper too
    EXPECT_EQ(tapDevice(102), "headphones");
    EXPECT_NEAR(heard("speakers", musicTone), musicTone.level * 0.25f, kTolerance);
    EXPECT_NEAR(heard("headphones", gameTone), kCeiling, 0.005f);

    EXPECT_EQ(storedLevels(),
              AppLevels({{music, level(0.5f)}, {game, level(1, false, true)}, {calls, level(1, true)}}));
    EXPECT_EQ(storedRoutes(), AppOutputs({{game, AppOutput{"headphones", "Headphones"}}}));

    // Back to full level, unmuted, unboosted and on the default output: played untouched
    // again once the taps have gone, with nothing left saved.
    vc().setVolume(music, 1);
    vc().toggleMute(calls);
    vc().toggleBoost(game);
    vc().setRoute(std::nullopt, game);
    step(2.1);
    EXPECT_THAT(tapped(), IsEmpty());
    EXPECT_EQ(platform.server.liveAggregateCount(), 0u);
    expectUntouched("speakers");
    EXPECT_THAT(storedLevels().keys(), IsEmpty());
    EXPECT_THAT(storedRoutes().keys(), IsEmpty());
}

TEST_F(ScenarioTest, AnotherDefaultOutputTakesTheSoundAndEachOutputKeepsItsVolume) {
    start();
    vc().setVolume(music, 0.5f);
    vc().setRoute(device("display"), game);
    step(2);
    ASSERT_EQ(tapDevice(101), "speakers");

    // The panel's output menu: Speakers keep their volume for later; Headphones, at full
    // volume with nothing remembered, start at the safe volume. Every tap starts again: on
    // the new default, or on the app's own output.
    vc().setDefaultOutput(device("headphones"));
    step(0.05);
    EXPECT_EQ(tapDevice(101), "headphones");
    EXPECT_EQ(tapDevice(102), "display");
    EXPECT_NEAR(heard("headphones", musicTone), musicTone.level * 0.25f, kTolerance);
    EXPECT_NEAR(heard("headphones", callsTone), callsTone.level, kTolerance);
    EXPECT_LT(heard("headphones", gameTone), kSilent);
    EXPECT_NEAR(heard("display", gameTone), gameTone.level, kTolerance);
    EXPECT_TRUE(silent("speakers"));
    EXPECT_FLOAT_EQ(platform.server.device(50)->volume[0].value, 0.3f);
    EXPECT_TRUE(platform.capture.contains("Outputs",
                                          "Setting Headphones to 30% before sound moves to it (was 100%)"));

    // The user turns the headphones up; meanwhile the speakers were left loud.
    platform.server.setDeviceVolume(50, 0, 0.6f);
    platform.server.setDeviceVolume(40, 0, 1.0f);
    step(2);

    vc().setDefaultOutput(device("speakers"));
    step(0.05);
    EXPECT_EQ(tapDevice(101), "speakers");
    EXPECT_EQ(tapDevice(102), "display");
    EXPECT_NEAR(heard("speakers", musicTone), musicTone.level * 0.25f, kTolerance);
    EXPECT_NEAR(heard("speakers", callsTone), callsTone.level, kTolerance);
    EXPECT_NEAR(heard("display", gameTone), gameTone.level, kTolerance);
    EXPECT_TRUE(silent("headphones"));
    EXPECT_FLOAT_EQ(platform.server.device(40)->volume[0].value, 0.5f); // back to what it had
    EXPECT_FLOAT_EQ(platform.server.device(50)->volume[0].value, 0.6f);
    EXPECT_EQ(platform.defaults.object("outputVolumes").toMap(),
              QVariantMap({{"speakers", 0.5f}, {"headphones", 0.6f}, {"display", 0.3f}}));
    EXPECT_EQ(storedLevels(), AppLevels({{music, level(0.5f)}}));
    EXPECT_EQ(storedRoutes(), AppOutputs({{game, AppOutput{"display", "Display"}}}));
}

TEST_F(ScenarioTest, ACallDucksTheOtherAppsAndTheyComeBackAfterIt) {
    platform.defaults.set("ducksDuringCalls", true);
    start();

    platform.server.setProcessRunning(104, false, true); // the Calls helper takes the microphone
    step(0.25);
    EXPECT_EQ(vc().callAppName(), "Calls");
    const float halfway = heard("speakers", musicTone);
    EXPECT_LT(halfway, musicTone.level - 0.05f);
    EXPECT_GT(halfway, musicTone.level * 0.09f + 0.05f);
    step(0.3);
    // The duck level 0.3, squared like a volume; the app in the call is left alone.
    EXPECT_NEAR(heard("speakers", musicTone), musicTone.level * 0.09f, kTolerance);
    EXPECT_NEAR(heard("speakers", gameTone), gameTone.level * 0.09f, kTolerance);
    EXPECT_NEAR(heard("speakers", callsTone), callsTone.level, kTolerance);
    EXPECT_THAT(platform.capture.messages("Calls", LogLevel::Info),
                ElementsAre("Call started by Calls (org.example.calls)"));

    // The call ends: 1.5 s of grace, then 1.2 s back up.
    platform.server.setProcessRunning(104, false, false);
    step(1.45);
    EXPECT_NEAR(heard("speakers", musicTone), musicTone.level * 0.09f, kTolerance);
    step(1.3);
    EXPECT_FALSE(vc().callAppID());
    EXPECT_NEAR(heard("speakers", musicTone), musicTone.level, kTolerance);
    EXPECT_NEAR(heard("speakers", gameTone), gameTone.level, kTolerance);

    // The taps only the duck needed go, and the apps play untouched.
    step(2);
    EXPECT_THAT(tapped(), IsEmpty());
    expectUntouched("speakers");
    EXPECT_FALSE(platform.defaults.contains("appVolumes"));
}

TEST_F(ScenarioTest, WithoutThePermissionEveryAppIsHeardInFullUntilItComesBack) {
    start();
    int needed = 0;
    vc().onPermissionNeeded = [&] { ++needed; };
    vc().setVolume(music, 0.5f);
    vc().setVolume(game, 0.5f);
    step(2);
    ASSERT_THAT(tapped(), ElementsAre(101, 102));

    // The user takes the permission back in the system's settings and opens the panel.
    platform.privacy.setAudioCapture(platform::PrivacyDatabase::Answer::denied);
    vc().recheckPermission();
    EXPECT_THAT(tapped(), IsEmpty());
    EXPECT_EQ(platform.server.liveTapCount(), 0u);
    EXPECT_EQ(needed, 1);
    EXPECT_TRUE(platform.capture.contains(
        "Permission", "No System Audio Recording permission (seen with panel); letting go of all taps"));
    step(0.05);
    expectUntouched("speakers");
    EXPECT_EQ(storedLevels(), AppLevels({{music, level(0.5f)}, {game, level(0.5f)}}));

    // Granted again 10 s later: the look-up at 14 s puts the levels back.
    step(10);
    platform.privacy.setAudioCapture(platform::PrivacyDatabase::Answer::granted);
    step(3.9);
    EXPECT_THAT(tapped(), IsEmpty());
    expectUntouched("speakers");
    step(0.15);
    EXPECT_THAT(tapped(), ElementsAre(101, 102));
    EXPECT_NEAR(heard("speakers", musicTone), musicTone.level * 0.25f, kTolerance);
    EXPECT_NEAR(heard("speakers", gameTone), gameTone.level * 0.25f, kTolerance);
    EXPECT_NEAR(heard("speakers", callsTone), callsTone.level, kTolerance);
    EXPECT_TRUE(
        platform.capture.contains("Permission", "System Audio Recording allowed; putting volumes back"));
    EXPECT_FALSE(vc().isAwaitingPermission());
    EXPECT_EQ(needed, 1);
}

TEST_F(ScenarioTest, APresetComesIntoForceWhenItsAppComesToTheFront) {
    Preset gaming;
    gaming.name = "Gaming";
    gaming.levels = AppLevels{{music, level(0.5f)}, {calls, level(1, true)}};
    gaming.trigger = Preset::Trigger{game, "Game", Preset::Trigger::When::front};
    const QByteArray presets = QJsonDocument(QJsonArray{gaming.toJson()}).toJson(QJsonDocument::Compact);
    saved("presets", presets);
    start();
    expectUntouched("speakers");

    platform.workspace.activate(840);
    step(0.05);
    EXPECT_EQ(ControllerFixture::presets().activeID(), gaming.id);
    EXPECT_NEAR(heard("speakers", musicTone), musicTone.level * 0.25f, kTolerance);
    EXPECT_LT(heard("speakers", callsTone), kSilent);
    EXPECT_NEAR(heard("speakers", gameTone), gameTone.level, kTolerance);
    EXPECT_THAT(platform.capture.messages("Presets", LogLevel::Info), ElementsAre("Preset 1 of 1 on"));
    // The preset's levels are in force, not saved as the apps' own.
    EXPECT_FALSE(platform.defaults.contains("appVolumes"));
    EXPECT_EQ(stored("presets"), presets);

    // Music comes to the front: no preset, and every app plays untouched again.
    platform.workspace.activate(501);
    step(2.1);
    EXPECT_EQ(ControllerFixture::presets().activeID(), std::nullopt);
    EXPECT_THAT(platform.capture.messages("Presets", LogLevel::Info),
                ElementsAre("Preset 1 of 1 on", "No preset on"));
    EXPECT_THAT(tapped(), IsEmpty());
    expectUntouched("speakers");
}

TEST_F(ScenarioTest, ADamagedSavedCollectionLoadsItsGoodEntriesAndKeepsTheOriginal) {
    const QByteArray damaged =
        R"({"org.example.music": {"volume": 0.5}, "org.example.game": {"isMuted": "yes"},)"
        R"( "org.example.calls": {"isMuted": true}})";
    saved("appVolumes", damaged);
    start();

    EXPECT_NEAR(heard("speakers", musicTone), musicTone.level * 0.25f, kTolerance);
    EXPECT_LT(heard("speakers", callsTone), kSilent);
    EXPECT_NEAR(heard("speakers", gameTone), gameTone.level, kTolerance);
    EXPECT_THAT(platform.capture.messages("SavedData", LogLevel::Error),
                ElementsAre("1 saved entries in appVolumes could not be read and were dropped; the original "
                            "is kept in appVolumes.unreadable"));
    EXPECT_EQ(stored("appVolumes.unreadable"), damaged);
    EXPECT_EQ(stored("appVolumes"), damaged); // until the next save

    // The next change saves the entries that loaded; the copy stays.
    vc().setVolume(game, 0.5f);
    step(0.05);
    EXPECT_NEAR(heard("speakers", gameTone), gameTone.level * 0.25f, kTolerance);
    EXPECT_EQ(storedLevels(),
              AppLevels({{music, level(0.5f)}, {game, level(0.5f)}, {calls, level(1, true)}}));
    EXPECT_EQ(stored("appVolumes.unreadable"), damaged);
}

} // namespace
} // namespace mufflin::test
