// Call detection and ducking: which app is in a call and how it is named, the smooth duck
// and return, the grace after the microphone goes quiet, the duck level setting, apps that
// never count as calls, and what the listener hears meanwhile.
#include "model/VolumeControllerFixture.hpp"

#include <gmock/gmock.h>

namespace mufflin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::IsEmpty;
using ::testing::Pointwise;

// Music plays; Chat talks through a helper inside its bundle; Meet is another calling app;
// the system's call helper is there too (FaceTime and Phone are not running).
SceneBuilder callMachine() {
    return SceneBuilder()
        .self()
        .music({{"signal", SceneBuilder::sine(1000, 0.5)}})
        .app(110, 800, "Chat", "org.example.chat", {{"signal", "noise"}})
        .helper(111, 801, "Chat", "org.example.chat.helper")
        .app(120, 820, "Meet", "org.example.meet", {{"signal", "noise"}})
        .process({{"objectId", 130},
                  {"pid", 300},
                  {"bundleID", "com.apple.avconferenced"},
                  {"executablePath", "/usr/libexec/avconferenced"}})
        .speakers({{"volume", 0.5}, {"mute", false}})
        .defaultOutput("speakers");
}

constexpr const char* chat = "org.example.chat";
constexpr const char* meet = "org.example.meet";
constexpr const char* faceTimeHelper = "com.apple.avconferenced";

struct CallsTest : VolumeControllerFixture {
    QList<float> duckLevels; // every duckLevel the controller went through

    void SetUp() override { ASSERT_TRUE(callMachine().loadWorld(platform)); }

    VolumeController& makeWatched() {
        make();
        QObject::connect(&vc(), &VolumeController::duckLevelChanged, &vc(),
                         [this] { duckLevels << vc().duckLevel(); });
        return vc();
    }
    void setting(const char* key, const QVariant& value) {
        platform.defaults.set(QLatin1String(key), value);
        platform.runPending();
    }
    void run(AudioObjectID process, bool output, bool input) {
        platform.server.setProcessRunning(process, output, input);
        platform.runPending();
    }
    QStringList callLog() const { return platform.capture.messages("Calls", LogLevel::Info); }
};

// The values of a smoothstep fade from `from` to `to` in `steps` steps.
QList<float> smoothFade(float from, float to, int steps) {
    QList<float> levels;
    for (int i = 1; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        levels << (i == steps ? to : from + (to - from) * t * t * (3 - 2 * t));
    }
    return levels;
}

TEST_F(CallsTest, ACallAppIsFoundThroughItsHelperOnlyWhileDuckingIsOn) {
    makeWatched();
    run(111, false, true);                             // Chat's helper takes the microphone
    EXPECT_TRUE(presets().callerIDs().contains(chat)); // the presets learn it all the same
    EXPECT_FALSE(vc().callAppID());
    platform.advance(1);
    EXPECT_THAT(duckLevels, IsEmpty());

    setting("ducksDuringCalls", true);
    EXPECT_EQ(vc().callAppID(), chat);
    EXPECT_EQ(vc().callAppName(), "Chat");
    EXPECT_TRUE(vc().isInCall(chat));
    EXPECT_THAT(callLog(), ElementsAre("Call started by Chat (org.example.chat)"));
    platform.advance(0.5);
    EXPECT_EQ(vc().duckLevel(), 0.3f);

    // Turned off during the call: the others come back at once, without the grace.
    setting("ducksDuringCalls", false);
    EXPECT_FALSE(vc().callAppName());
    platform.advance(1.19);
    EXPECT_EQ(vc().callAppID(), chat);
    platform.advance(0.02);
    EXPECT_FALSE(vc().callAppID());
    EXPECT_EQ(vc().duckLevel(), 1.0f);
}

TEST_F(CallsTest, TheDuckFadesInOverSixteenStepsAndBackOverFortyAfterTheGrace) {
    platform.defaults.set("ducksDuringCalls", true);
    makeWatched();
    const float direct = platform.server.sink(40).rms(0);

    const Seconds start = platform.scheduler.now();
    run(111, false, true);
    EXPECT_EQ(vc().duckLevel(), smoothFade(1, 0.3f, 16).first()); // the first step at once
    platform.server.runIOCycles(1);                               // Music's new tap runs
    platform.advance(0.44);
    EXPECT_EQ(duckLevels.size(), 15);
    platform.advance(0.02);
    EXPECT_THAT(duckLevels, Pointwise(FloatEq(), smoothFade(1, 0.3f, 16)));
    // Only the others are ducked: 0.3 squared for Music, nothing for Chat.
    EXPECT_FLOAT_EQ(targetGain(101), 0.3f * 0.3f);
    EXPECT_THAT(tapped(), ElementsAre(101));
    platform.server.runIOCycles(40);
    EXPECT_NEAR(platform.server.sink(40).rms(0), direct * 0.09f, direct * 0.005f);

    // The microphone goes quiet: 1.5 s of grace, then 40 steps back up.
    duckLevels.clear();
    platform.advance(2 - (platform.scheduler.now() - start));
    run(111, false, false);
    platform.advance(1.49);
    EXPECT_THAT(duckLevels, IsEmpty());
    EXPECT_EQ(vc().callAppName(), "Chat");
    platform.advance(0.02);
    EXPECT_FALSE(vc().callAppName());
    EXPECT_EQ(vc().callAppID(), chat); // Chat stays undisturbed while the others come back
    platform.advance(1.18);
    EXPECT_THAT(duckLevels, Pointwise(FloatEq(), smoothFade(0.3f, 1, 40)));
    EXPECT_EQ(vc().callAppID(), chat);
    platform.advance(0.02);
    EXPECT_FALSE(vc().callAppID());
    EXPECT_FLOAT_EQ(targetGain(101), 1.0f);

    // The tap only the duck needed goes 2 s later.
    platform.advance(1.98);
    EXPECT_THAT(tapped(), ElementsAre(101));
    platform.advance(0.02);
    EXPECT_TRUE(vc().taps().empty());
    EXPECT_THAT(callLog(), ElementsAre("Call started by Chat (org.example.chat)"));
}

TEST_F(CallsTest, ACallThatComesBackWithinTheGraceGoesOn) {
    platform.defaults.set("ducksDuringCalls", true);
    makeWatched();
    run(111, false, true);
    platform.advance(1);
    duckLevels.clear();

    run(111, false, false);
    platform.advance(1);
    run(111, false, true);
    platform.advance(5);
    EXPECT_THAT(duckLevels, IsEmpty());
    EXPECT_EQ(vc().callAppName(), "Chat");
    EXPECT_THAT(callLog(), ElementsAre("Call started by Chat (org.example.chat)"));
}

TEST_F(CallsTest, TheDuckLevelSettingIsKeptWithinNoneAndFourFifths) {
    platform.defaults.set("ducksDuringCalls", true);
    makeWatched();
    run(111, false, true);
    platform.server.runIOCycles(1);
    platform.advance(0.5);
    EXPECT_EQ(vc().duckLevel(), 0.3f); // absent

    struct Case {
        QVariant stored;
        float level;
    };
    // The read is coercing, so a string counts as the number it spells; an invalid value
    // removes the setting.
    const Case cases[] = {
        {0.5, 0.5f}, {5.0, 0.8f},        {-1.0, 0.0f}, {QStringLiteral("0.6"), 0.6f},
        {0.0, 0.0f}, {QVariant(), 0.3f},
    };
    for (const Case& c : cases) {
        setting("duckLevel", c.stored); // changed during the call: the duck follows
        platform.advance(0.5);
        EXPECT_EQ(vc().duckLevel(), c.level) << c.stored.toString().toStdString();
        EXPECT_FLOAT_EQ(targetGain(101), c.level * c.level);
    }
}

TEST_F(CallsTest, IgnoringTheCallAppMovesTheCallOn) {
    platform.defaults.set("ducksDuringCalls", true);
    makeWatched();
    run(111, false, true);
    run(110, true, false);
    run(120, true, true); // Meet talks too, but Chat was first
    platform.server.runIOCycles(1);
    platform.advance(0.5);
    ASSERT_EQ(vc().callAppID(), chat);
    EXPECT_THAT(tapped(), ElementsAre(101, 120));
    EXPECT_FLOAT_EQ(targetGain(120), 0.09f);

    vc().setIgnoresCalls(true, music); // never ducked: back to full level at once
    EXPECT_FLOAT_EQ(targetGain(101), 1.0f);
    EXPECT_EQ(vc().callAppID(), chat);

    vc().setIgnoresCalls(true, chat);
    EXPECT_EQ(vc().callAppID(), meet);
    EXPECT_EQ(vc().callAppName(), "Meet");
    EXPECT_FLOAT_EQ(targetGain(120), 1.0f); // the new call app is no longer ducked
    EXPECT_EQ(vc().duckLevel(), 0.3f);
    EXPECT_EQ(platform.defaults.object("callIgnoredApps").toStringList(), QStringList({chat, music}));

    vc().setIgnoresCalls(false, chat); // Chat counts again, and comes first
    EXPECT_EQ(vc().callAppID(), chat);
    EXPECT_FLOAT_EQ(targetGain(120), 0.09f);
    EXPECT_THAT(callLog(), ElementsAre("Call started by Chat (org.example.chat)",
                                       "Call started by Meet (org.example.meet)",
                                       "Call started by Chat (org.example.chat)"));
}

TEST_F(CallsTest, TheSystemsOwnCallsCountUnlessTurnedOff) {
    platform.defaults.set("ducksDuringCalls", true);
    makeWatched();
    run(130, false, true);
    EXPECT_EQ(vc().callAppID(), faceTimeHelper);
    EXPECT_EQ(vc().callAppName(), "FaceTime");
    EXPECT_THAT(callLog(), ElementsAre("Call started by FaceTime and Phone (com.apple.avconferenced)"));

    setting("ducksDuringSystemCalls", false);
    platform.advance(1.5 + 1.2 + 0.01);
    EXPECT_FALSE(vc().callAppID());
    EXPECT_EQ(vc().duckLevel(), 1.0f);

    run(120, false, true); // a video call at the same time does count
    EXPECT_EQ(vc().callAppID(), meet);
}

TEST_F(CallsTest, ScreenRecordingIsACallOnlyWhenAskedAndNoOtherAppTalks) {
    // The call helper records while the screen is shared and no calling app runs.
    ASSERT_TRUE(platform.loadScene(R"({
      "processes": [
        {"objectId": 100, "pid": 900, "name": "Mufflin", "self": true},
        {"objectId": 110, "pid": 800, "name": "Chat", "bundleID": "org.example.chat", "activation": "regular",
         "executablePath": "/Applications/Chat.app/Contents/MacOS/Chat"},
        {"objectId": 140, "pid": 310, "executablePath": "/usr/libexec/callservicesd", "recording": true},
        {"pid": 320, "executablePath": "/usr/libexec/screensharingd", "audio": false}
      ],
      "devices": [{"objectId": 40, "uid": "speakers", "name": "Speakers", "outputStreams": 1}]
    })"));
    platform.defaults.set("ducksDuringCalls", true);
    platform.defaults.set("pinnedApps", QStringList{"com.apple.replayd"}); // listed first
    makeWatched();
    ASSERT_THAT(ids(vc().pinnedApps()), ElementsAre("com.apple.replayd"));
    EXPECT_FALSE(vc().callAppID());

    setting("ducksDuringScreenSharing", true);
    EXPECT_EQ(vc().callAppID(), "com.apple.replayd");
    EXPECT_EQ(vc().callAppName(), "screen sharing");

    run(110, false, true);
    EXPECT_EQ(vc().callAppID(), chat);
}

} // namespace
} // namespace mufflin::test
