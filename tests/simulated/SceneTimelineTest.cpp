// A scene's timeline: what it accepts, and that it changes the world at its times through
// the same calls a test makes.
#include "simulated/SceneTimeline.hpp"

#include "simulated/SimulatedWorld.hpp"
#include "support/QtPrinting.hpp"
#include "support/TestPlatform.hpp"

#include <QJsonDocument>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mufflin {
namespace {

using platform::SceneTimeline;
using ::testing::ElementsAre;

// Loads small scenes written as JSON, moves the simulated clock forward and checks what the
// timeline has done to the audio server and the workspace. Loading a scene only prepares its
// events; startTimeline() sets them going, and each advance() then adds to the time already
// passed, so the steps within a test build on one another. The parser is also tested alone, for
// the entry it names when it refuses a scene. Text that isn't a JSON object comes out of the
// helper below as an empty object, which parses as a scene without a timeline.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// The removal at 20 seconds is listed first but happens last, so the entries have to be put in
// order of time and not taken as written. The headset is not among the devices: the event at 10
// seconds adds it, and those at 12 and 20 refer to it by UID. The null in the speakers' volume
// means that element 0 has no control, while elements 1 and 2 have one each.
constexpr const char* kScene = R"({
  "processes": [
    {"objectId": 100, "pid": 900, "name": "Mufflin", "self": true},
    {"objectId": 101, "pid": 501, "name": "Music", "bundleID": "org.example.music", "activation": "regular",
     "executablePath": "/Applications/Music.app/Contents/MacOS/Music"},
    {"objectId": 102, "pid": 502, "name": "Calls", "bundleID": "org.example.calls", "activation": "regular",
     "executablePath": "/Applications/Calls.app/Contents/MacOS/Calls", "playing": true}
  ],
  "devices": [
    {"objectId": 40, "uid": "speakers", "name": "Speakers", "outputStreams": 1, "volume": [null, 0.5, 0.5]}
  ],
  "frontmost": 502,
  "timeline": [
    {"at": 20, "event": "removeDevice", "uid": "headset"},
    {"at": 5, "event": "play", "pid": 501},
    {"at": 5, "event": "record", "pid": 502},
    {"at": 8, "event": "activate", "pid": 501},
    {"at": 10, "event": "addDevice", "device": {"uid": "headset", "name": "Headset", "outputStreams": 1}},
    {"at": 12, "event": "setDefaultOutput", "uid": "headset"},
    {"at": 15, "event": "setVolume", "uid": "speakers", "volume": 0.25},
    {"at": 16, "event": "stopPlaying", "pid": 501},
    {"at": 17, "event": "stopRecording", "pid": 502}
  ]
})";

struct SceneTimelineTest : ::testing::Test {
    void SetUp() override {
        QString error;
        ASSERT_TRUE(platform.world.loadScene(json(kScene), &error)) << error.toStdString();
    }
    test::TestPlatform platform;
    // Refers into the platform above, so it must stay declared after it.
    platform::hal::SimulatedAudioServer& server = platform.server;
};

TEST_F(SceneTimelineTest, PlaysEachChangeAtItsTime) {
    platform.world.startTimeline();
    // Stops just short of the first events, at 5 seconds; the next tenth of a second brings both
    // of them, one for each process.
    platform.advance(4.9);
    EXPECT_FALSE(server.process(101)->playing);

    platform.advance(0.1);
    EXPECT_TRUE(server.process(101)->playing);
    EXPECT_TRUE(server.process(102)->recording);
    EXPECT_TRUE(server.process(102)->playing) << "recording leaves playing as it was";
    EXPECT_EQ(platform.workspace.frontmostApplication()->pid, 502);

    // Runs to 8 seconds, where the activation is due; the steps after it end at 10, 12, 15, 17 and
    // 20 seconds.
    platform.advance(3);
    EXPECT_EQ(platform.workspace.frontmostApplication()->pid, 501);
    platform.advance(2);
    const platform::hal::AudioObjectID headset = server.deviceWithUID("headset");
    EXPECT_NE(headset, platform::hal::kUnknownObject);
    platform.advance(2);
    EXPECT_EQ(server.defaultOutput(), headset);
    platform.advance(3);
    EXPECT_FLOAT_EQ(server.device(40)->volume[1].value, 0.25f);
    EXPECT_FLOAT_EQ(server.device(40)->volume[2].value, 0.25f);
    EXPECT_FALSE(server.device(40)->volume[0].present) << "no control is made where there was none";
    // Covers two events at once, the end of playing at 16 and the end of recording at 17.
    platform.advance(2);
    EXPECT_FALSE(server.process(101)->playing);
    EXPECT_FALSE(server.process(102)->recording);
    platform.advance(3);
    EXPECT_EQ(server.deviceWithUID("headset"), platform::hal::kUnknownObject);
    EXPECT_EQ(server.defaultOutput(), 40u) << "the default falls back when it goes";
    // The event at 20 seconds was the last, so the timeline ends by itself.
    EXPECT_FALSE(platform.world.timeline.isPlaying());
    EXPECT_EQ(platform.capture.messages("Scene").first(), "Music starts playing");
}

// Stopping at 5 seconds drops the events still to come, so the headset never appears. What has
// already happened stays, and the music goes on playing.
TEST_F(SceneTimelineTest, StoppedItChangesNothingMore) {
    platform.world.startTimeline();
    platform.advance(5);
    platform.world.timeline.stop();
    platform.advance(100);
    EXPECT_EQ(server.deviceWithUID("headset"), platform::hal::kUnknownObject);
    EXPECT_TRUE(server.process(101)->playing);
}

// The second text of each pair is the beginning of the message, a path to the offending entry.
// Process and device references are checked against the same scene, so pid 2 is refused where only
// pid 1 is listed.
TEST(SceneTimelineParse, RefusesWhatNoSceneHasNamingTheEntry) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"timeline": {}})", "timeline: expected an array"},
        {R"({"timeline": [3]})", "timeline[0]: expected an object"},
        {R"({"timeline": [{"event": "play", "pid": 1}]})", "timeline[0].at: expected"},
        {R"({"timeline": [{"at": -1, "event": "play", "pid": 1}]})", "timeline[0].at: expected"},
        {R"({"timeline": [{"at": 1, "event": "explode"}]})", "timeline[0].event: expected"},
        {R"({"processes": [{"pid": 1}], "timeline": [{"at": 1, "event": "play", "pid": 2}]})",
         "timeline[0].pid: expected the pid of a scene process"},
        {R"({"timeline": [{"at": 1, "event": "removeDevice", "uid": "nowhere"}]})",
         "timeline[0].uid: expected the UID of a scene device"},
        {R"({"devices": [{"uid": "a"}], "timeline": [{"at": 1, "event": "setVolume", "uid": "a", "volume": 2}]})",
         "timeline[0].volume: expected a volume from 0 to 1"},
        {R"({"timeline": [{"at": 1, "event": "addDevice", "device": {"name": "no uid"}}]})",
         "timeline[0].device.uid"},
    };
    for (const auto& [scene, message] : cases) {
        QString error;
        EXPECT_FALSE(SceneTimeline::parse(json(scene), &error)) << scene;
        EXPECT_TRUE(error.startsWith(QLatin1String(message))) << error.toStdString();
    }
    // A scene without a timeline is accepted and gives an empty list, unlike a malformed one,
    // which gives no list at all.
    EXPECT_TRUE(SceneTimeline::parse(json("{}"))->empty());
}

// The demo changes under the eyes of a person watching the panel within its first minute.
TEST(SceneTimelineDemo, TheDemoSceneChangesWithinTheFirstMinute) {
    test::TestPlatform platform;
    QString error;
    const auto demo = platform::SimulatedWorld::readScene(platform::SimulatedWorld::demoScenePath(), &error);
    // The scene is only dereferenced once it has been read; a failure of either step leaves its
    // reason in the error.
    ASSERT_TRUE(demo && platform.world.loadScene(*demo, &error)) << error.toStdString();
    const auto& events = platform.world.timeline.events();
    ASSERT_FALSE(events.empty());
    // The events are in order of time, so the first is the earliest. The check above keeps front()
    // off an empty list.
    EXPECT_LT(events.front().at, 15);
    EXPECT_GE(std::count_if(events.begin(), events.end(), [](const auto& e) { return e.at <= 60; }), 5);
    platform.world.startTimeline();
    // The last event has to fall within these 120 seconds, because each one is expected to leave
    // exactly one message.
    platform.advance(120); // and every change of it can be made
    EXPECT_EQ(platform.capture.messages("Scene").size(), qsizetype(events.size()));
}

} // namespace
} // namespace mufflin
