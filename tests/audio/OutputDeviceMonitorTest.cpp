// The device list and the default output.
#include "audio/OutputDeviceMonitor.hpp"

#include "AudioTestSupport.hpp"
#include "support/TestPlatform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mufflin {
namespace {

using namespace platform::hal;
using Fault = SimulatedAudioServer::Fault;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The parameter takes an array of exactly five chars, four letters and the closing null, so a code
// of another length does not compile.
constexpr auto code = [](const char (&c)[5]) { return fourCC(c); };

// Objects 40 and 50 are the two outputs the monitor should list. 60 has no output stream, 70
// cannot be the default, 80 is private to this process (900 is marked "self") and 90 is private to
// process 1234. A volume array is indexed by element with the main element first, so the speakers
// have no main volume, just two channels.
constexpr const char* kMonitorScene = R"({
  "processes": [{"pid": 900, "name": "Mufflin", "self": true}],
  "devices": [
    {"objectId": 40, "uid": "speakers", "name": "Built-in Speakers", "transport": "bltn", "outputStreams": 1,
     "volume": [null, 0.4, 0.6], "mute": false,
     "dataSources": [{"id": 1, "name": "Internal Speakers"}, {"id": 2, "name": "Headphones"}]},
    {"objectId": 50, "uid": "earbuds", "name": "Earbuds", "transport": "blue", "outputStreams": 1,
     "inputStreams": 1, "volume": 0.8, "mute": false},
    {"objectId": 60, "uid": "mic", "name": "Microphone", "transport": "bltn", "inputStreams": 1},
    {"objectId": 70, "uid": "monitor", "name": "Monitor", "transport": "hdmi", "outputStreams": 1,
     "canBeDefault": false},
    {"objectId": 80, "uid": "app.mufflin.aggregate.1", "name": "Mufflin", "transport": "grup",
     "outputStreams": 1, "privateTo": 900},
    {"objectId": 90, "uid": "org.example.aggregate", "name": "Another app's", "transport": "grup",
     "outputStreams": 1, "privateTo": 1234}
  ],
  "defaultOutput": "speakers"
})";

// Data source 1 is the first of the speakers' two and the one they start on. Tests compare whole
// devices with these constants, so a change to a UID, name or transport in the scene has to be
// made here too.
const OutputDevice kSpeakers{40, "speakers", "Built-in Speakers", code("bltn"),
                             OutputDevice::DataSource{1, "Internal Speakers"}};
const OutputDevice kEarbuds{50, "earbuds", "Earbuds", code("blue"), std::nullopt};

class OutputDeviceMonitorTest : public ::testing::Test {
protected:
    // Runs before the test body, so a monitor built there already finds this scene when its
    // constructor reads the server.
    void SetUp() override { ASSERT_TRUE(platform.loadScene(kMonitorScene)); }

    // Asks the server directly, past the monitor's filtering, to show what the monitor has to
    // choose from.
    std::vector<std::uint32_t> serverDeviceList() {
        std::vector<std::uint32_t> ids(16);
        // The size goes in as the buffer's capacity in bytes (16 ids of 4 bytes, 64) and comes
        // back as the bytes written. Five devices give 20, so the resize below leaves five ids.
        std::uint32_t size = std::uint32_t(ids.size() * 4);
        EXPECT_EQ(server.getPropertyData(kSystemObject, {kDeviceList, kScopeGlobal, kMainElement}, &size,
                                         ids.data()),
                  kNoError);
        ids.resize(size / 4);
        return ids;
    }

    test::TestPlatform platform;
    // Refers into the platform, which therefore has to be declared first: members are initialised
    // in the order of their declaration.
    SimulatedAudioServer& server = platform.server;
};

TEST_F(OutputDeviceMonitorTest, ListsTheOutputsThatCanBeTheDefaultInServerOrder) {
    // Construction alone fills the list and the default; the checks need no refresh and no pending
    // work.
    OutputDeviceMonitor monitor{platform.defaults};
    // No input-only device, no output that cannot be the default, no private aggregate.
    EXPECT_THAT(monitor.devices(), ElementsAre(kSpeakers, kEarbuds));
    EXPECT_EQ(monitor.devices()[0].dataSource->name, "Internal Speakers");
    EXPECT_EQ(monitor.defaultDeviceID(), 40u);
}

// Every tap's private aggregate device changes the device list: a burst of changes (a start
// with many taps) is read once, not once per change, and a later refresh passes over the
// aggregates it has met, so the work stays linear in the taps.
TEST_F(OutputDeviceMonitorTest, ABurstOfDeviceListChangesIsReadOnce) {
    OutputDeviceMonitor monitor{platform.defaults};
    int outputChanges = 0;
    monitor.onOutputChange = [&] { ++outputChanges; };
    // The constructor has read the device list once already; left in the log, that read would be
    // counted with the burst's.
    server.clearCallLog();
    std::vector<AudioObjectID> aggregates;
    for (int i = 0; i < 20; ++i) {
        SimulatedAudioServer::Device aggregate;
        aggregate.uid = QStringLiteral("app.mufflin.aggregate.%1").arg(i);
        aggregate.outputStreams = 1;
        // 900 is the scene's own process, so the server does show these aggregates to the monitor,
        // which has to pass over them itself.
        aggregate.privateTo = 900;
        aggregates.push_back(server.addDevice(aggregate));
    }
    // The changes reach the monitor here, when all twenty devices exist, so one read of the list
    // covers them.
    platform.runPending();
    EXPECT_EQ(
        server.callCount(
            {.call = SimulatedAudioServer::Call::get, .object = kSystemObject, .selector = kDeviceList}),
        1u);
    // The owner hears of the read even though none of the new devices is listed.
    EXPECT_EQ(outputChanges, 1);

    // A change after that read is read again, without the aggregates.
    server.clearCallLog();
    SimulatedAudioServer::Device tv;
    tv.uid = "tv";
    tv.outputStreams = 1;
    server.addDevice(tv);
    platform.runPending();
    // Speakers, earbuds and the TV.
    EXPECT_EQ(monitor.devices().size(), 3);
    EXPECT_EQ(outputChanges, 2);
    // With just the object given, a call of any kind on the aggregate counts. Zero means the
    // monitor recognises them by id, without reading even their UIDs a second time.
    for (AudioObjectID aggregate : aggregates)
        EXPECT_EQ(server.callCount({.object = aggregate}), 0u) << aggregate;
}

// The server shows a process its own private aggregates: a tap start that fails after its
// aggregate exists must not change the device list (that re-applies every app and fails
// again, in a loop) nor make the aggregate a remembered output.
TEST_F(OutputDeviceMonitorTest, OwnPrivateAggregatesAreNeverListed) {
    ASSERT_THAT(serverDeviceList(), ElementsAre(40, 50, 60, 70, 80)); // ours, not another app's
    OutputDeviceMonitor monitor{platform.defaults};
    int listChanges = 0, outputChanges = 0;
    QObject::connect(&monitor, &OutputDeviceMonitor::devicesChanged, [&] { ++listChanges; });
    monitor.onOutputChange = [&] { ++outputChanges; };

    // It has an output stream and a main volume of 1.0, so the lack of either is not what keeps it
    // off the list.
    SimulatedAudioServer::Device aggregate;
    aggregate.uid = "app.mufflin.aggregate.2";
    aggregate.name = "Mufflin";
    aggregate.transport = kTransportAggregate;
    aggregate.outputStreams = 1;
    aggregate.volume[0] = {true, true, 1.0f};
    aggregate.privateTo = 900;
    ASSERT_NE(server.addDevice(aggregate), kUnknownObject);
    platform.runPending();

    // The two counters tell a read from a change: the owner is told that the server's list was
    // read again, while devicesChanged stays quiet because the filtered list is the same.
    EXPECT_EQ(outputChanges, 1);
    EXPECT_EQ(listChanges, 0);
    EXPECT_THAT(monitor.devices(), ElementsAre(kSpeakers, kEarbuds));
    // A remembered volume is filed under the device's key, which begins with its UID, so this
    // prefix would give an aggregate away.
    for (const QString& key : monitor.rememberedVolumes().keys())
        EXPECT_FALSE(key.startsWith("app.mufflin.")) << key.toStdString();
}

// Each row breaks one property read and builds a new monitor. Without its streams, the 'dflt'
// answer, UID or name a device is left out; without its transport or data source it stays, with
// that field at its default. The other device is not affected, except when the list itself cannot
// be read.
TEST_F(OutputDeviceMonitorTest, DevicesThatCannotBeReadAreSkippedOrReadWithDefaults) {
    OutputDevice otherTransport = kEarbuds;
    otherTransport.transport = 0;
    OutputDevice noSource = kSpeakers;
    noSource.dataSource.reset();
    struct Case {
        const char* label;
        Fault fault;
        std::vector<OutputDevice> expected;
    };
    using Call = SimulatedAudioServer::Call;
    // Builds a fault for one kind of call on one property of one object, so the rest of the scene
    // still answers normally.
    const auto failing = [](Call call, AudioObjectID object, std::uint32_t selector,
                            Fault::Kind kind = Fault::Kind::fail) {
        Fault f;
        f.call = call;
        f.object = object;
        f.selector = selector;
        f.kind = kind;
        // The fault must outlast the first call, or a second read of the same property would
        // succeed and hide the failure.
        f.count = Fault::always;
        return f;
    };
    for (const Case& c : {
             Case{"streams unreadable", failing(Call::dataSize, 50, kStreams), {kSpeakers}},
             Case{"'dflt' unreadable", failing(Call::get, 50, kCanBeDefaultDevice), {kSpeakers}},
             Case{"UID unreadable", failing(Call::get, 50, kDeviceUID), {kSpeakers}},
             Case{"UID without a string",
                  failing(Call::get, 50, kDeviceUID, Fault::Kind::noString),
                  {kSpeakers}},
             Case{"name unreadable", failing(Call::get, 50, kObjectName), {kSpeakers}},
             Case{
                 "transport unreadable", failing(Call::get, 50, kTransportType), {kSpeakers, otherTransport}},
             Case{"data source unreadable", failing(Call::get, 40, kDataSource), {noSource, kEarbuds}},
             Case{"data source name unreadable",
                  failing(Call::get, 40, kDataSourceNameForID),
                  {noSource, kEarbuds}},
             Case{"device list unreadable", failing(Call::dataSize, kSystemObject, kDeviceList), {}},
         }) {
        SCOPED_TRACE(c.label);
        // Faults stay on the server between rows, so the last one has to go before the next is
        // added.
        server.clearFaults();
        server.addFault(c.fault);
        OutputDeviceMonitor monitor{platform.defaults};
        EXPECT_THAT(monitor.devices(), ::testing::ElementsAreArray(c.expected));
    }
    // A device whose transport cannot be read shows as "Other" with the speaker symbol.
    EXPECT_EQ(otherTransport.transportName(), "Other");
    EXPECT_EQ(otherTransport.symbolName(), "hifispeaker");
    // The rows' monitors are gone by now, so a string still alive would be one that a broken-off
    // read never released.
    EXPECT_EQ(server.liveStringCount(), 0);
}

TEST_F(OutputDeviceMonitorTest, ADefaultOutputChangeMovesTheListenersThenTellsTheOwner) {
    // Replaces the fixture's scene. It names no default output, and the server then uses the
    // speakers, as the listener count below confirms.
    ASSERT_TRUE(platform.loadScene(R"({
      "devices": [
        {"objectId": 40, "uid": "speakers", "name": "Speakers", "outputStreams": 1, "volume": 0.4,
         "mute": true, "remutesAfterUnmute": true},
        {"objectId": 50, "uid": "earbuds", "name": "Earbuds", "outputStreams": 1, "volume": 0.8, "mute": true}
      ]
    })"));
    OutputDeviceMonitor monitor{platform.defaults};
    // The default output has five listeners, one more than a device that is merely watched through
    // watchLevels.
    EXPECT_EQ(test::deviceListenerCount(server, 40), 5u);
    // The system holds the speakers muted: the program's unmute is undone at once.
    monitor.setVolume(40, true, 0.5f);
    // The hold is not known at the unmute itself; the monitor looks at the mute again after this
    // delay.
    platform.advance(OutputDeviceMonitor::heldCheckDelay);
    ASSERT_TRUE(monitor.isMuteHeld());

    // All the callbacks write to one list, so the check below covers their order as well as their
    // number.
    std::vector<std::string> events;
    QObject::connect(&monitor, &OutputDeviceMonitor::defaultDeviceIDChanged,
                     [&] { events.push_back("id " + std::to_string(monitor.defaultDeviceID())); });
    QObject::connect(&monitor, &OutputDeviceMonitor::isMuteHeldChanged,
                     [&] { events.push_back(monitor.isMuteHeld() ? "held" : "held cleared"); });
    // Records the listener counts at the moment of the call, new output first. "5/0" proves that
    // the listeners had moved before the observers ran, so an observer never sees a half-finished
    // switch.
    monitor.volumeObservers.push_back([&] {
        events.push_back("level " + std::to_string(int(monitor.outputVolume() * 100)) + " listeners " +
                         std::to_string(test::deviceListenerCount(server, 50)) + "/" +
                         std::to_string(test::deviceListenerCount(server, 40)));
    });
    monitor.onDefaultDeviceChange = [&] { events.push_back("onDefaultDeviceChange"); };
    monitor.onOutputChange = [&] { events.push_back("onOutputChange"); };

    // The new default is muted too: only the change itself clears the hold.
    ASSERT_TRUE(server.setDefaultOutput(50));
    platform.runPending();
    // The id comes first, then the state that belongs to the new output, and the owner's two
    // callbacks last, when everything they might read is up to date.
    EXPECT_THAT(events, ElementsAre("id 50", "held cleared", "level 80 listeners 5/0",
                                    "onDefaultDeviceChange", "onOutputChange"));

    // The listeners follow the default output: the old one's changes are no longer read.
    events.clear();
    server.setDeviceVolume(40, 0, 0.1f);
    platform.runPending();
    EXPECT_THAT(events, IsEmpty());
    server.setDeviceVolume(50, 0, 0.3f);
    platform.runPending();
    // A volume change on the same output gives a level event alone, with neither of the owner's
    // callbacks.
    EXPECT_THAT(events, ElementsAre("level 30 listeners 5/0"));
}

TEST_F(OutputDeviceMonitorTest, ARefreshThatFindsNothingNewNotifiesNobodyButTheOwner) {
    OutputDeviceMonitor monitor{platform.defaults};
    int notifications = 0, outputChanges = 0, defaultChanges = 0;
    // The four signals have the same signature; the braced list needs that to deduce one type for
    // the loop variable.
    for (auto signal : {&OutputDeviceMonitor::devicesChanged, &OutputDeviceMonitor::defaultDeviceIDChanged,
                        &OutputDeviceMonitor::outputVolumeChanged, &OutputDeviceMonitor::isMuteHeldChanged})
        QObject::connect(&monitor, signal, [&] { ++notifications; });
    monitor.onOutputChange = [&] { ++outputChanges; };
    monitor.onDefaultDeviceChange = [&] { ++defaultChanges; };

    // A new input device changes the server's list but not the outputs.
    SimulatedAudioServer::Device mic;
    mic.uid = "usb-mic";
    mic.inputStreams = 1;
    ASSERT_NE(server.addDevice(mic), kUnknownObject);
    platform.runPending();
    // The owner is told of every finished refresh, as it cannot see from the signals that one took
    // place.
    EXPECT_EQ(outputChanges, 1);
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(defaultChanges, 0);
}

TEST_F(OutputDeviceMonitorTest, SwitchingTheDefaultOutputsDataSourceRefreshesTheList) {
    OutputDeviceMonitor monitor{platform.defaults};
    // Taken before the switch, to show below that the same device gets another key with another
    // source.
    const QString speakerKey = monitor.devices()[0].key();
    int listChanges = 0;
    QObject::connect(&monitor, &OutputDeviceMonitor::devicesChanged, [&] { ++listChanges; });

    ASSERT_TRUE(server.selectDataSource(40, 2));
    platform.runPending();
    EXPECT_EQ(listChanges, 1);
    // A copy, since the monitor's list changes with later refreshes.
    const OutputDevice jack = monitor.devices()[0];
    EXPECT_NE(jack, kSpeakers);
    EXPECT_EQ(jack.dataSource->name, "Headphones");
    // The key is the UID, "#" and the data source's id, so the built-in speakers and the headphone
    // jack of one device have separate remembered volumes.
    EXPECT_EQ(jack.key(), "speakers#2");
    EXPECT_NE(jack.key(), speakerKey);
    EXPECT_EQ(jack.symbolName(), "headphones");
}

TEST_F(OutputDeviceMonitorTest, ADataSourceChangeElsewhereIsSeenAtTheNextRefresh) {
    // Makes the earbuds the default before the monitor exists, so it never listens to the
    // speakers' data source.
    ASSERT_TRUE(server.setDefaultOutput(50));
    OutputDeviceMonitor monitor{platform.defaults};
    ASSERT_TRUE(server.selectDataSource(40, 2));
    platform.runPending();
    // The pending work has run and the list still shows the old source: no listener reported the
    // switch.
    EXPECT_EQ(monitor.devices()[0].dataSource->id, 1u);
    monitor.refreshDevices();
    EXPECT_EQ(monitor.devices()[0].dataSource->id, 2u);
}

TEST_F(OutputDeviceMonitorTest, AnUnreadableDefaultOutputCountsAsAChangeToNone) {
    OutputDeviceMonitor monitor{platform.defaults};
    int defaultChanges = 0;
    monitor.onDefaultDeviceChange = [&] { ++defaultChanges; };
    // The fault names no object, only the selector, and is added after construction so that the
    // monitor first has a valid default to lose.
    Fault fault;
    fault.call = SimulatedAudioServer::Call::get;
    fault.selector = kDefaultOutputDevice;
    server.addFault(fault);
    monitor.refreshDevices();
    EXPECT_EQ(monitor.defaultDeviceID(), 0u);
    EXPECT_EQ(defaultChanges, 1);
    // The listeners have to come off the old output even though there is no new one to move them
    // to.
    EXPECT_EQ(test::deviceListenerCount(server, 40), 0u);
    // With no device to read, the volume shows as full.
    EXPECT_EQ(monitor.outputVolume(), 1.0f);
}

TEST_F(OutputDeviceMonitorTest, NothingIsLeftRegisteredOnceTheMonitorGoes) {
    {
        // The inner scope destroys the monitor before the checks that follow it.
        OutputDeviceMonitor monitor{platform.defaults};
        // The speakers are both the default output and a watched device here, so both sets of
        // listeners have to be removed.
        monitor.watchLevels({40, 50});
        EXPECT_GT(server.listenerCount(), 0u);
    }
    EXPECT_EQ(server.listenerCount(), 0u);
    // A change still in flight finds nobody.
    server.setDeviceVolume(40, 1, 0.9f);
    // The change was made after the monitor's end; a listener left behind would now be called with
    // a destroyed object.
    platform.runPending();
}

} // namespace
} // namespace mufflin
