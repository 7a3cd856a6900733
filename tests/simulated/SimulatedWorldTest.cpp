// The system stand-ins answer from the same scene as the audio server: the process table
// and the workspace's running applications.
#include "platform/system/Applications.hpp"
#include "platform/system/ProcessTable.hpp"
#include "support/QtPrinting.hpp"
#include "support/TestPlatform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mufflin {
namespace {

using namespace platform;
using ::testing::ElementsAre;

// The entries cover the cases the tests tell apart: an owner given by bundle identifier (618) or
// by pid (700), processes without a process object (88 and 640), an application listed in both
// arrays with different paths (640), and one listed only under "apps" (650).
constexpr const char* kWorldScene = R"({
  "processes": [
    {"objectId": 100, "pid": 900, "name": "Mufflin", "bundleID": "app.mufflin.Mufflin",
     "executablePath": "/Applications/Mufflin.app/Contents/MacOS/Mufflin", "activation": "background", "self": true},
    {"objectId": 101, "pid": 612, "name": "Web Browser", "bundleID": "org.example.browser",
     "executablePath": "/Applications/Web Browser.app/Contents/MacOS/Web Browser", "activation": "regular"},
    {"objectId": 102, "pid": 618, "name": "Web Browser Helper", "owner": "org.example.browser",
     "executablePath": "/Applications/Web Browser.app/Contents/Frameworks/Helper.app/Contents/MacOS/Web Browser Helper (Renderer) Extra"},
    {"objectId": 103, "pid": 700, "name": "Tool", "owner": 612},
    {"pid": 88, "name": "screensharingd", "executablePath": "/usr/libexec/screensharingd", "audio": false},
    {"pid": 640, "name": "Notes", "bundleID": "org.example.notes", "activation": "regular", "audio": false,
     "executablePath": "/Applications/Notes.app/Contents/MacOS/Notes"}
  ],
  "apps": [
    {"pid": 650, "name": "Maps", "bundleID": "org.example.maps", "bundlePath": "/Applications/Maps.app"},
    {"pid": 640, "name": "Notes", "bundleID": "org.example.notes", "bundlePath": "/Volumes/Apps/Notes.app"}
  ],
  "frontmost": 612,
  "responsibleProcessLookup": true
})";

class SimulatedWorldTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform.loadScene(kWorldScene)); }
    test::TestPlatform platform;
};

TEST_F(SimulatedWorldTest, TheProcessTableListsEveryProcessOfTheScene) {
    // The world installs the table along with the server.
    const ProcessTable& table = ProcessTable::shared();
    // The order is that of the scene, not of the numbers, and 650 is absent because an entry under
    // "apps" alone makes no process.
    EXPECT_THAT(table.allPIDs(), ElementsAre(900, 612, 618, 700, 88, 640));
    // The program's own pid is that of the entry marked "self", not the real pid of the test.
    EXPECT_EQ(table.ownPID(), 900);
    EXPECT_EQ(table.executablePath(88), "/usr/libexec/screensharingd");
    // A process without a path and a pid that is not in the scene give the same answer here; only
    // name() tells them apart, with "Tool" for 700 and nothing for 4242.
    EXPECT_EQ(table.executablePath(700), std::nullopt);
    EXPECT_EQ(table.executablePath(4242), std::nullopt);
    EXPECT_EQ(table.name(88), "screensharingd");
    EXPECT_EQ(table.name(700), "Tool");                             // no executable: its name
    // The executable's file name wins over the scene's "name", which is just "Web Browser Helper".
    // The file name has 35 characters, so the last three, "tra", are cut.
    EXPECT_EQ(table.name(618), "Web Browser Helper (Renderer) Ex"); // the system keeps 32 characters
    EXPECT_EQ(table.name(4242), std::nullopt);
    EXPECT_EQ(table.parentPID(612), 0);
    EXPECT_EQ(table.flatpakID(612), "");

    // Only the processes with a process object are the audio server's.
    std::vector<std::int32_t> audioPIDs;
    for (const auto& p : platform.server.processes())
        audioPIDs.push_back(p.pid);
    EXPECT_THAT(audioPIDs, ElementsAre(900, 612, 618, 700));
}

TEST_F(SimulatedWorldTest, TheResponsibleProcessIsTheOwnerWhenTheSystemOffersTheLookUp) {
    const auto responsible = ProcessTable::shared().responsiblePIDFunction();
    // An empty function means that the system offers no look-up, so this is checked before the
    // calls below.
    ASSERT_TRUE(responsible);
    EXPECT_EQ(responsible(618), 612); // owned by bundle identifier
    EXPECT_EQ(responsible(700), 612); // owned by pid
    EXPECT_EQ(responsible(612), 612); // its own
    EXPECT_EQ(responsible(4242), -1);

    // This scene gives an owner but leaves out "responsibleProcessLookup", so an owner alone does
    // not bring the look-up. The function is asked for again because its presence depends on the
    // scene loaded.
    ASSERT_TRUE(platform.loadScene(R"({"processes": [{"pid": 5, "owner": 6}]})"));
    EXPECT_FALSE(ProcessTable::shared().responsiblePIDFunction());
}

TEST_F(SimulatedWorldTest, RunningApplicationsAreTheSceneProcessesWithAnActivationPolicyThenItsApps) {
    QStringList running;
    // Processes 618, 700 and 88 have no "activation" and so are left out. The bundle path is cut
    // from the executable's path: "/Applications/Mufflin.app/Contents/MacOS/Mufflin" gives
    // "/Applications/Mufflin.app". Notes appears once, in its place among the processes but with
    // the path from "apps", and Maps counts as regular though it names no activation.
    for (const auto& app : platform.workspace.runningApplications())
        running << QString("%1 %2 %3 %4")
                       .arg(app.pid)
                       .arg(app.bundleIdentifier, app.isRegular ? "regular" : "agent", app.bundlePath);
    EXPECT_EQ(running, QStringList({
                           "900 app.mufflin.Mufflin agent /Applications/Mufflin.app",
                           "612 org.example.browser regular /Applications/Web Browser.app",
                           "640 org.example.notes regular /Volumes/Apps/Notes.app", // "apps" takes its place
                           "650 org.example.maps regular /Applications/Maps.app",
                       }));
    // The frontmost application is given in the scene by pid and comes back as a whole
    // application.
    EXPECT_EQ(platform.workspace.frontmostApplication()->pid, 612);
    EXPECT_EQ(platform.workspace.bundleIdentifier("/Applications/Web Browser.app"), "org.example.browser");
}

TEST_F(SimulatedWorldTest, AProcessWithoutAProcessObjectCannotRunAudio) {
    QString error;
    // The server is called directly to get at the error text, which names the array index and the
    // field at fault. The entry contradicts itself: "playing" needs the process object that
    // "audio": false rules out.
    EXPECT_FALSE(platform.server.loadScene(
        QJsonDocument::fromJson(R"({"processes": [{"pid": 5, "audio": false, "playing": true}]})").object(),
        &error));
    EXPECT_EQ(error,
              "processes[0].audio: a process without a process object has no objectId and runs no audio");
}

// An icon is a theme icon name, or a file of the scene's own folder; a scene cannot point
// the program at a file anywhere else.
TEST(SimulatedWorldIconsTest, IconsAreThemeNamesOrFilesOfTheScenesFolder) {
    // This test needs a scene folder, the second argument of loadScene, against which relative
    // icon paths are resolved.
    test::TestPlatform platform;
    ASSERT_TRUE(platform.loadScene(R"({
      "processes": [
        {"pid": 1, "activation": "regular", "icon": "firefox-esr"},
        {"pid": 2, "activation": "regular", "icon": "icons/music.svg"},
        {"pid": 3, "activation": "regular", "icon": "../elsewhere/secret.png"},
        {"pid": 4, "activation": "regular", "icon": "/etc/icon.png"},
        {"pid": 5, "activation": "regular", "icon": "icons/../../up.svg"},
        {"pid": 6, "activation": "regular"}
      ],
      "apps": [{"pid": 7, "icon": "game.png"}],
      "installedApps": [{"bundleID": "org.example.podcasts", "bundlePath": "/Applications/Podcasts.app",
                         "icon": "icons/podcasts.svg"}]
    })",
                                   "/scenes/demo"));
    // The result is dereferenced unchecked, so each pid asked for must be a running application;
    // that is why every process above has an "activation".
    const auto icon = [&](qint32 pid) { return platform.workspace.runningApplication(pid)->icon; };
    // A plain theme name is passed on as it is, without the folder in front.
    EXPECT_EQ(icon(1), "firefox-esr");
    EXPECT_EQ(icon(2), "/scenes/demo/icons/music.svg");
    EXPECT_EQ(icon(3), "");
    EXPECT_EQ(icon(4), "");
    // This path starts inside the folder but reduces to "../up.svg", so checking only how it
    // begins would let it through.
    EXPECT_EQ(icon(5), "");
    EXPECT_EQ(icon(6), "");
    // A file name needs no slash to be taken as a file of the folder, and "apps" entries follow
    // the same rule as processes.
    EXPECT_EQ(icon(7), "/scenes/demo/game.png");
    EXPECT_EQ(platform.workspace.installedApplication("/Applications/Podcasts.app")->icon,
              "/scenes/demo/icons/podcasts.svg");
    // One message for each of pids 3, 4 and 5. Pid 6 also ends up with an empty icon, but it asked
    // for none, so nothing is logged for it.
    EXPECT_EQ(platform.capture.messages("Workspace").filter("Leaving out the icon").size(), 3);
}

} // namespace
} // namespace mufflin
