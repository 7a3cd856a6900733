// The trackpad edge monitor with a fake set of trackpads whose frames come from a thread of
// their own, as the reader's do, and once with the real reader on recorded events.
#include "app/TrackpadEdgeMonitor.hpp"

#include "platform/touch/TouchReader.hpp"
#include "support/InputFixtures.hpp"
#include "support/TestPlatform.hpp"
#include "support/WaitFor.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

using namespace mufflin;
using platform::Contact;
using platform::ContactFrame;
using Event = EdgeSlide::Event;

namespace {

// The monitor owns this object, and the fixture keeps a plain pointer to it to steer it. Nothing
// happens by itself: a test sets the devices, calls `changed` as a hot-plug notice would, and
// pushes frames through `deliver`.
class FakeTouchpads final : public platform::Touchpads {
public:
    std::vector<Device> devices;
    QStringList unreadable;
    int lists = 0, starts = 0, stops = 0;
    std::vector<qint64> started;
    // Kept after stop, as a frame already on its way would be.
    FrameHandler handler;
    // Set only while the monitor listens for arrivals, so tests check it for empty to see whether
    // listening is on.
    std::function<void()> changed;

    Listing list() override {
        ++lists;
        return {devices, unreadable};
    }
    void start(const std::vector<qint64>& chosen, FrameHandler frameHandler) override {
        ++starts;
        started = chosen;
        handler = std::move(frameHandler);
    }
    void stop() override {
        ++stops;
        started.clear();
    }
    void watchArrivals(std::function<void()> onChange) override { changed = std::move(onChange); }
    void stopWatchingArrivals() override { changed = nullptr; }

    // One frame, handed over on a thread of its own.
    void deliver(qint64 device, double time, std::vector<Contact> contacts) {
        // Joining before returning keeps the captured references valid and makes successive calls
        // strictly ordered. Whatever the handler does directly is finished when `deliver` returns,
        // while work it posts to the main thread still waits for `runPending`.
        std::thread reader([&] { handler(device, ContactFrame{time, contacts}); });
        reader.join();
    }
};

// The default size is above the monitor's minimum, so a test that gives only a number gets a
// trackpad that is watched.
platform::Touchpads::Device trackpad(qint64 ref, double widthMM = 100, double heightMM = 60) {
    return {ref, QStringLiteral("Touchpad %1").arg(ref), false, widthMM, heightMM};
}

// `std::to_string` prints six decimals, so a step of 1/16 reads "moved 0.062500". `landed` has a
// text too, so that it would show up in a comparison if the monitor ever passed it on.
std::string describe(const Event& event) {
    switch (event.kind) {
    case Event::Kind::landed:
        return "landed";
    case Event::Kind::began:
        return "began";
    case Event::Kind::moved:
        return "moved " + std::to_string(event.dy);
    case Event::Kind::ended:
        return "ended";
    }
    return "?";
}

struct TrackpadEdgeMonitorTest : ::testing::Test {
    // Declared before the monitor, so it is set up first and destroyed after it.
    test::TestPlatform platform;
    FakeTouchpads* touchpads = nullptr;
    platform::FakePointer* pointer = nullptr;
    std::unique_ptr<TrackpadEdgeMonitor> monitor;
    std::vector<std::string> events;
    std::vector<qint64> eventDevices;
    bool allOnMainThread = true;

    TrackpadEdgeMonitorTest() {
        auto fakeTouchpads = std::make_unique<FakeTouchpads>();
        auto fakePointer = std::make_unique<platform::FakePointer>();
        touchpads = fakeTouchpads.get();
        pointer = fakePointer.get();
        touchpads->devices = {trackpad(1)};
        monitor = std::make_unique<TrackpadEdgeMonitor>(std::move(fakeTouchpads), std::move(fakePointer));
        // There is no context object, so the lambda runs directly on whichever thread emits the
        // signal. That is what makes the thread check meaningful, and one emission off the main
        // thread leaves the flag false for good.
        QObject::connect(monitor.get(), &TrackpadEdgeMonitor::slid,
                         [this](qint64 device, const Event& event) {
                             allOnMainThread = allOnMainThread && platform::Scheduler::isMainThread();
                             events.push_back(describe(event));
                             eventDevices.push_back(device);
                         });
    }

    // A finger down at the right edge at time t, then up by 1/16 per frame.
    void slideUp(qint64 device, double t, int frames, double x = 1) {
        // The loop includes `frames`, so it delivers one frame more than that: 2 gives y 0.5,
        // 0.5625 and 0.625, which is a landing, a began and one move. The finger stays down
        // afterwards, and a caller that wants the slide to end delivers an empty frame. Eighths
        // and sixteenths are exact in binary, so the distances compare exactly as text.
        for (int i = 0; i <= frames; ++i)
            touchpads->deliver(device, t + i / 8.0, {{9, x, 0.5 + i / 16.0}});
    }
};

} // namespace

TEST_F(TrackpadEdgeMonitorTest, ConfiguringTwiceChangesNothingAndANewEdgeOrWidthReachesLiveRecognisers) {
    monitor->configure(true, TrackpadEdge::right, 0.08);
    monitor->configure(true, TrackpadEdge::right, 0.08);
    EXPECT_EQ(touchpads->lists, 1);
    EXPECT_EQ(touchpads->starts, 1);
    EXPECT_TRUE(touchpads->changed);

    // x 0.875 is outside a strip of 0.08 and inside one of 0.125.
    slideUp(1, 0, 2, 0.875);
    // The lift matters: without it the next slide would continue this touch, which began outside
    // the strip, instead of landing anew.
    touchpads->deliver(1, 0.5, {});
    // A right strip of 0.125 starts at exactly 1 - 0.125 = 0.875, so this also shows that the
    // boundary belongs to the strip. The left edge below is tested on its boundary in the same
    // way.
    monitor->configure(true, TrackpadEdge::right, 0.125);
    slideUp(1, 1, 2, 0.875);
    touchpads->deliver(1, 1.5, {});
    monitor->configure(true, TrackpadEdge::left, 0.125);
    slideUp(1, 2, 1, 0.125);
    platform.runPending();
    EXPECT_EQ(events, (std::vector<std::string>{"began", "moved 0.062500", "ended", "began"}));
    EXPECT_EQ(touchpads->starts, 1) << "no restart for a setting";

    monitor->configure(false, TrackpadEdge::left, 0.125);
    monitor->configure(false, TrackpadEdge::left, 0.125);
    EXPECT_EQ(touchpads->stops, 1);
    EXPECT_FALSE(touchpads->changed);
    EXPECT_FALSE(monitor->isOn());
}

TEST_F(TrackpadEdgeMonitorTest, WatchesOnlyTrackpadsLargeEnoughAndSaysWhatItCannotRead) {
    auto mouse = trackpad(2);
    mouse.hasRelativeMotion = true;
    // The smallest accepted size is 80 by 40 mm, both included: 4 passes, while 3 is 0.01 mm too
    // narrow and 6 is 0.1 mm too low, however wide. A size of 0 by 0 does not exclude a device, so
    // 5 is kept. The second is large enough and fails only for its relative motion.
    touchpads->devices = {
        trackpad(1),           mouse, trackpad(3, 79.99, 50), trackpad(4, 80, 40), trackpad(5, 0, 0),
        trackpad(6, 200, 39.9)};
    touchpads->unreadable = {"/dev/input/event9"};
    monitor->configure(true, TrackpadEdge::right, 0.08);
    EXPECT_EQ(monitor->devices(), (std::vector<qint64>{1, 4, 5}));
    EXPECT_EQ(touchpads->started, (std::vector<qint64>{1, 4, 5}));
    EXPECT_EQ(platform.capture.messages("TrackpadEdge"),
              (QStringList{
                  "Can't read /dev/input/event9: the trackpad edge needs read access to the input devices, "
                  "which membership of the \"input\" group gives",
                  "Watching 3 trackpad(s) for edge slides, 3 with haptics"}));

    // A device left out gets no frames through.
    slideUp(2, 0, 2);
    // The fake calls the handler without looking at the chosen list, so it is the monitor that has
    // to drop these frames. On a watched trackpad the same three frames would give a began and a
    // move.
    platform.runPending();
    EXPECT_TRUE(events.empty());
}

TEST_F(TrackpadEdgeMonitorTest, BeganMovedAndEndedReachTheMainThreadInOrderLandedNever) {
    touchpads->devices = {trackpad(1), trackpad(2)};
    monitor->configure(true, TrackpadEdge::right, 0.08);
    // The two slides are interleaved to show that each trackpad is followed separately. Device 1
    // goes 0.5, 0.5625, 0.5, so its move is -0.0625, and then it lifts. Device 2 only gets as far
    // as its began and stays down.
    touchpads->deliver(1, 0, {{9, 1, 0.5}});
    touchpads->deliver(2, 0, {{4, 1, 0.25}});
    touchpads->deliver(1, 0.125, {{9, 1, 0.5625}});
    touchpads->deliver(2, 0.125, {{4, 1, 0.375}});
    touchpads->deliver(1, 0.25, {{9, 1, 0.5}});
    touchpads->deliver(1, 0.375, {});
    EXPECT_TRUE(events.empty()) << "posted, never called on the reading thread";

    platform.runPending();
    EXPECT_EQ(events, (std::vector<std::string>{"began", "began", "moved -0.062500", "ended"}));
    EXPECT_EQ(eventDevices, (std::vector<qint64>{1, 2, 1, 1}));
    EXPECT_TRUE(allOnMainThread);
}

TEST_F(TrackpadEdgeMonitorTest, ThePointerGoesBackToTheTouchDownAtBeganThenAtMostEvery200Milliseconds) {
    monitor->configure(true, TrackpadEdge::right, 0.08);
    pointer->moveTo(QPoint(640, 400));
    touchpads->deliver(1, 0, {{9, 1, 0.5}}); // lands: the place is read
    pointer->moveTo(QPoint(650, 380));       // the finger drags the pointer
    // This frame has time 0 as well, so the interval is counted from 0 and the later frame time
    // 0.2 is compared as exactly 0.2, without a rounding error from a subtraction.
    touchpads->deliver(1, 0, {{9, 1, 0.5625}});
    // Checked without `runPending`: the pointer is put back while the frame is being handled and
    // does not wait for the main thread, unlike the events.
    EXPECT_EQ(pointer->warps(), std::vector{QPoint(640, 400)});

    // Frame times 0.2 after the last return (not more) leave it; 0.25 after brings it back.
    touchpads->deliver(1, 0.125, {{9, 1, 0.625}});
    touchpads->deliver(1, 0.2, {{9, 1, 0.6875}});
    EXPECT_EQ(pointer->warps().size(), 1u);
    touchpads->deliver(1, 0.25, {{9, 1, 0.75}});
    EXPECT_EQ(pointer->warps().size(), 2u);
    // The interval counts from the latest return: 0.375 is only 0.125 after the one at 0.25,
    // though it is more than 0.2 after the first.
    touchpads->deliver(1, 0.375, {{9, 1, 0.8125}});
    EXPECT_EQ(pointer->warps().size(), 2u);

    // A pointer that cannot be read is never moved.
    touchpads->deliver(1, 1, {});
    pointer->moveTo(std::nullopt);
    slideUp(1, 2, 3);
    // With a readable pointer this slide would have added returns at 2.125, its began, and at
    // 2.375, which is 0.25 later. The place remembered from the slide before is not used in its
    // stead.
    EXPECT_EQ(pointer->warps().size(), 2u);
}

TEST_F(TrackpadEdgeMonitorTest, ARejectedSlideGoesQuietUntilTheFingerLifts) {
    monitor->configure(true, TrackpadEdge::right, 0.08);
    slideUp(1, 0, 1);
    platform.runPending();
    ASSERT_EQ(events, std::vector<std::string>{"began"});
    monitor->rejectSlide(1);
    monitor->rejectSlide(7); // not watched
    // This frame would otherwise be a move, and at 0.375 after the began it would also be due a
    // pointer return. Both stay away, and the lift that follows gives no ended.
    touchpads->deliver(1, 0.5, {{9, 1, 0.875}});
    touchpads->deliver(1, 0.625, {});
    platform.runPending();
    EXPECT_EQ(events, std::vector<std::string>{"began"});
    EXPECT_EQ(pointer->warps().size(), 1u);
}

TEST_F(TrackpadEdgeMonitorTest, AHapticTickGoesToTheInstalledPerformerForAWatchedTrackpad) {
    monitor->configure(true, TrackpadEdge::right, 0.08);
    monitor->haptic(1);
    // Device 2 is not in the list, so its tick is dropped and the count stays at one.
    monitor->haptic(2);
    EXPECT_EQ(platform.haptics.performed.size(), 1u);
}

TEST_F(TrackpadEdgeMonitorTest, ABurstOfDeviceChangesRestartsOnceASecondAfterTheLast) {
    monitor->configure(true, TrackpadEdge::right, 0.08);
    // The notices come at 0, 0.5 and 1.0 and the loop leaves the clock at 1.5. Each one starts the
    // one-second wait again, so the restart is due at 2.0: the checks fall at 1.99 and 2.01. A
    // wait that was not renewed would have fired at 1.0.
    for (int i = 0; i < 3; ++i) {
        touchpads->changed();
        platform.advance(0.5);
    }
    // Added after the last notice, so it is found only if the devices are listed when the wait
    // ends and not when the notice comes.
    touchpads->devices.push_back(trackpad(2));
    platform.advance(0.49);
    EXPECT_EQ(touchpads->starts, 1);
    platform.advance(0.02);
    EXPECT_EQ(touchpads->stops, 1);
    EXPECT_EQ(touchpads->starts, 2);
    EXPECT_EQ(monitor->devices(), (std::vector<qint64>{1, 2}));
    platform.advance(5);
    EXPECT_EQ(touchpads->starts, 2);

    // Turning off cancels a rescan on its way and stops listening for changes.
    touchpads->changed();
    monitor->configure(false, TrackpadEdge::right, 0.08);
    platform.advance(2);
    EXPECT_EQ(touchpads->starts, 2);
    EXPECT_FALSE(touchpads->changed);
}

TEST_F(TrackpadEdgeMonitorTest, FramesThatArriveAfterStoppingDoNothing) {
    monitor->configure(true, TrackpadEdge::right, 0.08);
    touchpads->deliver(1, 0, {{9, 1, 0.5}});
    monitor->configure(false, TrackpadEdge::right, 0.08);
    // The fake still holds the handler after the stop. Had the monitor stayed on, this rise of
    // 0.125 after the landing would have been a began with a pointer return.
    touchpads->deliver(1, 0.125, {{9, 1, 0.625}});
    touchpads->deliver(1, 0.25, {});
    platform.runPending();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(pointer->warps().empty());
}

namespace {

// Trackpads whose events come through the real reader from recorded fixtures.
class RecordedTouchpads final : public platform::Touchpads {
public:
    explicit RecordedTouchpads(test::InputFixture fixture) : fixture_(std::move(fixture)) {}
    ~RecordedTouchpads() override { stop(); }

    Listing list() override { return {{trackpad(1)}, {}}; }
    // Each start makes a new socket pair, whose read end stands in for the device file. The source
    // carries number 1 to match the trackpad that `list` reports.
    void start(const std::vector<qint64>&, FrameHandler handler) override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        std::vector<platform::TouchReader::Source> sources;
        sources.push_back({1, fds[0], fixture_.parser(), {}});
        writeEnd_ = fds[1];
        reader_.start(std::move(sources), std::move(handler));
    }
    // The reader is stopped before the write end is closed, so it does not meet the end of the
    // stream while running. Resetting to -1 lets the destructor call this again after the monitor
    // already has.
    void stop() override {
        reader_.stop();
        if (writeEnd_ >= 0) ::close(writeEnd_);
        writeEnd_ = -1;
    }
    void watchArrivals(std::function<void()>) override {}
    void stopWatchingArrivals() override {}

    void play() const {
        const auto bytes = fixture_.bytes();
        // `MSG_NOSIGNAL` turns a write to a closed peer into an error that fails the assertion,
        // where SIGPIPE would end the whole test program. Calling this before `start` fails here
        // too, as there is no descriptor yet.
        ASSERT_EQ(::send(writeEnd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

private:
    test::InputFixture fixture_;
    platform::TouchReader reader_;
    int writeEnd_ = -1;
};

} // namespace

TEST(TrackpadEdgeMonitorOnTheReader, ARecordedSlideArrivesAsEventsWhileSettingsChangeUnderIt) {
    test::TestPlatform platform;
    auto recorded = std::make_unique<RecordedTouchpads>(test::loadInputFixture("edge-slide-up.events"));
    RecordedTouchpads* touchpads = recorded.get();
    TrackpadEdgeMonitor monitor(std::move(recorded), std::make_unique<platform::FakePointer>());
    std::vector<std::string> events;
    QObject::connect(&monitor, &TrackpadEdgeMonitor::slid,
                     [&](qint64, const Event& event) { events.push_back(describe(event)); });

    monitor.configure(true, TrackpadEdge::right, 0.08);
    touchpads->play();
    // The widths stay wide enough for x 0.975; the recogniser follows each one.
    for (int i = 0; i < 200 && events.size() < 4; ++i) {
        // The width differs from the previous one on every pass, so no call is skipped as
        // unchanged and each reaches the recogniser while the reading thread may be feeding it.
        monitor.configure(true, TrackpadEdge::right, i % 2 ? 0.08 : 0.16);
        platform.runPending();
    }
    // The loop above can run out before the reading thread has delivered everything, so the rest
    // is awaited here, with `runPending` passed in to let posted events through.
    ASSERT_TRUE(test::waitFor([&] { return events.size() == 4; }, [&] { platform.runPending(); }));
    EXPECT_EQ(events, (std::vector<std::string>{"began", "moved 0.075000", "moved 0.075000", "ended"}));

    // Stopping and starting again while the next recording plays.
    touchpads->play();
    // The stop may cut this recording off anywhere, so it can add anything from no events to all
    // four.
    monitor.configure(false, TrackpadEdge::right, 0.08);
    monitor.configure(true, TrackpadEdge::right, 0.08);
    touchpads->play();
    // Only a lower bound can be checked: four events from the first recording and four from the
    // last, plus whatever the interrupted one got through. The closing "ended" shows that the
    // slide after the restart was followed to its lift.
    ASSERT_TRUE(test::waitFor([&] { return events.size() >= 8 && events.back() == "ended"; },
                              [&] { platform.runPending(); }));
}
