/*
 * Checks the process list that AudioProcessMonitor builds from a simulated audio server: which
 * processes it holds, the app each is credited to, their names and order, and when the list is
 * read again. A test loads a scene first and then builds the monitor, which reads the world once
 * in its constructor. After that, a change in the server or a call of scheduleRead queues a
 * background read, and runPending carries it out and delivers the result. The monitor reports
 * through onChange after a refresh and through processesChanged when the list differs. The helpers
 * below build scenes from JSON and expected entries from plain values.
 */
#include "audio/AudioProcessMonitor.hpp"

#include "AudioTestSupport.hpp"
#include "audio/SystemAudioOwner.hpp"
#include "support/TestPlatform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace mufflin {
namespace {

using namespace platform::hal;
using Call = SimulatedAudioServer::Call;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The program itself is part of each scene built here, and it is playing. A monitor that failed to
// leave out its own process would break the comparisons of the full list.
constexpr const char* kSelf =
    R"({"objectId": 99, "pid": 900, "name": "Mufflin", "bundleID": "app.mufflin.Mufflin",
        "executablePath": "/Applications/Mufflin.app/Contents/MacOS/Mufflin", "activation": "background",
        "self": true, "playing": true})";

// A scene of the program itself and these processes (a JSON array's contents).
std::string sceneWith(const std::string& processes, bool responsibleLookup = false) {
    // The comma is added only when other processes follow, because JSON allows none after the last
    // element. The text passed in must be whole objects, separated by commas but without the
    // brackets.
    return std::string(R"({"responsibleProcessLookup": )") + (responsibleLookup ? "true" : "false") +
           R"(, "processes": [)" + kSelf + (processes.empty() ? "" : ", ") + processes + "]}";
}

// pid is the process that makes the sound and appPID the app it is credited to; the two are equal
// when no other app is found. The three flags at the end are playing, input and regular app, in
// that order.
AudioProcess process(std::uint32_t id, std::int32_t pid, std::int32_t appPID, std::optional<QString> bundleID,
                     QString name, bool playing = false, bool input = false, bool regular = false) {
    return {id, pid, appPID, std::move(bundleID), std::move(name), playing, input, regular};
}

class AudioProcessMonitorTest : public ::testing::Test {
protected:
    // Returns a copy, so the entry stays valid when a later refresh replaces the list. Callers
    // that use the arrow on the result rely on the process being listed.
    std::optional<AudioProcess> find(const AudioProcessMonitor& monitor, std::uint32_t id) {
        for (const auto& p : monitor.processes())
            if (p.id == id) return p;
        return std::nullopt;
    }
    // A full read asks for the size of the process list once, so these calls count the reads. The
    // read in the constructor counts as well unless the call log is cleared after it.
    std::size_t processListReads() {
        return server.callCount(
            {.call = Call::dataSize, .object = kSystemObject, .selector = kProcessObjectList});
    }

    test::TestPlatform platform;
    // A reference into platform, which therefore has to be declared first.
    SimulatedAudioServer& server = platform.server;
};

TEST_F(AudioProcessMonitorTest, ListsEveryProcessWithItsAppByNameButNotItsOwn) {
    // The names show the order of fallbacks: the app's name, then the bundle identifier, then the
    // file name of the executable (synth), and at last the process number (PID 702). Object 107
    // has pid 0 and is left out, as is the program's own object 99.
    ASSERT_TRUE(platform.loadScene(sceneWith(R"(
      {"objectId": 101, "pid": 501, "name": "Music Player", "bundleID": "org.example.music",
       "executablePath": "/Applications/Music Player.app/Contents/MacOS/Music Player", "activation": "regular",
       "playing": true},
      {"objectId": 102, "pid": 618, "bundleID": "org.example.browser.helper", "playing": true,
       "executablePath": "/Applications/Web Browser.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper"},
      {"objectId": 103, "pid": 612, "name": "Web Browser", "bundleID": "org.example.browser",
       "executablePath": "/Applications/Web Browser.app/Contents/MacOS/Web Browser", "activation": "regular"},
      {"objectId": 104, "pid": 700, "bundleID": "org.example.toold", "executablePath": "/usr/libexec/toold"},
      {"objectId": 105, "pid": 701, "executablePath": "/usr/local/bin/synth", "recording": true},
      {"objectId": 106, "pid": 702},
      {"objectId": 107, "pid": 0, "playing": true},
      {"objectId": 108, "pid": 355, "name": "Clipboard", "bundleID": "org.example.clipboard",
       "executablePath": "/Applications/Clipboard.app/Contents/MacOS/Clipboard", "activation": "background"}
    )")));
    AudioProcessMonitor monitor{platform.workspace};
    // Sorted by name without regard to case, so org.example.toold stands between Music Player and
    // PID 702. The two Web Browser entries have equal names and stay in the order read, 102 before
    // 103. The helper also takes over the regular flag of its app, but keeps its own playing
    // state.
    EXPECT_THAT(
        monitor.processes(),
        ElementsAre(process(108, 355, 355, "org.example.clipboard", "Clipboard"),
                    process(101, 501, 501, "org.example.music", "Music Player", true, false, true),
                    process(104, 700, 700, "org.example.toold", "org.example.toold"),
                    process(106, 702, 702, std::nullopt, "PID 702"),
                    process(105, 701, 701, std::nullopt, "synth", false, true),
                    // A helper inside an app's bundle belongs to that app.
                    process(102, 618, 612, "org.example.browser", "Web Browser", true, false, true),
                    process(103, 612, 612, "org.example.browser", "Web Browser", false, false, true)));
}

TEST_F(AudioProcessMonitorTest, FindsTheAppAHelperWorksFor) {
    // The renderer and the notifier lie outside Mail's bundle, so nothing but the owner entry
    // links them to Mail, once by pid and once by bundle identifier. The agent lies inside the
    // bundle and is found by its path.
    const std::string mail = R"(
      {"objectId": 110, "pid": 610, "name": "Mail", "bundleID": "org.example.mail",
       "executablePath": "/Applications/Mail.app/Contents/MacOS/Mail", "activation": "regular"},
      {"objectId": 111, "pid": 611, "name": "Mail Agent", "bundleID": "org.example.mail.agent",
       "executablePath": "/Applications/Mail.app/Contents/Library/LoginItems/Mail Agent.app/Contents/MacOS/Mail Agent",
       "activation": "background"},
      {"objectId": 120, "pid": 620, "name": "Renderer", "bundleID": "org.example.renderer", "owner": 610,
       "executablePath": "/Library/Renderers/Renderer"},
      {"objectId": 121, "pid": 621, "name": "Notifier", "bundleID": "org.example.notifier",
       "owner": "org.example.mail", "executablePath": "/Library/Notifier/Notifier"})";
    struct Case {
        const char* label;
        bool lookup;
        std::uint32_t id;
        AudioProcess expected;
    };
    // Object 120 is credited to Mail, pid 610, when the look-up is available, and to itself, pid
    // 620, when it is not. The agent 111 gives the same result both ways, because its path is
    // enough.
    for (const Case& c : {
             Case{"the responsible app", true, 120, process(120, 620, 610, "org.example.mail", "Mail")},
             Case{"the responsible app by bundle id", true, 121,
                  process(121, 621, 610, "org.example.mail", "Mail")},
             Case{"no responsibility look-up", false, 120,
                  process(120, 620, 620, "org.example.renderer", "org.example.renderer")},
             // An agent app inside a regular app's bundle belongs to the regular app.
             Case{"an agent inside an app", true, 111, process(111, 611, 610, "org.example.mail", "Mail")},
             Case{"an agent inside an app, no look-up", false, 111,
                  process(111, 611, 610, "org.example.mail", "Mail")},
         }) {
        SCOPED_TRACE(c.label);
        // The scene is loaded anew and a new monitor built for each case, so identities cached in
        // one round cannot answer for the next.
        ASSERT_TRUE(platform.loadScene(sceneWith(mail, c.lookup)));
        AudioProcessMonitor monitor{platform.workspace};
        AudioProcess expected = c.expected;
        // Only Mail is a regular app here, so the flag follows from the app the process is
        // credited to: true for 610, false for the renderer on its own.
        expected.isRegularApp = expected.appPID == 610;
        // Both sides may be compared as optionals: a process that is not listed fails the check
        // instead of being dereferenced.
        EXPECT_EQ(find(monitor, c.id), expected);
    }
}

TEST_F(AudioProcessMonitorTest, SystemHelpersBelongToTheirFeatureOrTheCallingApp) {
    // The closing brace is left off here and in the WhatsApp and callservicesd texts, so that a
    // case can end each with idle or recording. The others are complete objects and take no
    // ending.
    const std::string faceTime =
        R"({"objectId": 150, "pid": 800, "name": "FaceTime", "bundleID": "com.apple.FaceTime",
        "executablePath": "/System/Applications/FaceTime.app/Contents/MacOS/FaceTime", "activation": "regular")";
    const std::string whatsApp =
        R"({"objectId": 151, "pid": 810, "name": "WhatsApp", "bundleID": "net.whatsapp.WhatsApp",
        "executablePath": "/Applications/WhatsApp.app/Contents/MacOS/WhatsApp", "activation": "regular")";
    const std::string phone =
        R"({"objectId": 152, "pid": 820, "name": "Phone", "bundleID": "com.apple.mobilephone",
        "executablePath": "/System/Applications/Phone.app/Contents/MacOS/Phone", "activation": "regular"})";
    const std::string callservicesd =
        R"({"objectId": 200, "pid": 301, "executablePath": "/usr/libexec/callservicesd")";
    // It runs without an audio object, so it cannot be an entry in the list; the monitor can know
    // of it only as a running process.
    const std::string screensharingd =
        R"({"pid": 88, "name": "screensharingd", "executablePath": "/usr/libexec/screensharingd", "audio": false})";
    const std::string screenSharingApp =
        R"({"pid": 89, "name": "Screen Sharing", "bundleID": "com.apple.ScreenSharing",
        "executablePath": "/System/Applications/Screen Sharing.app/Contents/MacOS/Screen Sharing",
        "activation": "regular", "audio": false})";
    const std::string idle = "}", recording = R"(, "recording": true})";
    struct Case {
        const char* label;
        std::string processes;
        AudioProcess expected; // of object 200
    };
    // callservicesd is credited to a running call app. One that records comes before an idle one,
    // so WhatsApp wins over FaceTime when it records, and FaceTime wins when both are idle. With
    // no call app running, it becomes Screen Sharing if it records while screen sharing runs, and
    // otherwise FaceTime and Phone. In the WhatsApp case the entry keeps pid 301 and gets appPID
    // 810; its input flag stays false, since the recording is WhatsApp's own.
    for (const Case& c : {
             // With FaceTime not running there is no app process to point to, so appPID is the
             // helper's own 300, yet the name and the regular flag are FaceTime's. The two
             // FaceTime cases spell the identifier with different capitals, and both must match.
             Case{"a FaceTime helper while FaceTime is not running",
                  R"({"objectId": 200, "pid": 300, "bundleID": "com.apple.facetime.helper"})",
                  process(200, 300, 300, "com.apple.FaceTime", "FaceTime", false, false, true)},
             Case{"a FaceTime helper while FaceTime runs",
                  faceTime + idle +
                      R"(, {"objectId": 200, "pid": 300, "bundleID": "com.apple.FaceTime.helper"})",
                  process(200, 300, 800, "com.apple.FaceTime", "FaceTime", false, false, true)},
             Case{"callservicesd with no call app", callservicesd + idle,
                  process(200, 301, 301, "callservicesd", "FaceTime and Phone")},
             Case{"callservicesd recording while screensharingd runs",
                  callservicesd + recording + ", " + screensharingd,
                  process(200, 301, 301, "com.apple.replayd", "Screen Sharing", false, true, false)},
             Case{"callservicesd recording while the Screen Sharing app runs",
                  callservicesd + recording + ", " + screenSharingApp,
                  process(200, 301, 301, "com.apple.replayd", "Screen Sharing", false, true, false)},
             Case{"callservicesd recording with no screen sharing", callservicesd + recording,
                  process(200, 301, 301, "callservicesd", "FaceTime and Phone", false, true)},
             Case{"callservicesd idle while screensharingd runs",
                  callservicesd + idle + ", " + screensharingd,
                  process(200, 301, 301, "callservicesd", "FaceTime and Phone")},
             Case{"callservicesd while FaceTime runs and WhatsApp is idle",
                  callservicesd + idle + ", " + faceTime + idle + ", " + whatsApp + idle,
                  process(200, 301, 800, "com.apple.FaceTime", "FaceTime", false, false, true)},
             Case{"callservicesd while WhatsApp records and FaceTime is idle",
                  callservicesd + idle + ", " + faceTime + idle + ", " + whatsApp + recording,
                  process(200, 301, 810, "net.whatsapp.WhatsApp", "WhatsApp", false, false, true)},
             Case{"callservicesd while Phone runs", callservicesd + idle + ", " + phone,
                  process(200, 301, 820, "com.apple.mobilephone", "Phone", false, false, true)},
             Case{"a helper known by its process name",
                  R"({"objectId": 200, "pid": 302, "executablePath": "/usr/libexec/systemsoundserverd"})",
                  process(200, 302, 302, "systemsoundserverd", "System Sounds")},
             Case{"a helper known by its bundle identifier",
                  R"({"objectId": 200, "pid": 303, "bundleID": "com.apple.assistantd"})",
                  process(200, 303, 303, "com.apple.assistantd", "Siri")},
         }) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(platform.loadScene(sceneWith(c.processes)));
        AudioProcessMonitor monitor{platform.workspace};
        EXPECT_EQ(find(monitor, 200), c.expected);
    }
}

TEST_F(AudioProcessMonitorTest, IdentitiesAreCachedPerProcessObjectUntilItsPidChanges) {
    ASSERT_TRUE(platform.loadScene(sceneWith(R"(
      {"objectId": 101, "pid": 501, "name": "Music Player", "bundleID": "org.example.music",
       "executablePath": "/Applications/Music Player.app/Contents/MacOS/Music Player", "activation": "regular"},
      {"objectId": 102, "pid": 702, "bundleID": "org.example.toold"})")));
    AudioProcessMonitor monitor{platform.workspace};
    // Together with the read in the constructor these are more refreshes than the three look-ups
    // expected for object 102. Without the cache, each of them would ask for its bundle identifier
    // again.
    for (int i = 0; i < 5; ++i) {
        monitor.scheduleRead();
        platform.runPending();
    }
    // Looked up at three refreshes without finding an app, then served from the cache.
    EXPECT_EQ(server.callCount({.call = Call::get, .object = 102, .selector = kProcessBundleID}), 3u);

    // An app renamed while it runs keeps the name it was first seen with...
    platform.workspace.launch(
        {501, "org.example.music", "Renamed Player", true, "/Applications/Music Player.app", false, {}});
    // The new name sits under the same pid and the same process object, so the cached identity
    // still applies and the list must not change its label.
    monitor.scheduleRead();
    platform.runPending();
    EXPECT_EQ(find(monitor, 101)->name, "Music Player");
    // ...until its process object comes back with another pid.
    server.removeProcess(101);
    SimulatedAudioServer::Process reused;
    // The same object id with another pid, 502 instead of 501, is a different process. A cache
    // keyed by the object alone would go on calling it Music Player.
    reused.objectId = 101;
    reused.pid = 502;
    reused.bundleID = "org.example.other";
    server.addProcess(reused);
    platform.workspace.launch(
        {502, "org.example.other", "Other App", true, "/Applications/Other App.app", false, {}});
    // The new object and the app behind it are both in place before this runs, so the read that
    // follows can match pid 502 to Other App.
    platform.runPending();
    EXPECT_EQ(find(monitor, 101),
              process(101, 502, 502, "org.example.other", "Other App", false, false, true));
}

TEST_F(AudioProcessMonitorTest, ABurstOfChangesDuringAReadCausesExactlyOneMoreRead) {
    ASSERT_TRUE(platform.loadScene(sceneWith(R"(
      {"objectId": 101, "pid": 501}, {"objectId": 102, "pid": 502}, {"objectId": 103, "pid": 503})")));
    AudioProcessMonitor monitor{platform.workspace};
    int changes = 0;
    monitor.onChange = [&] { ++changes; };
    // Clears away the reads made while the monitor was built, so the counts below start at zero.
    server.clearCallLog();

    // The first change starts a read; the others arrive while it is under way.
    for (AudioObjectID id : {101u, 102u, 103u})
        server.setProcessRunning(id, true, false);
    platform.runPending();
    // Three changes cost two reads: the one under way and one more that covers whatever came in
    // the meantime. The second is needed because the first may have passed a process before it
    // changed; a read for each change would be wasted work.
    EXPECT_EQ(processListReads(), 2u);
    // onChange follows each finished read, so it counts the same two.
    EXPECT_EQ(changes, 2);
    for (const auto& p : monitor.processes())
        EXPECT_TRUE(p.isPlaying) << p.pid;

    // Idle again: the next change reads once.
    server.setProcessRunning(101, false, false);
    platform.runPending();
    EXPECT_EQ(processListReads(), 3u);
}

// The test's virtual scheduler, with one change to the world made right after the next
// background read, before its result reaches the main thread.
class ChangeAfterRead final : public platform::Scheduler {
public:
    // Keeps a reference, so the wrapped queue has to outlive this scheduler. Apart from the
    // background work, calls pass straight through and share the queue's clock and order.
    explicit ChangeAfterRead(platform::VirtualScheduler& queue) : queue_(queue) {}

    // Used once: the next background read takes it out. A test can tell from its being empty that
    // a read has run.
    std::function<void()> change;

    Seconds now() const override { return queue_.now(); }
    QDateTime wallNow() const override { return queue_.wallNow(); }
    CallId callAfter(Seconds delay, std::function<void()> fn) override {
        return queue_.callAfter(delay, std::move(fn));
    }
    void cancelCall(CallId id) override { queue_.cancelCall(id); }
    void post(std::function<void()> fn) override { queue_.post(std::move(fn)); }
    // The change falls behind the read only if the queue has done the work by the time its call
    // returns. The function is taken out before it is called, so a read that the change itself
    // starts does not run it a second time.
    void runInBackground(std::function<void()> work) override {
        queue_.runInBackground(std::move(work));
        if (auto next = std::exchange(change, nullptr)) next();
    }

private:
    platform::VirtualScheduler& queue_;
};

TEST_F(AudioProcessMonitorTest, ARunningStateThatChangesBeforeItsListenerIsInstalledIsStillSeen) {
    ASSERT_TRUE(platform.loadScene(sceneWith("")));
    ChangeAfterRead scheduler(platform.scheduler);
    // Installed before the monitor is built, so that the monitor's reads go through the wrapper.
    // Being declared earlier, it is also removed after the monitor is gone.
    platform::ScopedScheduler installed(scheduler);
    AudioProcessMonitor monitor{platform.workspace};
    // Finishes the reads left over from building the monitor. One still waiting would use up the
    // change before the new process appears.
    platform.runPending();
    const PropertyAddress running{kProcessIsRunning, kScopeGlobal, kMainElement};

    struct Case {
        const char* label;
        AudioObjectID id;
        bool playingWhenRead;
        bool playingAfter;
    };
    // Both directions are tried, because a monitor that took one state as a default would pass one
    // of them by luck: 101 is read as silent and then plays, 102 is read as playing and then
    // stops.
    for (const Case& c :
         {Case{"starts playing", 101, false, true}, Case{"stops playing", 102, true, false}}) {
        SCOPED_TRACE(c.label);
        SimulatedAudioServer::Process appearing;
        appearing.objectId = c.id;
        appearing.pid = std::int32_t(c.id + 400);
        appearing.bundleID = "org.example.player";
        appearing.playing = c.playingWhenRead;
        // The new process's running state changes after the read saw it and before the
        // monitor listens to it, so the server tells no one.
        scheduler.change = [&] {
            // Proves the gap the test is about: with no listener on the object yet, the change on
            // the next line is announced to nobody.
            EXPECT_EQ(server.listenerCount(c.id, running), 0u);
            server.setProcessRunning(c.id, c.playingAfter, false);
        };
        server.addProcess(appearing);
        platform.runPending();
        // An empty function here means that the read took place. Without this check, a monitor
        // that read nothing could seem to fail for another reason.
        ASSERT_FALSE(scheduler.change) << "no read ran";
        ASSERT_TRUE(find(monitor, c.id));
        // The value from the first read is out of date by now, so the right one can come only from
        // reading again once the listener is in place.
        EXPECT_EQ(find(monitor, c.id)->isPlaying, c.playingAfter);
    }
}

TEST_F(AudioProcessMonitorTest, SortsByNameIgnoringCaseAndKeepsTheReadOrderOfEqualNames) {
    std::string processes;
    int id = 101;
    // The names get the ids 101 to 106 in this order, which is neither alphabetical nor grouped,
    // so an unsorted list cannot pass.
    for (const char* name : {"Banana", "Beta", "apple", "Apple", "alpha", "beta"}) {
        if (!processes.empty()) processes += ", ";
        processes += R"({"objectId": )" + std::to_string(id) + R"(, "pid": )" + std::to_string(id + 400) +
                     R"(, "bundleID": "org.example.)" + std::to_string(id) + R"(", "name": ")" + name +
                     R"(", "activation": "regular"})";
        ++id;
    }
    ASSERT_TRUE(platform.loadScene(sceneWith(processes)));
    AudioProcessMonitor monitor{platform.workspace};
    QStringList names;
    std::vector<std::uint32_t> ids;
    for (const auto& p : monitor.processes()) {
        names << p.name;
        ids.push_back(p.id);
    }
    // Beta (102) and beta (106) are equal without case, as are apple (103) and Apple (104). Each
    // pair keeps its order of reading, so a sort that is not stable, or one that breaks ties by
    // case, would fail on the ids below.
    EXPECT_EQ(names, QStringList({"alpha", "apple", "Apple", "Banana", "Beta", "beta"}));
    EXPECT_THAT(ids, ElementsAre(105, 103, 104, 101, 102, 106));
}

TEST_F(AudioProcessMonitorTest, NotifiesOnlyWhenTheListChangesAndTellsTheOwnerAfterEveryRefresh) {
    ASSERT_TRUE(
        platform.loadScene(sceneWith(R"({"objectId": 101, "pid": 501, "bundleID": "org.example.a"})")));
    AudioProcessMonitor monitor{platform.workspace};
    platform.runPending(); // the read that follows the first listeners
    int changes = 0, notifications = 0;
    // The two counters separate the two reports: onChange is called after a refresh whatever it
    // found, while the signal is kept for a list that differs.
    monitor.onChange = [&] { ++changes; };
    QObject::connect(&monitor, &AudioProcessMonitor::processesChanged, [&] { ++notifications; });
    const PropertyAddress running{kProcessIsRunning, kScopeGlobal, kMainElement};
    EXPECT_EQ(server.listenerCount(101, running), 1u);

    // Nothing has changed in the server, so this read gives the same list: onChange goes up by one
    // and the signal stays quiet.
    monitor.scheduleRead();
    platform.runPending();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(notifications, 0);

    // The last two arguments are playing and recording, so the process starts to use the input
    // without making a sound. That alone makes the list differ.
    server.setProcessRunning(101, false, true);
    platform.runPending();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(find(monitor, 101)->isUsingInput);

    // A process that goes takes its listener with it.
    server.removeProcess(101);
    platform.runPending();
    EXPECT_FALSE(find(monitor, 101));
    // A listener left on an object that is gone would pile up as processes come and go.
    EXPECT_EQ(server.listenerCount(101, running), 0u);
    EXPECT_EQ(changes, 3);
}

TEST_F(AudioProcessMonitorTest, UnreadableProcessesAreLeftOutOrReadWithDefaults) {
    ASSERT_TRUE(platform.loadScene(sceneWith(R"(
      {"objectId": 101, "pid": 501, "bundleID": "org.example.a", "playing": true, "recording": true},
      {"objectId": 102, "pid": 502, "bundleID": "org.example.b"})")));
    using Fault = SimulatedAudioServer::Fault;
    // Makes reading one property of one object fail for good, so a later refresh meets the fault
    // again and cannot recover by chance.
    auto failing = [](AudioObjectID object, std::uint32_t selector) {
        Fault f;
        f.call = Call::get;
        f.object = object;
        f.selector = selector;
        f.count = Fault::always;
        return f;
    };
    // Without a pid there is nothing to identify the process by, so 102 drops out of the list
    // altogether.
    server.addFault(failing(102, kProcessPID));
    // An unreadable playing state counts as false. The scene has 101 playing and recording, so the
    // expected entry loses the first flag and keeps the second.
    server.addFault(failing(101, kProcessIsRunningOutput));
    AudioProcessMonitor monitor{platform.workspace};
    EXPECT_THAT(monitor.processes(),
                ElementsAre(process(101, 501, 501, "org.example.a", "org.example.a", false, true)));
    // The process object left out still has its listener, so its recovery is seen.
    EXPECT_EQ(server.listenerCount(102, {kProcessIsRunning, kScopeGlobal, kMainElement}), 1u);

    // A list that cannot be read empties everything.
    server.addFault({.call = Call::dataSize, .selector = kProcessObjectList, .count = Fault::always});
    monitor.scheduleRead();
    platform.runPending();
    // An unreadable list must not leave the old entries standing, as they could name processes
    // that have ended.
    EXPECT_THAT(monitor.processes(), IsEmpty());
    // The listeners on the single processes go with their entries. The one on the list has to
    // stay, or the monitor would not hear of later changes to it.
    EXPECT_EQ(server.listenerCount(), 1u); // the process list's own
}

TEST(AudioProcess, PlaceholderNamesArePIDAndDigitsOnly) {
    struct Case {
        const char* name;
        bool placeholder;
    };
    // The form is exactly the one made up for a process without any name: PID in capitals, one
    // space, then at least one ASCII digit and nothing else. The Arabic digits are refused
    // although Unicode counts them as digits, and so are a sign, a second space or a space in
    // front.
    for (const Case& c :
         {Case{"PID 0", true}, Case{"PID 4711", true}, Case{"PID ", false}, Case{"PID 12a", false},
          Case{"PID -1", false}, Case{"pid 12", false}, Case{" PID 12", false}, Case{"PID  12", false},
          Case{"PID ١٢", false}, Case{"Music", false}})
        EXPECT_EQ(isPlaceholderName(QString::fromUtf8(c.name)), c.placeholder) << c.name;
}

TEST(SystemAudioOwner, KnownHelpersNameAFeatureOrTheCallingApp) {
    const auto& known = SystemAudioOwner::known();
    // The size is pinned, so adding or removing a helper has to be matched here.
    EXPECT_EQ(known.size(), 19);
    // callservicesd has no fixed feature of its own: the table marks it as belonging to the
    // calling app, which is worked out from what is running.
    EXPECT_EQ(known.value("callservicesd"), SystemAudioOwner::callApp());
    EXPECT_EQ(known.value("com.apple.SpeechSynthesisServerXPC"), SystemAudioOwner::named("Spoken Content"));
    // A table entry may name a feature or stand for the calling app. The kind for a particular app
    // must not occur, since that depends on the running processes and cannot be written down in
    // advance.
    for (const auto& owner : known)
        EXPECT_NE(owner.kind, SystemAudioOwner::Kind::app);
}

} // namespace
} // namespace mufflin
