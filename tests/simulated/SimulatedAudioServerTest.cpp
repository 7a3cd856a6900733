/*
 * Drives a simulated audio server through the same property calls a client would make (read,
 * write, query, listen) and through direct controls that stand in for the user or the system, then
 * checks statuses, values and notifications. A new fixture loads one small scene before each test,
 * so the literal object ids in the tests (40, 50, 60, 100, 101) come from that scene. Changes take
 * effect at once, but listeners hear of them only when the platform's pending work is run. Tests
 * therefore register listeners, make changes, run pending work and then look at what arrived.
 */
#include "support/TestPlatform.hpp"

#include <QJsonDocument>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace mufflin {
namespace {

using namespace platform::hal;
using Server = SimulatedAudioServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The position in a "volume" array is the element number: device 40 has the main element 0 and
// channels 1 and 2, with 2 read-only to property writes. A plain number, as on device 50, gives
// element 0 alone. Device 60 has no output streams, so it cannot become the default output.
// Changing ids, counts or starting values here breaks expectations throughout the tests.
constexpr const char* kScene = R"({
  "processes": [
    {"objectId": 100, "pid": 501, "name": "Music Player", "bundleID": "org.example.musicplayer",
     "activation": "regular", "playing": true},
    {"objectId": 101, "pid": 612, "name": "Web Browser", "bundleID": "org.example.webbrowser"}
  ],
  "devices": [
    {"objectId": 40, "uid": "speakers", "name": "Speakers", "transport": "bltn", "outputStreams": 1,
     "sampleRate": 44100, "volume": [0.5, 0.5, {"value": 0.5, "settable": false}], "mute": false,
     "dataSources": [{"id": "ispk", "name": "Internal Speakers"}, {"id": "hdpn", "name": "Headphones"}]},
    {"objectId": 50, "uid": "earbuds", "name": "Wireless Earbuds", "transport": "blue",
     "outputStreams": 1, "inputStreams": 1, "volume": 0.6, "mute": true, "remutesAfterUnmute": true},
    {"objectId": 60, "uid": "mic", "name": "Microphone", "inputStreams": 1}
  ],
  "defaultOutput": "speakers"
})";

constexpr PropertyAddress global(std::uint32_t selector) {
    return {selector, kScopeGlobal, kMainElement};
}
// Element 0 is the main control; the volume tests pass 1 or 2 to address a single channel.
constexpr PropertyAddress output(std::uint32_t selector, std::uint32_t element = kMainElement) {
    return {selector, kScopeOutput, element};
}

class SimulatedAudioServerTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works on a half-loaded
    // world.
    void SetUp() override { ASSERT_TRUE(platform.loadScene(kScene)); }

    // The buffer size offered is the size of T, so T must have the property's exact type: double
    // for a sample rate, float for a volume. The size the server reports back is dropped; use
    // array() where it matters.
    template <class T> OSStatus get(AudioObjectID object, const PropertyAddress& address, T& value) {
        std::uint32_t size = sizeof value;
        return server.getPropertyData(object, address, &size, &value);
    }
    // The size sent follows from the argument's type, so literals matter: 0.5f sends 4 bytes,
    // while 0.5 would send 8.
    template <class T> OSStatus set(AudioObjectID object, const PropertyAddress& address, T value) {
        return server.setPropertyData(object, address, sizeof value, &value);
    }
    std::uint32_t u32(AudioObjectID object, const PropertyAddress& address) {
        // A start value no test expects, so a read that writes nothing cannot pass for a real 0 or
        // 1.
        std::uint32_t value = 0xDEAD;
        EXPECT_EQ(get(object, address, value), kNoError) << fourCCText(address.selector);
        return value;
    }
    // Offers room for 16 values (64 bytes) and trims to the size the server writes back: three
    // devices return 12 bytes, so three values. A scene with more than 16 entries in a list would
    // need a larger buffer.
    std::vector<std::uint32_t> array(AudioObjectID object, const PropertyAddress& address) {
        std::vector<std::uint32_t> values(16);
        std::uint32_t size = std::uint32_t(values.size() * 4);
        EXPECT_EQ(server.getPropertyData(object, address, &size, values.data()), kNoError);
        values.resize(size / 4);
        return values;
    }
    QString string(AudioObjectID object, const PropertyAddress& address) {
        StringRef value = nullptr;
        EXPECT_EQ(get(object, address, value), kNoError);
        // The text is copied out before the reference is released. The reader owns each string
        // reference it receives and has to release it, which the live string count checks later.
        QString text = stringValue(value);
        releaseString(value);
        return text;
    }
    // Unpacks the code from the highest byte down, so 0x626C746E prints as "bltn" in failure
    // messages.
    static std::string fourCCText(std::uint32_t code) {
        return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    }

    // Records what a listener block receives and on which thread.
    struct Listener {
        std::vector<PropertyAddress> received;
        bool offMainThread = false;
        // The block captures this, so a Listener must stay at one address for as long as the
        // server may call it.
        ListenerBlock block = std::make_shared<const ListenerFunction>(
            [this](std::uint32_t count, const PropertyAddress* addresses) {
                // Sticky: one delivery off the main thread leaves the flag set, whatever follows.
                offMainThread |= !platform::Scheduler::isMainThread();
                // One call may carry several addresses. They are appended one by one, so
                // received.size() counts addresses, not calls.
                received.insert(received.end(), addresses, addresses + count);
            });
    };
    // The returned reference stays valid when later calls grow the vector, because the vector
    // holds pointers and the Listener objects themselves never move.
    Listener& listen(AudioObjectID object, const PropertyAddress& address) {
        auto& listener = listeners.emplace_back(std::make_unique<Listener>());
        EXPECT_EQ(server.addPropertyListener(object, address, listener->block), kNoError);
        return *listener;
    }

    test::TestPlatform platform;
    // Bound to a member of platform, so it has to be declared after it: members are initialised in
    // declaration order.
    Server& server = platform.server;
    std::vector<std::unique_ptr<Listener>> listeners;
};

TEST_F(SimulatedAudioServerTest, AnswersTheSceneThroughItsProperties) {
    EXPECT_THAT(array(kSystemObject, global(kProcessObjectList)), ElementsAre(100, 101));
    EXPECT_THAT(array(kSystemObject, global(kDeviceList)), ElementsAre(40, 50, 60));
    EXPECT_EQ(u32(kSystemObject, global(kDefaultOutputDevice)), 40u);

    std::int32_t pid = 0;
    EXPECT_EQ(get(100, global(kProcessPID), pid), kNoError);
    EXPECT_EQ(pid, 501);
    EXPECT_EQ(string(100, global(kProcessBundleID)), "org.example.musicplayer");
    EXPECT_EQ(u32(100, global(kProcessIsRunningOutput)), 1u);
    // The scene marks process 100 as playing and says nothing of recording, so input reads as 0.
    EXPECT_EQ(u32(100, global(kProcessIsRunningInput)), 0u);

    EXPECT_EQ(string(50, global(kDeviceUID)), "earbuds");
    EXPECT_EQ(string(50, global(kObjectName)), "Wireless Earbuds");
    EXPECT_EQ(u32(50, global(kTransportType)), fourCC("blue"));
    EXPECT_EQ(array(50, output(kStreams)).size(), 1u);
    EXPECT_EQ(array(50, {kStreams, kScopeInput, 0}).size(), 1u);
    // No streams in a scope is a successful read of zero bytes, not an error; array() itself
    // checks the status.
    EXPECT_THAT(array(60, output(kStreams)), IsEmpty());
    EXPECT_EQ(u32(40, output(kCanBeDefaultDevice)), 1u);
    EXPECT_EQ(u32(50, output(kMute)), 1u);
    double rate = 0;
    EXPECT_EQ(get(40, global(kNominalSampleRate), rate), kNoError);
    EXPECT_EQ(rate, 44100);
    float volume = 0;
    EXPECT_EQ(get(40, output(kVolumeScalar, 2), volume), kNoError);
    EXPECT_EQ(volume, 0.5f);

    // A data source and its name, through the value translation.
    EXPECT_EQ(u32(40, output(kDataSource)), fourCC("ispk"));
    std::uint32_t source = fourCC("hdpn");
    StringRef name = nullptr;
    // The structure carries pointers both ways: the server reads the id through the first and
    // writes the name through the second. The result lands in name, which then has to be released
    // like any other string.
    ValueTranslation translation{&source, sizeof source, &name, sizeof name};
    EXPECT_EQ(get(40, output(kDataSourceNameForID), translation), kNoError);
    EXPECT_EQ(stringValue(name), "Headphones");
    releaseString(name);
    // Zero here covers the strings read through string() above as well as the translated name.
    EXPECT_EQ(server.liveStringCount(), 0);

    // What is not there.
    std::uint32_t value = 0;
    // An unknown object and an unknown property give different statuses. The next line asks an
    // existing device for its UID in the output scope, and since the UID answers in the global
    // scope, the property counts as unknown.
    EXPECT_EQ(get(999, global(kDeviceUID), value), kBadObject);
    EXPECT_EQ(get(50, output(kDeviceUID), value), kUnknownProperty);
    EXPECT_FALSE(server.hasProperty(50, output(kVolumeScalar, 1)));
    EXPECT_FALSE(server.hasProperty(50, output(kDataSource)));
    EXPECT_TRUE(server.hasProperty(40, output(kVolumeScalar, 2)));
    // Starts as true so that the check below proves the call wrote false.
    bool settable = true;
    EXPECT_EQ(server.isPropertySettable(40, output(kVolumeScalar, 2), &settable), kNoError);
    EXPECT_FALSE(settable);
    // The microphone has no mute control, so the query fails instead of answering "not settable".
    EXPECT_EQ(server.isPropertySettable(60, output(kMute), &settable), kUnknownProperty);
}

TEST_F(SimulatedAudioServerTest, ListenersAreDeliveredLaterOnTheMainThreadOncePerChange) {
    auto& processes = listen(kSystemObject, global(kProcessObjectList));
    auto& devices = listen(kSystemObject, global(kDeviceList));

    // No object id is given, so the server picks one and returns it; the test must use that value
    // rather than assume a number.
    const AudioObjectID id = server.addProcess({.pid = 700, .name = "Space Game"});
    server.removeProcess(101);
    EXPECT_THAT(processes.received, IsEmpty()) << "never inside the call that made the change";

    platform.runPending();
    // Two changes made before any delivery still arrive as two notifications; they are not merged.
    // By the time the first arrives the list already holds both changes, so a listener must read
    // the current state and not infer it from the count.
    EXPECT_THAT(processes.received, ElementsAre(global(kProcessObjectList), global(kProcessObjectList)));
    EXPECT_FALSE(processes.offMainThread);
    EXPECT_THAT(devices.received, IsEmpty());
    EXPECT_THAT(array(kSystemObject, global(kProcessObjectList)), ElementsAre(100, id));
}

TEST_F(SimulatedAudioServerTest, NothingIsDeliveredAfterRemoval) {
    auto& listener = listen(kSystemObject, global(kProcessObjectList));
    // This change is queued while the listener is still registered. Removing the listener must
    // also drop that pending delivery, not just later ones.
    server.addProcess({.pid = 700});
    EXPECT_EQ(server.removePropertyListener(kSystemObject, global(kProcessObjectList), listener.block),
              kNoError);
    EXPECT_EQ(server.listenerCount(), 0u);

    platform.runPending();
    EXPECT_THAT(listener.received, IsEmpty());
    // The registration is already gone, so a second removal with the same block is an error rather
    // than a silent success.
    EXPECT_EQ(server.removePropertyListener(kSystemObject, global(kProcessObjectList), listener.block),
              kIllegalOperation);
}

TEST_F(SimulatedAudioServerTest, VolumeNotifiesOnlyTheElementThatChanged) {
    auto& main = listen(40, output(kVolumeScalar, 0));
    auto& left = listen(40, output(kVolumeScalar, 1));
    auto& right = listen(40, output(kVolumeScalar, 2));

    EXPECT_TRUE(server.setDeviceVolume(40, 1, 0.25f));            // the user, on one channel
    // Setting the value it already has succeeds but sends nothing. Channel 2 is read-only to
    // property writes, yet this direct control accepts it.
    EXPECT_TRUE(server.setDeviceVolume(40, 2, 0.5f));             // unchanged
    EXPECT_EQ(set(40, output(kVolumeScalar, 0), 0.5f), kNoError); // unchanged, from the program
    platform.runPending();
    EXPECT_THAT(main.received, IsEmpty());
    EXPECT_THAT(left.received, ElementsAre(output(kVolumeScalar, 1)));
    EXPECT_THAT(right.received, IsEmpty());

    // 1.5 is stored as 1.0. That differs from the previous 0.5, so it counts as one change and
    // gives the single notification on the main element.
    EXPECT_EQ(set(40, output(kVolumeScalar, 0), 1.5f), kNoError); // clamped
    // Each refusal has its own status: an element that exists but is read-only, an element that
    // does not exist, and a value of 2 bytes where a float needs 4. None of them changes a volume
    // or notifies.
    EXPECT_EQ(set(40, output(kVolumeScalar, 2), 0.1f), kIllegalOperation);
    EXPECT_EQ(set(50, output(kVolumeScalar, 1), 0.1f), kUnknownProperty);
    EXPECT_EQ(set(40, output(kVolumeScalar, 0), std::uint16_t(1)), kBadPropertySize);
    platform.runPending();
    EXPECT_EQ(main.received.size(), 1u);
    EXPECT_EQ(server.device(40)->volume[0].value, 1.0f);
    EXPECT_EQ(server.device(40)->volume[2].value, 0.5f);
    EXPECT_THAT(right.received, IsEmpty());
}

TEST_F(SimulatedAudioServerTest, DefaultOutputFollowsWritesAndDeviceChanges) {
    auto& defaultOutput = listen(kSystemObject, global(kDefaultOutputDevice));

    EXPECT_EQ(set(kSystemObject, global(kDefaultOutputDevice), AudioObjectID(50)), kNoError);
    // Device 60 exists but has no outputs, while 999 is no device at all, hence the two statuses.
    // Neither write moves the default, so only the first write is notified.
    EXPECT_EQ(set(kSystemObject, global(kDefaultOutputDevice), AudioObjectID(60)), kIllegalOperation);
    EXPECT_EQ(set(kSystemObject, global(kDefaultOutputDevice), AudioObjectID(999)), kBadDevice);
    platform.runPending();
    EXPECT_EQ(defaultOutput.received.size(), 1u);
    EXPECT_EQ(server.defaultOutput(), 50u);

    // The default output goes away: the next eligible device takes over.
    server.removeDevice(50);
    platform.runPending();
    // The count is cumulative: one for the write to 50, one for the fallback. Of the remaining
    // devices 40 and 60, only 40 has output streams.
    EXPECT_EQ(defaultOutput.received.size(), 2u);
    EXPECT_EQ(u32(kSystemObject, global(kDefaultOutputDevice)), 40u);
}

TEST_F(SimulatedAudioServerTest, RunningAnyIoNotifiesButOutputAndInputFlagsChangeSilently) {
    auto& running = listen(100, global(kProcessIsRunning));

    // The combined running state is true if either direction runs. Going from output only to both
    // leaves it true, so nothing is sent, though the input flag itself reads 1 afterwards.
    // Stopping both turns it false and notifies once.
    server.setProcessRunning(100, true, true); // was playing; now recording too
    platform.runPending();
    EXPECT_THAT(running.received, IsEmpty());
    EXPECT_EQ(u32(100, global(kProcessIsRunningInput)), 1u);

    server.setProcessRunning(100, false, false);
    platform.runPending();
    EXPECT_EQ(running.received.size(), 1u);
}

TEST_F(SimulatedAudioServerTest, DataSourceAndMuteNotifyWhenTheyChange) {
    auto& source = listen(40, output(kDataSource));
    auto& mute = listen(40, output(kMute));

    EXPECT_TRUE(server.selectDataSource(40, fourCC("hdpn")));
    // A source the device does not list is refused, so the selection stays on "hdpn" and the
    // listener hears of one change only.
    EXPECT_EQ(set(40, output(kDataSource), fourCC("nope")), kIllegalOperation);
    EXPECT_EQ(set(40, output(kMute), std::uint32_t(1)), kNoError);
    EXPECT_TRUE(server.setDeviceMuted(40, true)); // unchanged
    platform.runPending();
    EXPECT_EQ(source.received.size(), 1u);
    EXPECT_EQ(mute.received.size(), 1u);
    EXPECT_EQ(u32(40, output(kDataSource)), fourCC("hdpn"));
}

TEST_F(SimulatedAudioServerTest, SomeDevicesMuteAgainRightAfterTheProgramUnmutesThem) {
    auto& mute = listen(50, output(kMute));

    EXPECT_EQ(set(50, output(kMute), std::uint32_t(0)), kNoError);
    // The unmute is visible straight away; muting again is queued work that happens in
    // runPending(). Reading the value before and after shows both states, and the listener gets
    // one notification for each.
    EXPECT_EQ(u32(50, output(kMute)), 0u);
    platform.runPending();
    EXPECT_EQ(u32(50, output(kMute)), 1u);
    EXPECT_EQ(mute.received.size(), 2u);

    // The user's own unmute stays.
    server.setDeviceMuted(50, false);
    platform.runPending();
    EXPECT_EQ(u32(50, output(kMute)), 0u);
}

TEST_F(SimulatedAudioServerTest, ObjectIdsCanComeBackWithAnotherPid) {
    // On failure addProcess returns kUnknownObject in place of an id. Once the old process is
    // removed the same id can be reused, so an object id alone does not identify a process over
    // time.
    EXPECT_EQ(server.addProcess({.objectId = 100, .pid = 777}), kUnknownObject) << "id in use";
    server.removeProcess(100);
    EXPECT_EQ(server.addProcess({.objectId = 100, .pid = 777}), 100u);
    std::int32_t pid = 0;
    EXPECT_EQ(get(100, global(kProcessPID), pid), kNoError);
    EXPECT_EQ(pid, 777);
}

// Every call can be made to fail: the next N matching calls, or always; the failure is
// what the call returns and what the log records, and the call has no effect.
TEST_F(SimulatedAudioServerTest, AnyCallFailsOnDemand) {
    const OSStatus injected = 1234;
    const PropertyAddress mute = output(kMute);
    auto block = std::make_shared<const ListenerFunction>([](std::uint32_t, const PropertyAddress*) {});
    server.addPropertyListener(40, mute, block); // for the removal row

    struct Row {
        Server::Call call;
        std::function<OSStatus()> run;
    };
    // One row per kind of call, each aimed at the mute control of device 40 so that a single fault
    // filter fits them all. hasProperty returns only a bool, so its row turns false into
    // kUnknownProperty and cannot show the injected status.
    const std::vector<Row> rows{
        {Server::Call::dataSize,
         [&] {
             std::uint32_t size;
             return server.getPropertyDataSize(40, mute, &size);
         }},
        {Server::Call::get,
         [&] {
             std::uint32_t value;
             return get(40, mute, value);
         }},
        {Server::Call::set, [&] { return set(40, mute, std::uint32_t(1)); }},
        {Server::Call::has, [&] { return server.hasProperty(40, mute) ? kNoError : kUnknownProperty; }},
        {Server::Call::isSettable,
         [&] {
             bool settable;
             return server.isPropertySettable(40, mute, &settable);
         }},
        {Server::Call::addListener, [&] { return server.addPropertyListener(40, mute, block); }},
        {Server::Call::removeListener, [&] { return server.removePropertyListener(40, mute, block); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.call));
        // Without this, calls from earlier steps could appear in the filtered log, which must hold
        // exactly the three calls below.
        server.clearCallLog();
        server.addFault({.call = row.call, .object = 40, .selector = kMute, .status = injected, .count = 2});
        // Only compared with kNoError because of the hasProperty row; the exact injected status is
        // checked in the log instead.
        EXPECT_NE(row.run(), kNoError);
        EXPECT_NE(row.run(), kNoError);
        EXPECT_EQ(row.run(), kNoError) << "only the next two calls fail";
        EXPECT_THAT(server.calls({.call = row.call}),
                    ElementsAre(Server::CallRecord{row.call, 40, mute, injected},
                                Server::CallRecord{row.call, 40, mute, injected},
                                Server::CallRecord{row.call, 40, mute, kNoError}));
    }
    EXPECT_TRUE(server.device(40)->mute.muted) << "the set went through only once the fault was spent";

    // Always, for any call on one object, until removed; other objects are unaffected.
    const auto id = server.addFault({.object = 50, .status = kBadObject, .count = Server::Fault::always});
    std::uint32_t value;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get(50, global(kTransportType), value), kBadObject);
    EXPECT_EQ(get(40, global(kTransportType), value), kNoError);
    server.removeFault(id);
    EXPECT_EQ(get(50, global(kTransportType), value), kNoError);
}

TEST_F(SimulatedAudioServerTest, NoStringAndShortReadOnlyConcernTheirKindOfRead) {
    // Both faults are armed together and each waits for a read it applies to. The plain integer
    // read uses up neither, the list read spends shortRead and the string read spends noString. No
    // count is given, and each acts once: the second list read returns all three ids and the
    // second UID read returns the text.
    server.addFault({.call = Server::Call::get, .kind = Server::Fault::Kind::noString});
    server.addFault({.call = Server::Call::get, .kind = Server::Fault::Kind::shortRead});

    EXPECT_EQ(u32(40, global(kTransportType)), fourCC("bltn"));
    EXPECT_THAT(array(kSystemObject, global(kDeviceList)), ElementsAre(40, 50)) << "one value short";
    EXPECT_THAT(array(kSystemObject, global(kDeviceList)), ElementsAre(40, 50, 60));

    auto uid = reinterpret_cast<StringRef>(std::uintptr_t(1)); // shows the null was written
    // The read reports success and still hands back null, so a client cannot rely on the status
    // alone before using a string.
    EXPECT_EQ(get(40, global(kDeviceUID), uid), kNoError);
    EXPECT_EQ(uid, nullptr);
    EXPECT_EQ(string(40, global(kDeviceUID)), "speakers");
}

TEST_F(SimulatedAudioServerTest, ReadsFromABackgroundThreadAreSafe) {
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            std::uint32_t ids[64];
            std::uint32_t size = sizeof ids;
            // Statuses are ignored on purpose: the main thread may remove a process between the
            // list read and the pid read, so an id from the list can already be gone.
            server.getPropertyData(kSystemObject, global(kProcessObjectList), &size, ids);
            for (std::uint32_t i = 0; i < size / 4; ++i) {
                std::int32_t pid;
                std::uint32_t pidSize = sizeof pid;
                server.getPropertyData(ids[i], global(kProcessPID), &pidSize, &pid);
            }
        }
    });
    // Registered while the reader is running, so adding a listener overlaps with reads too.
    listen(kSystemObject, global(kProcessObjectList));
    for (int i = 0; i < 200; ++i) {
        const AudioObjectID id = server.addProcess({.pid = 1000 + i});
        server.setProcessRunning(id, true, false);
        server.removeProcess(id);
    }
    done = true;
    // The reader uses the server and the local flag, so it has to end before the test returns and
    // they are destroyed.
    reader.join();
    platform.runPending();
    // Each round changes the process list twice, by adding and by removing, so 200 rounds give
    // 400. The running state in between is a different property and adds nothing here.
    EXPECT_EQ(listeners.back()->received.size(), 400u);
}

TEST_F(SimulatedAudioServerTest, LoadingASceneReplacesTheWorldAndNotifiesWhatChanged) {
    auto& processes = listen(kSystemObject, global(kProcessObjectList));
    auto& devices = listen(kSystemObject, global(kDeviceList));
    auto& defaultOutput = listen(kSystemObject, global(kDefaultOutputDevice));

    // Listeners survive the load. Both old processes vanish but the process list is notified once,
    // since a load counts as one change per property. The scene names no default output, and its
    // only output device becomes the default.
    ASSERT_TRUE(platform.loadScene(R"({"devices": [{"uid": "usb", "outputStreams": 2}]})"));
    platform.runPending();
    EXPECT_THAT(server.processes(), IsEmpty());
    EXPECT_EQ(processes.received.size(), 1u);
    EXPECT_EQ(devices.received.size(), 1u);
    EXPECT_EQ(defaultOutput.received.size(), 1u);
    EXPECT_EQ(server.defaultOutput(), server.deviceWithUID("usb"));
    EXPECT_EQ(array(server.defaultOutput(), output(kStreams)).size(), 2u);
}

TEST_F(SimulatedAudioServerTest, MalformedScenesAreRefusedWholeNamingTheEntry) {
    // Each pair is a scene and the start of the error it must give, as a path with indexes from
    // zero. A duplicate is reported at its second use. Processes and devices share one space of
    // object ids, so a device may not reuse the id of a process.
    const std::vector<std::pair<const char*, const char*>> cases{
        {R"({"processes": [{"name": "no pid"}]})", "processes[0].pid"},
        {R"({"devices": [{"uid": "a"}, {"uid": "a"}]})", "devices[1].uid"},
        {R"({"devices": [{"uid": "a", "volume": [null, "loud"]}]})", "devices[0].volume[1]"},
        {R"({"devices": [{"uid": "a", "transport": "bluetooth"}]})", "devices[0].transport"},
        {R"({"devices": [{"uid": "a", "dataSources": [{"id": 1}], "dataSource": 2}]})",
         "devices[0].dataSource"},
        {R"({"processes": [{"objectId": 7, "pid": 1}], "devices": [{"objectId": 7, "uid": "a"}]})",
         "devices[0].objectId"},
        {R"({"devices": [{"uid": "mic", "inputStreams": 1}], "defaultOutput": "mic"})", "defaultOutput"},
        // Values no device has.
        {R"({"devices": [{"uid": "a", "sampleRate": 0}]})", "devices[0].sampleRate: expected a sample rate"},
        {R"({"devices": [{"uid": "a", "sampleRate": -44100}]})", "devices[0].sampleRate: expected"},
        {R"({"devices": [{"uid": "a", "sampleRate": 1e12}]})", "devices[0].sampleRate: expected"},
        {R"({"devices": [{"uid": "a", "volume": 7.5}]})", "devices[0].volume: expected a volume from 0 to 1"},
        {R"({"devices": [{"uid": "a", "volume": [null, -3]}]})", "devices[0].volume[1]: expected a volume"},
        {R"({"devices": [{"uid": "a", "volume": {"value": 1.5}}]})", "devices[0].volume.value: expected"},
    };
    for (const auto& [json, where] : cases) {
        QString error;
        EXPECT_FALSE(server.loadScene(QJsonDocument::fromJson(json).object(), &error)) << json;
        EXPECT_TRUE(error.startsWith(where)) << error.toStdString();
    }
    // These are still the three devices from the fixture's scene, after every refused load in the
    // loop.
    EXPECT_EQ(server.devices().size(), 3u) << "a refused scene changes nothing";
}

TEST_F(SimulatedAudioServerTest, TheDemoSceneLoads) {
    QString error;
    const auto demo = platform::SimulatedWorld::readScene(platform::SimulatedWorld::demoScenePath(), &error);
    // The && skips loading when reading failed, so error still holds the reason from the step that
    // went wrong.
    ASSERT_TRUE(demo && server.loadScene(*demo, &error)) << error.toStdString();
    EXPECT_NE(server.selfPID(), 0);
    // Relies on the content of the demo scene file: changing its default output, or dropping its
    // Bluetooth or HDMI devices, fails this test.
    EXPECT_EQ(server.device(server.defaultOutput())->uid, "BuiltInSpeakerDevice");
    std::set<std::uint32_t> transports;
    for (const auto& device : server.devices())
        transports.insert(device.transport);
    EXPECT_TRUE(transports.contains(kTransportBluetooth));
    EXPECT_TRUE(transports.contains(kTransportHDMI));
}

} // namespace
} // namespace mufflin
