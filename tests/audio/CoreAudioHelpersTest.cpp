/*
 * Checks the property-reading helpers and PropertyListener against a simulated audio server. Each
 * fixture test starts from the same small scene, then injects faults or changes processes and
 * looks at the returned value, the thrown CoreAudioError or the server's call log. Listener tests
 * need a further step: a change on the server only queues a delivery, and platform.runPending()
 * then runs the handler.
 */
#include "audio/CoreAudioHelpers.hpp"

#include "support/TestPlatform.hpp"

#include <QObject>
#include <QPointer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace mufflin {
namespace {

namespace hal = platform::hal;
using Server = hal::SimulatedAudioServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests below rely on these values: the three process IDs in this order, device 40 with its
// uid, and its rate of 44100.
constexpr const char* kScene = R"({
  "processes": [{"objectId": 100, "pid": 501}, {"objectId": 101, "pid": 612}, {"objectId": 102, "pid": 733}],
  "devices": [{"objectId": 40, "uid": "speakers", "outputStreams": 1, "sampleRate": 44100}]
})";

// Runs the call and hands back a copy of the error it throws, so that a test can compare status
// and description. An exception of another type passes through.
CoreAudioError errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CoreAudioError& error) {
        return error;
    }
    ADD_FAILURE() << "no CoreAudioError thrown";
    // ADD_FAILURE does not leave the function, so a value is still needed; the test is already
    // marked as failed.
    return {hal::kNoError, {}};
}

class CoreAudioHelpersTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its scene.
    void SetUp() override { ASSERT_TRUE(platform.loadScene(kScene)); }

    test::TestPlatform platform;
    // Declared after platform because members are initialised in declaration order and this one
    // refers into it.
    Server& server = platform.server;
};

TEST(FourCharCodeText, QuotesPrintableCodesAndPrintsTheRestAsSignedDecimal) {
    // A code is quoted only if all four bytes lie between 0x20 and 0x7E; spaces and tildes test
    // the two ends. A single byte outside that range turns the whole code into a decimal:
    // 0x20202000 gives 538976256. The number is read as signed, so 0x80000000 gives -2147483648.
    const std::vector<std::pair<std::uint32_t, const char*>> cases{
        {hal::fourCC("prs#"), "'prs#'"},
        {hal::fourCC("    "), "'    '"},
        {hal::fourCC("~~~~"), "'~~~~'"},
        {std::uint32_t(hal::kUnspecifiedError), "'what'"},
        {0, "0"},
        {0x20202000, "538976256"},  // a zero byte
        {0x7F707273, "2138075763"}, // DEL
        {0x70728073, "1886552179"}, // above 0x7E
        {std::uint32_t(-50), "-50"},
        {std::uint32_t(-1), "-1"},
        {0x80000000, "-2147483648"},
        {0xA0707273, "-1603243405"}, // negative: the top byte is at least 0x80
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(fourCharCodeText(code), text) << code;
}

TEST_F(CoreAudioHelpersTest, ErrorsNameTheOperationAndTheStatus) {
    const CoreAudioError tap(-50, "Create process tap");
    EXPECT_EQ(tap.description(), "Create process tap failed (-50)");
    EXPECT_STREQ(tap.what(), "Create process tap failed (-50)");

    // The fault names no status, yet the helper must still throw: a missing string becomes
    // kUnspecifiedError, whose code prints as 'what'.
    server.addFault({.selector = hal::kDeviceUID, .kind = Server::Fault::Kind::noString});
    const auto noString = errorOf([] { readStringProperty(hal::kDeviceUID, hal::kScopeGlobal, 40); });
    EXPECT_EQ(noString.status(), hal::kUnspecifiedError);
    EXPECT_EQ(noString.description(), "Read 'uid ' failed ('what')");
}

TEST_F(CoreAudioHelpersTest, ReadsAStringAndReleasesItsHandle) {
    EXPECT_EQ(readStringProperty(hal::kDeviceUID, hal::kScopeGlobal, 40), "speakers");

    server.addFault({.selector = hal::kDeviceUID, .status = hal::kBadObject});
    EXPECT_EQ(errorOf([] { readStringProperty(hal::kDeviceUID, hal::kScopeGlobal, 40); }),
              CoreAudioError(hal::kBadObject, "Read 'uid '"));
    // The same device has no name in the output scope, which shows that the scope argument reaches
    // the server.
    EXPECT_EQ(errorOf([] { readStringProperty(hal::kObjectName, hal::kScopeOutput, 40); }).status(),
              hal::kUnknownProperty);
    // readStringProperty takes no element argument, so this pins down that it asks for element 0.
    EXPECT_THAT(server.calls({.call = Server::Call::get}),
                ::testing::Each(::testing::Field(&Server::CallRecord::address,
                                                 ::testing::Field(&hal::PropertyAddress::element, 0u))));
    // Each string handle the server gave out has to be released by the helper, or it would still
    // count as live here.
    EXPECT_EQ(server.liveStringCount(), 0);
}

TEST_F(CoreAudioHelpersTest, ReadsAnArrayWithASizeQueryThenOneRead) {
    EXPECT_THAT(readUInt32ArrayProperty(hal::kProcessObjectList, hal::kScopeGlobal, hal::kSystemObject),
                ElementsAre(100, 101, 102));
    // Counted before the next read, which would add to both numbers.
    EXPECT_EQ(server.callCount({.call = Server::Call::dataSize}), 1u);
    EXPECT_EQ(server.callCount({.call = Server::Call::get}), 1u);

    // A read that returns less than the size query promised yields only what was read.
    server.addFault({.kind = Server::Fault::Kind::shortRead});
    // The size query promises three IDs and the read delivers two, so the result must shrink to
    // two and not end in a leftover element.
    EXPECT_THAT(readUInt32ArrayProperty(hal::kProcessObjectList, hal::kScopeGlobal, hal::kSystemObject),
                ElementsAre(100, 101));

    server.addFault({.call = Server::Call::dataSize, .status = hal::kBadObject});
    // The prefix tells which of the two steps failed: Size for the size query, Read for the read
    // after it.
    EXPECT_EQ(errorOf([] { readUInt32ArrayProperty(hal::kProcessObjectList, hal::kScopeGlobal, 7); }),
              CoreAudioError(hal::kBadObject, "Size 'prs#'"));
    server.addFault({.call = Server::Call::get, .status = hal::kIllegalOperation});
    EXPECT_EQ(errorOf([] { readUInt32ArrayProperty(hal::kProcessObjectList, hal::kScopeGlobal, 1); }),
              CoreAudioError(hal::kIllegalOperation, "Read 'prs#'"));
}

TEST_F(CoreAudioHelpersTest, AnEmptyArrayIsReturnedWithoutARead) {
    ASSERT_TRUE(platform.loadScene("{}"));
    // Clears the log so that the counts below cover this one read only.
    server.clearCallLog();
    EXPECT_THAT(readUInt32ArrayProperty(hal::kProcessObjectList, hal::kScopeGlobal, hal::kSystemObject),
                IsEmpty());
    EXPECT_EQ(server.callCount({.call = Server::Call::dataSize}), 1u);
    EXPECT_EQ(server.callCount({.call = Server::Call::get}), 0u);
}

TEST_F(CoreAudioHelpersTest, ReadsADoubleAtTheGivenElement) {
    // The element comes before the object here: element 0 of device 40 has the rate, while element
    // 1 is an unknown property.
    EXPECT_EQ(readDoubleProperty(hal::kNominalSampleRate, hal::kScopeGlobal, 0, 40), 44100.0);
    EXPECT_EQ(errorOf([] { readDoubleProperty(hal::kNominalSampleRate, hal::kScopeGlobal, 1, 40); }),
              CoreAudioError(hal::kUnknownProperty, "Read 'nsrt'"));
}

// An owner as the monitors are: it holds its listener and its handler holds it weakly.
class Owner : public QObject {
public:
    int changes = 0;
    // Has to be set before listen(), which copies the pointer into the handler; a later assignment
    // would not reach it.
    int* handlerRuns = nullptr; // counts every run of the handler, owner or not
    std::unique_ptr<PropertyListener> listener;

    // The handler captures a QPointer, which becomes null when the QObject is destroyed; a plain
    // this would dangle if the handler ran after that. The run is counted before the owner is
    // checked, so a run without an owner still shows.
    void listen(AudioObjectID object, hal::PropertyAddress address) {
        listener =
            std::make_unique<PropertyListener>(object, address, [self = QPointer(this), runs = handlerRuns] {
                if (runs) ++*runs;
                if (self) ++self->changes;
            });
    }
};

TEST_F(CoreAudioHelpersTest, ListenerRunsItsHandlerLaterOnTheMainThreadUntilReleased) {
    const hal::PropertyAddress processList{hal::kProcessObjectList, hal::kScopeGlobal, hal::kMainElement};
    Owner owner;
    owner.listen(hal::kSystemObject, processList);
    EXPECT_EQ(server.listenerCount(hal::kSystemObject, processList), 1u);

    server.addProcess({.pid = 900});
    EXPECT_EQ(owner.changes, 0) << "never inside the change";
    platform.runPending();
    EXPECT_EQ(owner.changes, 1);

    // Released with a delivery on its way: the registration goes and nothing runs.
    server.removeProcess(100);
    // Released after the change but before runPending(), so changes staying at 1 shows that the
    // waiting delivery was dropped.
    owner.listener.reset();
    EXPECT_EQ(server.listenerCount(), 0u);
    platform.runPending();
    EXPECT_EQ(owner.changes, 1);
}

TEST_F(CoreAudioHelpersTest, HandlerWhoseOwnerIsGoneDoesNothing) {
    const hal::PropertyAddress processList{hal::kProcessObjectList, hal::kScopeGlobal, hal::kMainElement};
    // Kept outside the owner so that it can still be read after the owner is destroyed.
    int handlerRuns = 0;
    auto owner = std::make_unique<Owner>();
    owner->handlerRuns = &handlerRuns;
    owner->listen(hal::kSystemObject, processList);
    // The listener outlives its owner, as it can while an owner is being torn down.
    const std::unique_ptr<PropertyListener> listener = std::move(owner->listener);
    // Destroys the owner only; the listener was moved out above and stays registered, so the next
    // change still reaches its handler.
    owner.reset();

    server.addProcess({.pid = 900});
    platform.runPending();
    EXPECT_EQ(handlerRuns, 1) << "the handler ran, found no owner and touched nothing";
}

} // namespace
} // namespace mufflin
