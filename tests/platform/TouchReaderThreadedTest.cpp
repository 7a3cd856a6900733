// The touch reader's thread on pipes that carry recorded trackpad events: frames arrive on
// the reader's thread in order, a drop is followed by the device's state read on that
// thread, a device that goes away ends its fingers, and stop() leaves no handler running.
#include "platform/touch/TouchReader.hpp"

#include "support/InputFixtures.hpp"
#include "support/WaitFor.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace mufflin;
using platform::ContactFrame;
using platform::TouchReader;

namespace {

// A stream in place of a device node; the reader owns the reading end once started.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() { closeWrite(); }
    // Never raises SIGPIPE once the reader has closed its end.
    ssize_t trySend(const char* data, std::size_t size) const {
        return ::send(write, data, size, MSG_NOSIGNAL);
    }
    void send(const char* data, std::size_t size) const { EXPECT_EQ(trySend(data, size), ssize_t(size)); }
    void closeWrite() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

struct Received {
    std::mutex mutex;
    std::vector<std::pair<qint64, ContactFrame>> frames;
    std::vector<std::thread::id> threads;

    TouchReader::FrameHandler handler() {
        return [this](qint64 device, const ContactFrame& frame) {
            std::lock_guard lock(mutex);
            frames.emplace_back(device, frame);
            threads.push_back(std::this_thread::get_id());
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return frames.size();
    }
};

TouchReader::Source source(qint64 device, const Pipe& pipe, const test::InputFixture& fixture) {
    return TouchReader::Source{device, pipe.read, fixture.parser(), {}};
}

} // namespace

TEST(TouchReader, HandsOutTheFramesOfEachDeviceOnItsOwnThreadEvenWhenARecordArrivesInPieces) {
    const auto fixture = test::loadInputFixture("edge-slide-up.events");
    const auto expected = fixture.frames();
    const std::vector<char> bytes = fixture.bytes();
    Pipe pipe;
    Received received;
    TouchReader reader;
    reader.start({source(7, pipe, fixture)}, received.handler());

    // Cut mid-record: the reader keeps the piece until the rest comes.
    const std::size_t cut = sizeof(input_event) * 3 + 5;
    pipe.send(bytes.data(), cut);
    pipe.send(bytes.data() + cut, bytes.size() - cut);
    ASSERT_TRUE(test::waitFor([&] { return received.count() == expected.size(); }));
    reader.stop();

    std::lock_guard lock(received.mutex);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(received.frames[i].first, 7);
        EXPECT_EQ(received.frames[i].second.contacts.size(), expected[i].contacts.size());
        EXPECT_NEAR(received.frames[i].second.time, expected[i].time, 1e-6);
        EXPECT_NE(received.threads[i], std::this_thread::get_id());
    }
}

TEST(TouchReader, AfterADropReadsTheDeviceStateOnItsThread) {
    auto fixture = test::loadInputFixture("dropped.events");
    Pipe pipe;
    Received received;
    std::atomic<bool> readOnReaderThread{false};
    const auto testThread = std::this_thread::get_id();
    auto src = source(1, pipe, fixture);
    src.readState = [&, state = fixture.resyncs.at(0)] {
        readOnReaderThread = std::this_thread::get_id() != testThread;
        return std::optional(state);
    };
    TouchReader reader;
    reader.start({std::move(src)}, received.handler());
    const auto bytes = fixture.bytes();
    pipe.send(bytes.data(), bytes.size());
    ASSERT_TRUE(test::waitFor([&] { return received.count() == 3; }));
    reader.stop();
    EXPECT_TRUE(readOnReaderThread);
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.frames[1].second.contacts, (std::vector<platform::Contact>{{8, 0.5, 0.5}}));
}

TEST(TouchReader, ADeviceThatGoesAwayMidTouchEndsItsFingersAndTheOthersGoOn) {
    const auto fixture = test::loadInputFixture("edge-slide-up.events");
    const auto bytes = fixture.bytes();
    Pipe leaving, staying;
    Received received;
    TouchReader reader;
    reader.start({source(1, leaving, fixture), source(2, staying, fixture)}, received.handler());

    // The first two frames, then the device is gone with the finger still down.
    const std::size_t twoFrames = sizeof(input_event) * 14;
    leaving.send(bytes.data(), twoFrames);
    ASSERT_TRUE(test::waitFor([&] { return received.count() == 2; }));
    leaving.closeWrite();
    ASSERT_TRUE(test::waitFor([&] { return received.count() == 3; }));
    staying.send(bytes.data(), bytes.size());
    ASSERT_TRUE(test::waitFor([&] { return received.count() == 3 + fixture.frames().size(); }));
    reader.stop();

    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.frames[2].first, 1);
    EXPECT_TRUE(received.frames[2].second.contacts.empty());
    EXPECT_NEAR(received.frames[2].second.time, 0.012, 1e-6);
    EXPECT_EQ(received.frames[3].first, 2);
}

TEST(TouchReader, StopReturnsWithNoHandlerRunningWhileEventsKeepComing) {
    const auto fixture = test::loadInputFixture("edge-slide-up.events");
    const auto bytes = fixture.bytes();
    Pipe pipe;
    Received received;
    TouchReader reader;
    reader.start({source(1, pipe, fixture)}, received.handler());

    std::atomic<bool> writing{true};
    std::thread writer([&] {
        while (writing) {
            // A full buffer refuses the write; the reader catches up.
            pipe.trySend(bytes.data(), bytes.size());
            std::this_thread::yield();
        }
    });
    ASSERT_TRUE(test::waitFor([&] { return received.count() > 20; }));
    reader.stop();
    const std::size_t atStop = received.count();
    EXPECT_FALSE(reader.isRunning());
    writing = false;
    writer.join();
    EXPECT_EQ(received.count(), atStop);
}
