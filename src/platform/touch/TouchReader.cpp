/*
 * Runs one thread that waits with poll() on the sources and on an eventfd, cuts the bytes it reads
 * into input records and passes them through each source's parser to the handler. start() moves
 * the sources and the handler into the thread, so the two threads share only the eventfd. stop()
 * writes to it, joins the thread and only then closes it.
 */
#include "platform/touch/TouchReader.hpp"

#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mufflin::platform {

TouchReader::TouchReader() = default;

TouchReader::~TouchReader() {
    stop();
}

void TouchReader::start(std::vector<Source> sources, FrameHandler handler) {
    stop();
    if (sources.empty()) return;
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Ownership of the descriptors has passed to this call, so they are closed even though no
    // thread will run.
    if (wake_ < 0) {
        for (const Source& source : sources)
            ::close(source.fd);
        return;
    }
    thread_ = std::thread(run, std::move(sources), std::move(handler), wake_);
}

void TouchReader::stop() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // A signal may interrupt the write; giving up then would leave the join below waiting for
        // a thread nobody woke.
        while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    // Closed after the join, since the thread polls this descriptor until it ends.
    if (wake_ >= 0) ::close(wake_);
    wake_ = -1;
}

void TouchReader::run(std::vector<Source> sources, FrameHandler handler, int wake) {
    struct Reading {
        Source source;
        std::vector<char> pending; // the start of a record the last read cut off
        double lastTime = 0;
        bool open = true;
    };
    std::vector<Reading> readings;
    for (Source& source : sources)
        readings.push_back(Reading{std::move(source), {}, 0, true});

    // A source that ends mid-touch ends its fingers too.
    const auto finish = [&](Reading& reading) {
        ::close(reading.source.fd);
        // The entry stays in readings, so the pointers in polledReadings remain valid during the
        // current round.
        reading.open = false;
        const auto& states = reading.source.parser.slotStates();
        const bool touching =
            std::any_of(states.begin(), states.end(), [](const auto& s) { return s.trackingID >= 0; });
        if (touching) handler(reading.source.device, ContactFrame{reading.lastTime, {}});
    };

    const auto feed = [&](Reading& reading, const input_event& record) {
        const InputEvent event{double(record.input_event_sec) + double(record.input_event_usec) / 1e6,
                               record.type, record.code, record.value};
        reading.lastTime = event.time;
        MultitouchParser& parser = reading.source.parser;
        if (auto frame = parser.feed(event)) handler(reading.source.device, *frame);
        // True right after the report that ends a drop. Without a readable state the parser gets
        // no slots, which clears them all, and the handler sees an empty frame.
        if (parser.needsResync()) {
            const auto state = reading.source.readState ? reading.source.readState() : std::nullopt;
            handler(reading.source.device,
                    state ? parser.resync(state->currentSlot, state->slotStates) : parser.resync(0, {}));
        }
    };

    std::vector<pollfd> polled;
    std::vector<Reading*> polledReadings;
    char buffer[64 * sizeof(input_event)];
    for (;;) {
        // Both lists are rebuilt each round and share their indexes: entry 0 is the eventfd, with
        // no reading, and closed sources are left out.
        polled.assign(1, pollfd{wake, POLLIN, 0});
        polledReadings.assign(1, nullptr);
        for (Reading& reading : readings) {
            if (!reading.open) continue;
            polled.push_back(pollfd{reading.source.fd, POLLIN, 0});
            polledReadings.push_back(&reading);
        }
        if (::poll(polled.data(), nfds_t(polled.size()), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (polled[0].revents) break;

        for (std::size_t i = 1; i < polled.size(); ++i) {
            if (!polled[i].revents) continue;
            Reading& reading = *polledReadings[i];
            // A kept piece is shorter than one record, so the buffer has room for more. With
            // 24-byte records, a read of 30 bytes feeds one and keeps 6; the next read lands
            // behind those 6.
            const std::size_t kept = reading.pending.size();
            if (kept > 0) std::memcpy(buffer, reading.pending.data(), kept);
            const ssize_t count = ::read(reading.source.fd, buffer + kept, sizeof buffer - kept);
            if (count < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (count <= 0) { // the end, or the device went away
                finish(reading);
                continue;
            }
            const std::size_t total = kept + std::size_t(count);
            std::size_t offset = 0;
            for (; offset + sizeof(input_event) <= total; offset += sizeof(input_event)) {
                input_event record;
                std::memcpy(&record, buffer + offset, sizeof record);
                feed(reading, record);
            }
            reading.pending.assign(buffer + offset, buffer + total);
        }
    }
    for (Reading& reading : readings)
        if (reading.open) ::close(reading.source.fd);
}

} // namespace mufflin::platform
