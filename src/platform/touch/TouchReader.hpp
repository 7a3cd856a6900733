#pragma once
// TouchReader: one thread that reads the input events of the watched trackpads and hands
// each completed contact frame to a handler, on that thread. Each source is an open file
// (the device node, or a pipe in tests) with its parser; after the kernel drops events the
// source's readState gives the device's current slots. A source that ends (unplugged) is
// closed and left out; its removal also shows up as a device change elsewhere.
//
// Made and driven on the main thread; the handler runs on the reader thread and must not
// block for long. stop() (and the destructor) returns only when the thread has ended, so no
// handler call runs after it.

#include "platform/touch/MultitouchParser.hpp"

#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace mufflin::platform {

class TouchReader {
public:
    struct State {
        int currentSlot = 0;
        std::vector<MultitouchParser::Slot> slotStates;
    };
    struct Source {
        qint64 device = 0; // the reference handed to the handler
        int fd = -1;       // owned by the reader from start() on
        MultitouchParser parser;
        // On the reader thread, after a drop; none reads as no contacts.
        std::function<std::optional<State>()> readState;
    };
    using FrameHandler = std::function<void(qint64 device, const ContactFrame& frame)>;

    TouchReader();
    ~TouchReader();
    TouchReader(const TouchReader&) = delete;
    TouchReader& operator=(const TouchReader&) = delete;

    // Stops any earlier reading, then reads these sources until stop().
    void start(std::vector<Source> sources, FrameHandler handler);
    // Ends the thread and closes the sources.
    void stop();
    bool isRunning() const { return thread_.joinable(); }

private:
    static void run(std::vector<Source> sources, FrameHandler handler, int wake);

    std::thread thread_;
    int wake_ = -1; // an eventfd that ends the thread's wait
};

} // namespace mufflin::platform
