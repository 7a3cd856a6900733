/*
 * Runs an Application on a simulated machine and compares the lines it logs about devices,
 * processes, app groups and taps. The scene is loaded first; start-up then builds the model and
 * logs the first picture. Later changes go in through the simulated server and come out as log
 * lines once the pending work has run. Captured lines pile up from start-up on, so a test clears
 * them before it checks a later phase.
 */
#include "app/AudioWorldLog.hpp"

#include "app/Application.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "model/VolumeController.hpp"
#include "support/QtPrinting.hpp"
#include "support/TestPlatform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mufflin {
namespace {

using ::testing::ElementsAre;

// Four processes, of which the one marked as self is left out of the log. The helper has no name;
// its executable lies inside the browser's bundle, and the log lists it under that app. The second
// device's name holds a percent sign, which has to come through the log unchanged.
constexpr const char* kScene = R"({
  "processes": [
    {"objectId": 100, "pid": 900, "name": "Mufflin", "self": true, "playing": true},
    {"objectId": 101, "pid": 612, "name": "Web Browser", "bundleID": "org.example.browser",
     "executablePath": "/Applications/Web Browser.app/Contents/MacOS/Web Browser", "activation": "regular"},
    {"objectId": 102, "pid": 618, "bundleID": "org.example.browser.helper", "playing": true,
     "executablePath": "/Applications/Web Browser.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper"},
    {"objectId": 103, "pid": 210, "executablePath": "/usr/libexec/systemsoundserverd"}
  ],
  "devices": [
    {"objectId": 40, "uid": "speakers", "name": "Speakers", "transport": "bltn", "outputStreams": 1,
     "volume": 0.5, "mute": false, "dataSources": [{"id": 7, "name": "Internal Speakers"}]},
    {"objectId": 50, "uid": "1A2B3C4D-0000-0000-5555-666666666666", "name": "100% Sound", "transport": "usb ",
     "outputStreams": 1, "volume": 0.8, "mute": true}
  ],
  "defaultOutput": "speakers"
})";

class AudioWorldLogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform.loadScene(kScene)); }
    // Reads the lines of one category. Tests call capture.clear() themselves where a new phase
    // begins.
    QStringList take(const char* category) { return platform.capture.messages(category); }
    // Start-up builds the model and hands it to the log.
    VolumeController& start() {
        // Does not run the loop: the first device and process lists are logged during start-up
        // itself. Work that is put off, such as starting taps, needs runPending() afterwards.
        delegate.applicationStartUp();
        return *delegate.volumeController();
    }
    test::TestPlatform platform;
    Application delegate{platform.defaults, platform.services()};
};

TEST_F(AudioWorldLogTest, LogsTheDevicesTheDefaultOutputAndTheProcessesByApp) {
    start();
    // The key is the device's uid, followed by # and the data source's id where there is one:
    // speakers with source 7 gives speakers#7. In the longer uid the second half of the first
    // group is masked, 1A2B3C4D becoming 1A2B****.
    EXPECT_EQ(take("Outputs"), QStringList({
                                   "Output devices (2):",
                                   "  40 \"Speakers\" Built-in, source \"Internal Speakers\", key speakers#7",
                                   "  50 \"100% Sound\" USB, key 1A2B****-0000-0000-5555-666666666666",
                                   "Default output: 40 \"Speakers\", volume 50%, not muted",
                               }));
    // Three of the scene's four processes count, and pids 612 and 618 share one line as one app.
    // System Sounds comes first although its process is the last in the scene.
    EXPECT_EQ(take("Processes"),
              QStringList({
                  "Audio processes: 3 in 2 apps",
                  "  System Sounds (systemsoundserverd, app pid 210, no Dock icon): pid 210 silent",
                  "  Web Browser (org.example.browser, app pid 612): pid 612 silent, pid 618 playing",
              }));
}

TEST_F(AudioWorldLogTest, FollowsChangesAsTheyHappen) {
    start();
    platform.capture.clear();

    // The two flags are playing, then recording: false and true turn pid 612 from silent to
    // recording.
    platform.server.setProcessRunning(101, false, true);
    platform.server.setDeviceVolume(40, 0, 0.3f);
    platform.runPending();
    // A new volume on the same default output gives one short line without the device's name. A
    // change of default output, below, gives the full line with the new device's own level.
    EXPECT_THAT(take("Outputs"), ElementsAre("Default output now at volume 30%, not muted"));
    // Index 2 is the browser, after the heading and System Sounds. value() gives an empty string
    // when the list is shorter, so a missing line fails the check without reading past the end.
    EXPECT_EQ(take("Processes").value(2),
              "  Web Browser (org.example.browser, app pid 612): pid 612 recording, pid 618 playing");

    platform.capture.clear();
    platform.server.setDefaultOutput(50);
    platform.runPending();
    EXPECT_THAT(take("Outputs"), ElementsAre("Default output: 50 \"100% Sound\", volume 80%, muted"));
}

TEST_F(AudioWorldLogTest, LogsTheAppGroupsAndEveryTapTheModelStartsAndStops) {
    // Stored before start(), so the model finds a level under 100% at launch and has a reason to
    // tap the app.
    platform.defaults.set("appVolumes", QByteArray(R"({"org.example.browser": {"volume": 0.5}})"));
    VolumeController& model = start();
    platform.runPending(); // the taps start after the app list
    // The browser counts as quiet here although its helper is already playing. It moves to the
    // playing group only after the time that passes below.
    EXPECT_EQ(take("Apps"), QStringList({
                                "App groups: 0 pinned, 0 playing, 1 quiet, 1 hidden",
                                "  Quiet: Web Browser (org.example.browser)",
                                "  Hidden: System Sounds (systemsoundserverd)",
                            }));
    // Each of the app's processes gets its own tap, the silent one included. The gain is the
    // square of the level: 0.5 × 0.5 = 0.250.
    EXPECT_EQ(take("Taps"), QStringList({
                                "Tap started for Web Browser (process 101, pid 612) on Speakers, gain 0.250",
                                "Tap started for Web Browser (process 102, pid 618) on Speakers, gain 0.250",
                            }));
    platform.server.runIOCycles(1);
    platform.capture.clear();

    // Its helper has played for a second; then it goes back to full level.
    platform.advance(1.0);
    // At full level the app needs no tap, so both stop. The stop is not checked until virtual time
    // has moved on by 2 s.
    model.setVolume("org.example.browser", 1.0f);
    platform.advance(2.0);
    EXPECT_EQ(take("Apps"), QStringList({
                                "App groups: 0 pinned, 1 playing, 0 quiet, 1 hidden",
                                "  Playing: Web Browser (org.example.browser)",
                                "  Hidden: System Sounds (systemsoundserverd)",
                            }));
    EXPECT_EQ(take("Taps"), QStringList({
                                "Tap stopped for Web Browser (process 101, pid 612)",
                                "Tap stopped for Web Browser (process 102, pid 618)",
                            }));
}

} // namespace
} // namespace mufflin
