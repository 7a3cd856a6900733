// The simulated server's process taps, private aggregate devices, IO procedures and sound,
// driven in manual (and scheduled) IO mode.
#include "support/TestPlatform.hpp"

#include <QVariantList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace mufflin {
namespace {

using namespace platform::hal;
using Server = SimulatedAudioServer;
using Answer = platform::PrivacyDatabase::Answer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Exercises the simulated audio server from a tap on a process, through a private aggregate device
// that carries the tap, to an IO procedure that receives the sound. That is also the order the
// calls need: the aggregate names the tap by UID, the procedure belongs to the aggregate, and
// blocks run only once it is started. Each block leaves a record in a shared list, which tests
// compare with the scene's signals, formats and timing. In manual mode the test asks for cycles;
// in scheduled mode the advancing clock produces them. This scene is loaded afresh for each test
// that uses the fixture.
constexpr const char* kTapsScene = R"({
  "processes": [
    {"objectId": 100, "pid": 501, "name": "Music", "playing": true,
     "signal": {"type": "sine", "frequency": 1000, "level": 0.5}},
    {"objectId": 101, "pid": 612, "name": "Browser", "playing": false, "signal": {"type": "noise", "level": 0.1}},
    {"objectId": 102, "pid": 733, "name": "Idle", "playing": true}
  ],
  "devices": [
    {"objectId": 40, "uid": "speakers", "outputStreams": 1, "sampleRate": 44100, "bufferFrames": 256,
     "latency": 20, "safetyOffset": 8},
    {"objectId": 50, "uid": "headset", "inputStreams": 1, "outputLayout": [1, {"channels": 1, "data": false}]},
    {"objectId": 60, "uid": "mic", "inputStreams": 1}
  ]
})";

constexpr PropertyAddress globalAddress(std::uint32_t selector) {
    return {selector, kScopeGlobal, kMainElement};
}
constexpr PropertyAddress scoped(std::uint32_t selector, std::uint32_t scope) {
    return {selector, scope, kMainElement};
}

// What a block saw in one cycle.
struct Seen {
    // One buffer as the block was given it. A null data pointer is kept apart from a buffer of
    // zeros, because a stream that is switched off still arrives with its format and size. The
    // samples are a copy, interleaved by channel, so they can be read after the block has
    // returned.
    struct Buffer {
        std::uint32_t channels, bytes;
        bool hasData;
        std::vector<float> samples;
    };
    std::vector<Buffer> inputs, outputs;
    AudioTimeStamp now, outputTime;
};

// The helpers check the status of the calls they make, so they are for steps that should succeed.
// Where a refusal is expected, the tests call the server directly and compare the status
// themselves.
class SimulatedAudioServerTapsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform.loadScene(kTapsScene)); }

    // Fills in a UUID where the caller gave none, as the server refuses a tap without one. A
    // failure is reported but doesn't stop the test, and the ID then remains 0.
    AudioObjectID tap(TapDescription d) {
        if (d.uuid.isNull()) d.uuid = QUuid::createUuid();
        AudioObjectID id = 0;
        EXPECT_EQ(server.createProcessTap(d, &id), kNoError);
        return id;
    }
    // This tap silences the process on its normal path, but only while something reads the tap;
    // merely creating it changes nothing that is heard.
    AudioObjectID mutingTap(AudioObjectID process) {
        TapDescription d = TapDescription::stereoMixdown({process});
        d.muteBehavior = TapDescription::MuteBehavior::mutedWhenTapped;
        return tap(d);
    }
    QString tapUID(AudioObjectID tap) { return string(tap, globalAddress(kTapUID)); }

    // Without a list of sub-devices, the main one is also the only one. An explicit list is passed
    // on as it is, even with unknown UIDs, which is how the refusal cases are built.
    static QVariantMap description(const QString& uid, const QString& main, const QStringList& taps = {},
                                   const QStringList& subdevices = {}) {
        QVariantList tapList, subList;
        for (const QString& t : taps)
            tapList.append(QVariantMap{{kSubTapUIDKey, t}, {kSubTapDriftCompensationKey, true}});
        for (const QString& s : subdevices.isEmpty() ? QStringList{main} : subdevices)
            subList.append(QVariantMap{{kSubDeviceUIDKey, s}});
        return {{kAggregateNameKey, "Aggregate"},      {kAggregateUIDKey, uid},
                {kAggregateMainSubDeviceKey, main},    {kAggregateIsPrivateKey, true},
                {kAggregateIsStackedKey, false},       {kAggregateTapAutoStartKey, true},
                {kAggregateSubDeviceListKey, subList}, {kAggregateTapListKey, tapList}};
    }
    // A UID may be in use only once, so a test that keeps two aggregates alive has to pass
    // different ones; the default serves a single aggregate at a time.
    AudioObjectID aggregate(const QString& main, const QStringList& taps,
                            const QString& uid = "app.test.agg") {
        AudioObjectID id = 0;
        EXPECT_EQ(server.createAggregateDevice(description(uid, main, taps), &id), kNoError);
        return id;
    }
    // A proc whose block records what it sees and writes `fill` into its outputs.
    AudioDeviceIOProcID proc(AudioObjectID device, float fill = 0) {
        AudioDeviceIOProcID id = 0;
        EXPECT_EQ(
            server.createIOProcID(
                device,
                [this, fill](const AudioTimeStamp* now, const AudioBufferList* in, const AudioTimeStamp*,
                             AudioBufferList* out, const AudioTimeStamp* outTime) {
                    // Copies both time stamps at once, since the block gets them as pointers
                    // belonging to the server's cycle.
                    Seen s{{}, {}, *now, *outTime};
                    for (std::uint32_t b = 0; b < in->numberBuffers; ++b) {
                        const AudioBuffer& buf = in->buffers[b];
                        const auto* data = static_cast<const float*>(buf.data);
                        // The size is in bytes and a float takes 4, so 4096 bytes make 2048
                        // samples. Without data the list stays empty, but the size is still
                        // recorded.
                        s.inputs.push_back({buf.numberChannels, buf.dataByteSize, data != nullptr,
                                            data ? std::vector<float>(data, data + buf.dataByteSize / 4)
                                                 : std::vector<float>{}});
                    }
                    for (std::uint32_t b = 0; b < out->numberBuffers; ++b) {
                        AudioBuffer& buf = out->buffers[b];
                        auto* data = static_cast<float*>(buf.data);
                        // The output is recorded before it is filled, so the record shows what the
                        // server put there and not what this block writes.
                        s.outputs.push_back({buf.numberChannels, buf.dataByteSize, data != nullptr,
                                             data ? std::vector<float>(data, data + buf.dataByteSize / 4)
                                                  : std::vector<float>{}});
                        // An output stream may come without data, and then there is nowhere to
                        // write.
                        if (data) std::fill(data, data + buf.dataByteSize / 4, fill);
                    }
                    seen.push_back(std::move(s));
                },
                &id),
            kNoError);
        return id;
    }

    // T must have the size of the property: the size passed in is the room available. Starting
    // from zero gives a failed read a defined result.
    template <class T> T scalar(AudioObjectID object, const PropertyAddress& address) {
        T value{};
        std::uint32_t size = sizeof value;
        EXPECT_EQ(server.getPropertyData(object, address, &size, &value), kNoError);
        return value;
    }
    // Offers room for 32 values and lets the server write back the number of bytes it used. Three
    // devices, for example, come back as 12 bytes, and the list is cut to 3.
    std::vector<std::uint32_t> array(AudioObjectID object, const PropertyAddress& address) {
        std::vector<std::uint32_t> values(32);
        std::uint32_t size = std::uint32_t(values.size() * 4);
        EXPECT_EQ(server.getPropertyData(object, address, &size, values.data()), kNoError);
        values.resize(size / 4);
        return values;
    }
    QString string(AudioObjectID object, const PropertyAddress& address) {
        StringRef value = nullptr;
        std::uint32_t size = sizeof value;
        EXPECT_EQ(server.getPropertyData(object, address, &size, &value), kNoError);
        const QString text = stringValue(value);
        // The string handed out by the server belongs to the caller, so it is released once its
        // text has been copied.
        releaseString(value);
        return text;
    }
    // Sends the words exactly as given: the procedure's ID, the number of streams, then one flag
    // for each stream. Leaving a word out makes the record 4 bytes shorter, which lets a test send
    // a malformed one.
    OSStatus writeUsage(AudioObjectID device, const std::vector<std::uint32_t>& record,
                        std::uint32_t scope = kScopeInput) {
        return server.setPropertyData(device, scoped(kIOProcStreamUsage, scope),
                                      std::uint32_t(record.size() * 4), record.data());
    }
    // The expected value of the scene's music, a 1000 Hz tone at level 0.5, at sample time t. The
    // default rate suits the headset; a device at 44100 Hz would need its own rate passed in.
    static float sine(double t, double rate = 48000) {
        return 0.5f * float(std::sin(2 * std::numbers::pi * 1000 * t / rate));
    }

    test::TestPlatform platform;
    // Bound to the platform's server, so the platform has to be declared first.
    Server& server = platform.server;
    std::vector<Seen> seen;
};

TEST_F(SimulatedAudioServerTapsTest, TapsAnswerTheirUIDAndGoAway) {
    TapDescription d = TapDescription::stereoMixdown({100});
    d.uuid = QUuid::createUuid();
    d.name = "Mufflin";
    d.isPrivate = true;
    const AudioObjectID id = tap(d);
    // The tap's UID is its UUID in capitals and without braces. Aggregates refer to the tap by
    // this text, not by its object ID.
    EXPECT_EQ(tapUID(id), d.uuid.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(server.tapDescription(id), d);
    EXPECT_THAT(server.processTaps(), ElementsAre(id));
    EXPECT_EQ(server.destroyProcessTap(id), kNoError);
    EXPECT_EQ(server.liveTapCount(), 0u);
    // A destroyed ID is no longer an object, so a second attempt is refused.
    EXPECT_EQ(server.destroyProcessTap(id), kBadObject);

    const std::vector<std::pair<TapDescription, OSStatus>> refused{
        {TapDescription::stereoMixdown({999}), kBadObject},
        {TapDescription::stereoMixdown({}), kParameterError},
    };
    for (auto [description, status] : refused) {
        // Each refused description gets a valid UUID, so that only its process list can be the
        // reason for the status.
        description.uuid = QUuid::createUuid();
        AudioObjectID none = 0;
        EXPECT_EQ(server.createProcessTap(description, &none), status);
    }
    AudioObjectID none = 0;
    EXPECT_EQ(server.createProcessTap(TapDescription::stereoMixdown({100}), &none),
              kParameterError); // no UUID
    EXPECT_EQ(server.liveTapCount(), 0u);
    // An empty list means different things to the two kinds: a mixdown of no process is refused,
    // while excluding no process is valid and taps them all.
    tap(TapDescription::stereoGlobalExcluding({}));
    EXPECT_EQ(server.liveTapCount(), 1u);
}

TEST_F(SimulatedAudioServerTapsTest, AggregateCreationChecksEveryUID) {
    // A real tap goes into most of the cases below, so that each one fails for the reason in its
    // name and not for want of a tap.
    const QString tapID = tapUID(tap(TapDescription::stereoMixdown({100})));
    const AudioObjectID existing = aggregate("speakers", {tapID}, "app.test.existing");
    struct Case {
        const char* name;
        QVariantMap description;
        OSStatus status;
    };
    QVariantMap noUID = description("x", "speakers");
    // Taking the key out altogether differs from giving a UID that is already used, and gets a
    // different status.
    noUID.remove(kAggregateUIDKey);
    const std::vector<Case> cases{
        {"unknown main sub-device", description("a", "nowhere", {tapID}), kBadDevice},
        {"unknown sub-device", description("a", "speakers", {tapID}, {"speakers", "nowhere"}), kBadDevice},
        {"an aggregate as main sub-device", description("a", "app.test.existing", {tapID}), kBadDevice},
        {"unknown tap", description("a", "speakers", {"NO-SUCH-TAP"}), kBadObject},
        {"UID in use", description("headset", "speakers", {tapID}), kIllegalOperation},
        {"no UID", noUID, kParameterError},
    };
    for (const Case& c : cases) {
        AudioObjectID id = 0;
        EXPECT_EQ(server.createAggregateDevice(c.description, &id), c.status) << c.name;
    }
    // Refused creations leave nothing behind, neither among the aggregates nor in the system's
    // device list. Aggregates and ordinary devices also share one set of UIDs, which is why
    // "headset" counted as in use.
    EXPECT_THAT(server.aggregateDevices(), ElementsAre(existing));
    EXPECT_THAT(array(kSystemObject, globalAddress(kDeviceList)), ElementsAre(40, 50, 60, existing));
}

TEST_F(SimulatedAudioServerTapsTest, AggregateIsADeviceBuiltOnItsMainSubDevice) {
    int deviceListChanges = 0;
    // Kept in a shared pointer because the same listener is handed in again at the end to remove
    // it.
    auto listener = std::make_shared<const ListenerFunction>(
        [&](std::uint32_t, const PropertyAddress*) { ++deviceListChanges; });
    server.addPropertyListener(kSystemObject, globalAddress(kDeviceList), listener);

    const QString first = tapUID(tap(TapDescription::stereoMixdown({100})));
    const QString second = tapUID(tap(TapDescription::stereoGlobalExcluding({})));
    const QVariantMap d = description("app.test.one", "speakers", {first, second});
    AudioObjectID id = 0;
    ASSERT_EQ(server.createAggregateDevice(d, &id), kNoError);
    // Listeners are told about changes when pending work runs, not within the call that made the
    // change, so the count is read only after this.
    platform.runPending();
    EXPECT_EQ(deviceListChanges, 1);
    EXPECT_EQ(server.aggregateDescription(id), d);
    EXPECT_EQ(string(id, globalAddress(kDeviceUID)), "app.test.one");
    EXPECT_EQ(string(id, globalAddress(kObjectName)), "Aggregate");
    EXPECT_EQ(scalar<std::uint32_t>(id, globalAddress(kTransportType)), kTransportAggregate);
    // The rate, buffer size, latency and safety offset are those given for the speakers in the
    // scene, taken over from the main sub-device.
    EXPECT_EQ(scalar<double>(id, globalAddress(kNominalSampleRate)), 44100);
    EXPECT_EQ(scalar<std::uint32_t>(id, globalAddress(kBufferFrameSize)), 256u);
    EXPECT_EQ(scalar<std::uint32_t>(id, scoped(kLatency, kScopeOutput)), 20u);
    EXPECT_EQ(scalar<std::uint32_t>(id, scoped(kSafetyOffset, kScopeOutput)), 8u);
    EXPECT_EQ(array(id, scoped(kStreams, kScopeInput)).size(), 2u); // speakers have no inputs: the two taps
    EXPECT_EQ(array(id, scoped(kStreams, kScopeOutput)).size(), 1u);
    // An aggregate can't be chosen as the default output, so programs that play to the default
    // never end up playing into it.
    EXPECT_EQ(scalar<std::uint32_t>(id, scoped(kCanBeDefaultDevice, kScopeOutput)), 0u);

    const AudioObjectID onHeadset = aggregate("headset", {first}, "app.test.two");
    EXPECT_EQ(array(onHeadset, scoped(kStreams, kScopeInput)).size(), 2u); // its own input, then the tap

    EXPECT_EQ(server.destroyAggregateDevice(id), kNoError);
    EXPECT_EQ(server.destroyAggregateDevice(id), kBadDevice);
    EXPECT_EQ(server.destroyAggregateDevice(40), kBadDevice); // not an aggregate
    EXPECT_FALSE(server.removeDevice(onHeadset));             // aggregates go by their own call
    platform.runPending();
    // The three changes are the two creations and the one successful destruction. The three
    // refused calls report nothing, and the two changes still waiting at this point were delivered
    // separately.
    EXPECT_EQ(deviceListChanges, 3);
    EXPECT_THAT(array(kSystemObject, globalAddress(kDeviceList)), ElementsAre(40, 50, 60, onHeadset));
    // The listener holds a reference to the local counter, so it must be gone before this test
    // returns.
    server.removePropertyListener(kSystemObject, globalAddress(kDeviceList), listener);
}

TEST_F(SimulatedAudioServerTapsTest, IOProcsRunOnlyWhileStarted) {
    const AudioObjectID device = aggregate("speakers", {tapUID(tap(TapDescription::stereoMixdown({100})))});
    AudioDeviceIOProcID refused = 0;
    // Procedures are accepted on aggregates only; the plain speakers refuse one.
    EXPECT_EQ(server.createIOProcID(
                  40, [](auto...) {}, &refused),
              kIllegalOperation);
    const AudioDeviceIOProcID id = proc(device);
    // The result is the number of blocks that ran. A procedure that exists but was not started
    // doesn't count.
    EXPECT_EQ(server.runIOCycles(3), 0);
    EXPECT_EQ(server.startDevice(device, id), kNoError);
    EXPECT_EQ(server.runningIOProcCount(), 1u);
    EXPECT_EQ(server.runIOCycles(3), 3);
    EXPECT_EQ(server.stopDevice(device, id), kNoError);
    EXPECT_EQ(server.runIOCycles(3), 0);
    EXPECT_EQ(server.startDevice(device, id), kNoError);
    EXPECT_EQ(server.runIOCycles(device, 2), 2);
    // Asking for cycles on the headset runs nothing, because the procedure belongs to the
    // aggregate built on the speakers.
    EXPECT_EQ(server.runIOCycles(50, 2), 0); // only the procs of that device
    // Destroyed while still running: the procedure goes without being stopped first, and no
    // further block arrives.
    EXPECT_EQ(server.destroyIOProcID(device, id), kNoError);
    EXPECT_EQ(server.runIOCycles(3), 0);
    // Three blocks from the first start and two from the second; the other requests added none.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(server.liveIOProcCount(), 0u);
    // Once destroyed, the ID is unknown to the device, so both stopping and destroying it again
    // are refused.
    EXPECT_EQ(server.stopDevice(device, id), kIllegalOperation);
    EXPECT_EQ(server.destroyIOProcID(device, id), kIllegalOperation);
}

TEST_F(SimulatedAudioServerTapsTest, CycleHandsTheBlockTheDevicesStreamsAndTheTapsSound) {
    // The browser plays too, but the tap covers only the music.
    server.setProcessRunning(101, true, false);
    const AudioObjectID device = aggregate("headset", {tapUID(tap(TapDescription::stereoMixdown({100})))});
    const AudioDeviceIOProcID id = proc(device);
    server.startDevice(device, id);
    // Two cycles, so that the second can be compared with the first to see how far the clock
    // moves.
    server.runIOCycles(2);
    ASSERT_EQ(seen.size(), 2u);

    const Seen& s = seen[1];
    ASSERT_EQ(s.inputs.size(), 2u);
    EXPECT_EQ(s.inputs[0].channels, 1u); // the headset's own input first
    EXPECT_THAT(s.inputs[0].samples, ::testing::Each(0.0f));
    EXPECT_EQ(s.inputs[1].channels, 2u); // the tap's stream last
    // Two channels of 512 frames at 4 bytes a sample make 4096 bytes.
    EXPECT_EQ(s.inputs[1].bytes, 2u * 512 * 4);
    const double t = s.now.sampleTime;
    // Looks at the first frame, one inside and the last of the 512. Frame i has its left sample at
    // 2i and its right one at 2i + 1, and both carry the same tone. Its phase follows the cycle's
    // sample time, so it runs on from one block to the next without a break.
    for (std::uint32_t i : {0u, 17u, 511u}) {
        EXPECT_NEAR(s.inputs[1].samples[2 * i], sine(t + i), 1e-5) << i;
        EXPECT_EQ(s.inputs[1].samples[2 * i + 1], s.inputs[1].samples[2 * i]);
    }
    ASSERT_EQ(s.outputs.size(), 2u);
    EXPECT_EQ(s.outputs[0].channels, 1u);
    EXPECT_TRUE(s.outputs[0].hasData);
    // The scene marks the headset's second output stream as having no data. It keeps its place in
    // the list and its size, so the stream numbers don't shift.
    EXPECT_FALSE(s.outputs[1].hasData);
    EXPECT_EQ(s.outputs[1].bytes, 512u * 4);
    // The clock advances by one buffer each cycle, and the output is due one buffer after the
    // present.
    EXPECT_EQ(s.now.sampleTime, seen[0].now.sampleTime + 512);
    EXPECT_EQ(s.outputTime.sampleTime, s.now.sampleTime + 512);
    EXPECT_TRUE(s.outputTime.flags & AudioTimeStamp::sampleTimeValid);
}

TEST_F(SimulatedAudioServerTapsTest, StreamUsageTakesOnlyAValidRecord) {
    const AudioObjectID device = aggregate("headset", {tapUID(tap(TapDescription::stereoMixdown({100})))});
    const AudioDeviceIOProcID id = proc(device);
    // The record is checked against the device it is written to: the procedure has to be one of
    // its own, and the count has to match its two input streams, the headset's microphone and the
    // tap.
    EXPECT_EQ(writeUsage(device, {id + 7, 2, 0, 1}), kIllegalOperation); // not a proc of this device
    EXPECT_EQ(writeUsage(device, {id, 3, 0, 1, 1}), kParameterError);    // wrong stream count
    EXPECT_EQ(writeUsage(device, {id, 2, 0}), kBadPropertySize);         // flags missing
    EXPECT_EQ(writeUsage(50, {id, 1, 0}), kUnknownProperty);             // not an aggregate
    // None of the refused records has left a trace; an empty list means that no usage was ever
    // set.
    EXPECT_THAT(server.inputStreamUsage(id), IsEmpty());

    EXPECT_EQ(writeUsage(device, StreamUsage::record(id, {false, true})), kNoError);
    EXPECT_EQ(writeUsage(device, StreamUsage::record(id, {true}), kScopeOutput), kParameterError);
    // The refused record for the output side, written last, has not disturbed the input flags.
    EXPECT_THAT(server.inputStreamUsage(id), ElementsAre(0u, 1u));
    server.startDevice(device, id);
    server.runIOCycles(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].inputs[0].hasData); // switched off, delivered without data
    EXPECT_TRUE(seen[0].inputs[1].hasData);
}

TEST_F(SimulatedAudioServerTapsTest, ManualCyclesBendWhatTheBlockSees) {
    // Each check gets the block of an ordinary cycle and that of the bent cycle right after it, so
    // it can compare the two.
    struct Case {
        const char* name;
        Server::CycleOptions options;
        std::function<void(const Seen& plain, const Seen& bent)> check;
    };
    const std::vector<Case> cases{
        {"a sample-time jump",
         {.sampleTimeJump = 1000},
         [](const Seen& plain, const Seen& bent) {
             // The ordinary step of one 256-frame buffer still applies and the jump comes on top,
             // which puts the output time 1256 frames on.
             EXPECT_EQ(bent.outputTime.sampleTime, plain.outputTime.sampleTime + 256 + 1000);
         }},
        {"input and output frames that differ",
         {.inputFrames = 100, .outputFrames = 300},
         [](const Seen&, const Seen& bent) {
             // Input and output sizes follow their own frame counts: 100 stereo frames give 800
             // bytes and 300 give 2400.
             EXPECT_EQ(bent.inputs.back().bytes, 100u * 2 * 4);
             EXPECT_EQ(bent.outputs[0].bytes, 300u * 2 * 4);
         }},
        {"an empty input list",
         {.emptyInputList = true},
         [](const Seen&, const Seen& bent) { EXPECT_THAT(bent.inputs, IsEmpty()); }},
        {"a tap without data",
         {.tapWithoutData = true},
         [](const Seen&, const Seen& bent) {
             // The buffer stays in the list and keeps its format; only its data pointer is null.
             EXPECT_FALSE(bent.inputs.back().hasData);
             EXPECT_EQ(bent.inputs.back().channels, 2u);
         }},
        {"a one-channel tap",
         {.tapChannels = 1},
         [](const Seen&, const Seen& bent) { EXPECT_EQ(bent.inputs.back().channels, 1u); }},
        {"a four-channel tap",
         {.tapChannels = 4},
         [](const Seen&, const Seen& bent) {
             EXPECT_EQ(bent.inputs.back().channels, 4u);
             // The added channels carry the tap's sound too, so the fourth sample of the first
             // frame equals the first.
             EXPECT_EQ(bent.inputs.back().samples[3], bent.inputs.back().samples[0]);
         }},
        {"no output buffer",
         {.noOutputBuffer = true},
         [](const Seen&, const Seen& bent) { EXPECT_THAT(bent.outputs, IsEmpty()); }},
        {"no valid output time",
         {.outputTimeInvalid = true},
         [](const Seen&, const Seen& bent) { EXPECT_EQ(bent.outputTime.flags, 0u); }},
        {"prefilled outputs",
         {.outputFill = 0.25f},
         [](const Seen&, const Seen& bent) { EXPECT_THAT(bent.outputs[0].samples, ::testing::Each(0.25f)); }},
        {"an edited tap",
         {.editTap = [](float* samples, std::uint32_t, std::uint32_t) { samples[3] = NAN; }},
         [](const Seen&, const Seen& bent) { EXPECT_TRUE(std::isnan(bent.inputs.back().samples[3])); }},
    };
    for (const Case& c : cases) {
        // The record is shared by the whole test, so it is emptied for seen[0] and seen[1] to
        // belong to this case.
        seen.clear();
        const AudioObjectID device =
            aggregate("speakers", {tapUID(tap(TapDescription::stereoMixdown({100})))});
        const AudioDeviceIOProcID id = proc(device);
        server.startDevice(device, id);
        // The options apply to the cycles of one call only. The plain cycle comes first and gives
        // the bent one something to be measured against.
        server.runIOCycles(1);
        server.runIOCycles(1, c.options);
        // Ends the test here if a cycle was missing, since the check below indexes both records.
        ASSERT_EQ(seen.size(), 2u) << c.name;
        c.check(seen[0], seen[1]);
        // The next case creates an aggregate with the same UID, which would be refused while this
        // one exists. Its procedure goes with it and adds no blocks to later cases.
        server.destroyAggregateDevice(device);
    }
}

TEST_F(SimulatedAudioServerTapsTest, NoCycleRunsWithoutPermissionOrOnAStalledDevice) {
    const AudioObjectID device = aggregate("speakers", {tapUID(tap(TapDescription::stereoMixdown({100})))});
    server.startDevice(device, proc(device));
    // Permission is looked at in each cycle, not just at the start: the running procedure falls
    // silent and carries on after the grant without being started again. An undecided answer holds
    // it back just as a refusal does.
    platform.privacy.setAudioCapture(Answer::denied);
    EXPECT_EQ(server.runIOCycles(2), 0);
    platform.privacy.setAudioCapture(Answer::undecided);
    EXPECT_EQ(server.runIOCycles(2), 0);
    platform.privacy.setAudioCapture(Answer::granted);
    EXPECT_EQ(server.runIOCycles(2), 2);

    server.setDeviceIOStalled(40, true); // the main sub-device stalls the aggregate too
    EXPECT_EQ(server.runIOCycles(2), 0);
    server.setDeviceIOStalled(40, false);
    EXPECT_EQ(server.runIOCycles(2), 2);
    // Of the ten cycles asked for, only the four that ran are counted.
    EXPECT_EQ(server.ioCycleCount(device), 4u);
}

TEST_F(SimulatedAudioServerTapsTest, ConsentPromptShowsWhenCaptureFirstStarts) {
    platform.privacy.setAudioCapture(Answer::undecided);
    // The simulated person agrees, but only after 2 seconds.
    platform.privacy.setConsent({Answer::granted, 2.0});
    const AudioObjectID device = aggregate("speakers", {tapUID(tap(TapDescription::stereoMixdown({100})))});
    const AudioDeviceIOProcID id = proc(device);
    EXPECT_FALSE(platform.privacy.hasPrompted()); // creating is not capturing
    server.startDevice(device, id);
    EXPECT_TRUE(platform.privacy.hasPrompted());
    // At 1.9 seconds the prompt is still open and no block runs, although the device was started.
    // The last tenth of a second brings the answer, and cycles begin without another start.
    platform.advance(1.9);
    EXPECT_EQ(server.runIOCycles(1), 0);
    platform.advance(0.1);
    EXPECT_EQ(platform.privacy.audioCapture(), Answer::granted);
    EXPECT_EQ(server.runIOCycles(1), 1);
}

TEST_F(SimulatedAudioServerTapsTest, ListenerHearsPlayingProcessesUnlessATapThatMutesThemIsRead) {
    // The peak on the speakers' first channel is what a listener would hear, whether it comes from
    // the processes themselves or from an aggregate playing on the speakers.
    auto level = [&] { return server.sink(40).peak(0); };
    EXPECT_NEAR(level(), 0.5f, 0.01f); // the music, directly
    EXPECT_EQ(server.sink(40).channels, 2u);

    // A tap that keeps the music playing (the probe's kind) changes nothing.
    const AudioObjectID global =
        aggregate("speakers", {tapUID(tap(TapDescription::stereoGlobalExcluding({})))}, "app.test.global");
    server.startDevice(global, proc(global));
    server.runIOCycles(1);
    EXPECT_NEAR(level(), 0.5f, 0.01f);
    // Removed so that what follows depends on the muting tap alone.
    server.destroyAggregateDevice(global);

    const AudioObjectID device = aggregate("speakers", {tapUID(mutingTap(100))});
    // Plays a constant 0.2, which is easy to tell from the music's peak of 0.5.
    const AudioDeviceIOProcID id = proc(device, 0.2f);
    EXPECT_NEAR(level(), 0.5f, 0.01f); // not read yet
    server.startDevice(device, id);
    // The mute takes hold because the tap is now being read. The level falls to exactly 0.2, so
    // none of the music gets through beside it.
    server.runIOCycles(1);
    EXPECT_FLOAT_EQ(level(), 0.2f); // silent on its own path; what the aggregate played instead
    EXPECT_FLOAT_EQ(server.aggregateOutput(device).peak(1), 0.2f);
    EXPECT_EQ(server.sink(50).peak(0), 0.0f); // processes play to the default output only

    platform.privacy.setAudioCapture(Answer::denied); // no longer read, nothing played in its place
    // The cycle is asked for but doesn't run. With the tap unread the mute lifts, so losing
    // permission brings the music back instead of leaving silence.
    server.runIOCycles(1);
    EXPECT_NEAR(level(), 0.5f, 0.01f);
    platform.privacy.setAudioCapture(Answer::granted);
    server.stopDevice(device, id);
    // Stopping ends the reading at once, so the music returns without another cycle.
    EXPECT_NEAR(level(), 0.5f, 0.01f);
    // A stopped aggregate holds no output any more; zero channels means nothing is there, which is
    // different from silence.
    EXPECT_EQ(server.aggregateOutput(device).channels, 0u);
}

TEST_F(SimulatedAudioServerTapsTest, ScheduledModeRunsCyclesAsTimePasses) {
    // From here on, advancing the clock runs the cycles, and the test asks for none itself.
    server.setIOMode(Server::IOMode::scheduled);
    const AudioObjectID device = aggregate("speakers", {tapUID(tap(TapDescription::stereoMixdown({100})))});
    const AudioDeviceIOProcID id = proc(device);
    server.startDevice(device, id);
    platform.advance(1.0);
    // 44100 / 256 is about 172.3, and only whole buffers are delivered, so one second gives 172
    // blocks.
    EXPECT_EQ(seen.size(), 172u); // 44100 Hz in buffers of 256 frames
    server.stopDevice(device, id);
    platform.advance(1.0);
    // Time goes on after the stop but brings no more blocks.
    EXPECT_EQ(seen.size(), 172u);
}

TEST_F(SimulatedAudioServerTapsTest, NewSceneTakesTapsAggregatesAndIOProcsAway) {
    const AudioObjectID device = aggregate("speakers", {tapUID(tap(TapDescription::stereoMixdown({100})))});
    server.startDevice(device, proc(device));
    // The old aggregate is still running when the scene is replaced, so loading has to clear away
    // live procedures as well as idle ones.
    ASSERT_TRUE(platform.loadScene(kTapsScene));
    EXPECT_EQ(server.liveTapCount(), 0u);
    EXPECT_EQ(server.liveAggregateCount(), 0u);
    EXPECT_EQ(server.liveIOProcCount(), 0u);
    EXPECT_THAT(array(kSystemObject, globalAddress(kDeviceList)), ElementsAre(40, 50, 60));
}

TEST_F(SimulatedAudioServerTapsTest, FaultsReachTheTapAndIOCalls) {
    using Call = Server::Call;
    const AudioObjectID device = aggregate("speakers", {tapUID(tap(TapDescription::stereoMixdown({100})))});
    const AudioDeviceIOProcID id = proc(device);
    // Each kind of call is paired with a request that would succeed without the fault, so the
    // status can only come from the fault. The objects made above serve all of them, as a failed
    // call leaves them in place.
    const std::vector<std::pair<Call, std::function<OSStatus()>>> calls{
        {Call::createTap,
         [&] {
             AudioObjectID t = 0;
             auto d = TapDescription::stereoMixdown({100});
             d.uuid = QUuid::createUuid();
             return server.createProcessTap(d, &t);
         }},
        {Call::createAggregate,
         [&] {
             AudioObjectID a = 0;
             return server.createAggregateDevice(description("x", "speakers"), &a);
         }},
        {Call::createIOProc,
         [&] {
             AudioDeviceIOProcID p = 0;
             return server.createIOProcID(
                 device, [](auto...) {}, &p);
         }},
        {Call::startIO, [&] { return server.startDevice(device, id); }},
        {Call::stopIO, [&] { return server.stopDevice(device, id); }},
        {Call::destroyIOProc, [&] { return server.destroyIOProcID(device, id); }},
        {Call::destroyAggregate, [&] { return server.destroyAggregateDevice(device); }},
        {Call::destroyTap, [&] { return server.destroyProcessTap(server.processTaps().front()); }},
    };
    for (const auto& [call, run] : calls) {
        // The status is an arbitrary value picked to be recognised again; the server passes it on
        // unchanged.
        server.addFault({.call = call, .status = -50});
        EXPECT_EQ(run(), -50) << int(call);
        // A failed call is logged too, with the status it returned. The check for an empty log
        // comes first because back() needs an entry.
        ASSERT_FALSE(server.calls({.call = call}).empty());
        EXPECT_EQ(server.calls({.call = call}).back().status, -50);
    }
    // The failed creations have added nothing and the failed destructions have removed nothing, so
    // the one tap, aggregate and procedure from the start remain.
    EXPECT_EQ(server.liveTapCount(), 1u);
    EXPECT_EQ(server.liveAggregateCount(), 1u);
    EXPECT_EQ(server.liveIOProcCount(), 1u);

    // A fault can tell an aggregate from the device it is built on.
    server.addFault({.call = Call::dataSize,
                     .selector = kStreams,
                     .status = -50,
                     .count = Server::Fault::always,
                     .onAggregate = true});
    std::uint32_t size = 0;
    // The same property is asked of both devices: the speakers answer as usual and only the
    // aggregate built on them gets the fault.
    EXPECT_EQ(server.getPropertyDataSize(40, scoped(kStreams, kScopeInput), &size), kNoError);
    EXPECT_EQ(server.getPropertyDataSize(device, scoped(kStreams, kScopeInput), &size), -50);
}

TEST_F(SimulatedAudioServerTapsTest, SceneDescribesSignalsAndIOLayouts) {
    const auto scene = Server::parseScene(QJsonDocument::fromJson(R"({
      "processes": [
        {"pid": 1, "signal": "sine"}, {"pid": 2, "signal": {"type": "noise", "level": 0.3}},
        {"pid": 3, "signal": {"type": "sine", "frequency": 250, "level": 0.8}}, {"pid": 4}
      ],
      "devices": [{"uid": "a", "outputLayout": [1, {"channels": 4, "data": false}], "bufferFrames": 128,
                   "latency": 12, "safetyOffset": 3, "ioStalls": true}]
    })")
                                              .object());
    ASSERT_TRUE(scene);
    using Kind = Server::Process::Signal::Kind;
    // A signal given by name alone takes the defaults, 440 Hz at level 0.25.
    EXPECT_EQ(scene->processes[0].signal, (Server::Process::Signal{Kind::sine, 440, 0.25f}));
    // Values left out are filled in one by one: the noise keeps its given level, and the default
    // frequency stays in the record.
    EXPECT_EQ(scene->processes[1].signal, (Server::Process::Signal{Kind::noise, 440, 0.3f}));
    EXPECT_EQ(scene->processes[2].signal, (Server::Process::Signal{Kind::sine, 250, 0.8f}));
    // A process without a signal is silent, even while it plays.
    EXPECT_EQ(scene->processes[3].signal.kind, Kind::silence);
    const Server::Device& d = scene->devices[0];
    // The number of streams comes from the layout when the scene doesn't state it.
    EXPECT_EQ(d.outputStreams, 2u);
    // A bare number in the layout is a channel count for a stream with data; the longer form is
    // needed to leave the data out.
    EXPECT_EQ(d.outputLayout, (std::vector<Server::Device::OutputStream>{{1, true}, {4, false}}));
    EXPECT_EQ(d.bufferFrames, 128u);
    EXPECT_EQ(d.latencyFrames, 12u);
    EXPECT_EQ(d.safetyOffsetFrames, 3u);
    EXPECT_TRUE(d.ioStalls);

    // The second text is the path at which the error message must begin. A zero frequency, channel
    // count or buffer size is refused, and so is a layout of two streams beside a stated count of
    // one, since the two contradict each other.
    const std::vector<std::pair<const char*, const char*>> malformed{
        {R"({"processes": [{"pid": 1, "signal": "hum"}]})", "processes[0].signal"},
        {R"({"processes": [{"pid": 1, "signal": {"type": "sine", "frequency": 0}}]})",
         "processes[0].signal.frequency"},
        {R"({"devices": [{"uid": "a", "outputStreams": 1, "outputLayout": [2, 2]}]})",
         "devices[0].outputLayout"},
        {R"({"devices": [{"uid": "a", "outputLayout": [0]}]})", "devices[0].outputLayout[0].channels"},
        {R"({"devices": [{"uid": "a", "bufferFrames": 0}]})", "devices[0].bufferFrames"},
    };
    for (const auto& [json, where] : malformed) {
        // A fresh string for each case, so a message left from the one before can't satisfy the
        // check.
        QString error;
        EXPECT_FALSE(Server::parseScene(QJsonDocument::fromJson(json).object(), &error)) << json;
        EXPECT_TRUE(error.startsWith(where)) << error.toStdString();
    }
}

} // namespace
} // namespace mufflin
