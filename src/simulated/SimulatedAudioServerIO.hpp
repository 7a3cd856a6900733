#pragma once
// The simulated server's taps, aggregate devices and IO procedures: the state behind
// SimulatedAudioServer's IO calls. Private to the server's .cpp files.
//
// Everything here is guarded by the server's mutex, except what an IO proc's cycle runner
// owns alone (its scratch buffers, the clock it advances) and the clock thread's own list
// of the procs it is running this tick.

#include "platform/Scheduler.hpp"
#include "simulated/SimulatedAudioServer.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace mufflin::platform::hal {

struct SimulatedAudioServer::IOProc {
    AudioDeviceIOProcID id = 0;
    AudioObjectID device = kUnknownObject;
    std::shared_ptr<const IOBlock> block;
    std::vector<std::uint32_t> inputUsage; // per input stream, from 'suse'; empty: all on
    bool started = false;
    bool inFlight = false; // its block runs now (without the lock)
    std::uint64_t startOrder = 0;
    std::uint64_t cycles = 0;
    Sound lastOutput; // empty unless running

    // Scheduled mode: the pending cycle.
    std::optional<Scheduler::CallId> nextCall;

    // The cycle being run: set up under the lock, played and handed to the block without it.
    // Touched only by whoever runs this proc's cycles; they keep their room from cycle to
    // cycle, so a cycle allocates nothing once the proc has run one.
    double sampleTime = 0;
    struct Stream {
        std::uint32_t channels;
        bool hasData;
        bool isTap;
        std::size_t voicesEnd; // its voices end here in `voices`
    };
    std::vector<Stream> streams;
    std::vector<Voice> voices; // what the tap streams carry, stream after stream
    double sampleRate = 0;
    std::uint32_t inFrames = 0, outFrames = 0;
    AudioTimeStamp now{}, inputTime{}, outputTime{};
    std::vector<float> inputSamples, outputSamples;
    std::vector<AudioBuffer> inputBuffers, outputBuffers;
};

// Free-running mode: one thread is the hardware's clock for every device. Each device that
// carries started IO procs (on the aggregates built on it) has a tick at its own buffer
// period, and each tick runs one cycle of each of those procs in start order, as a real
// server's driver runs an aggregate's IO on its main device's cycle. The thread wakes at
// most once per wakeInterval and runs every tick that fell due since, back to back: waking
// is what a still program pays most for, and nothing listens to the simulated sound in
// real time.
struct SimulatedAudioServer::IOClock {
    using Time = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::milliseconds wakeInterval{40};
    struct Device {
        std::chrono::steady_clock::duration period;
        Time next;
        // Ticks run at one wake at most: a wake's worth and a few more. A clock further behind
        // (a loaded machine) carries on from now instead of catching up.
        std::int64_t mostTicks;
        std::vector<IOProcPtr> procs; // started, in start order
    };

    std::thread thread;
    // Per thread, so a clock that is ending and one that replaces it never share it.
    std::shared_ptr<bool> quit;
    Time origin, lastWake;
    std::map<QString, Device> devices; // by the UID of the device that ticks
};

struct SimulatedAudioServer::IOWorld {
    struct Tap {
        TapDescription description;
        QString uid;
    };
    struct Aggregate {
        QVariantMap description;
        QString mainUID;                   // the main sub-device, by UID
        std::uint32_t ownInputStreams = 0; // the main sub-device's input streams, ahead of the taps
        std::vector<AudioObjectID> taps;   // one input stream each, last
    };

    IOMode mode = IOMode::freeRunning;
    std::map<AudioObjectID, Tap> taps;
    QHash<QString, AudioObjectID> tapsByUID; // the same taps by UID
    std::vector<AudioObjectID> tapOrder;
    std::map<AudioObjectID, Aggregate> aggregates;
    std::vector<AudioObjectID> aggregateOrder;
    std::map<AudioDeviceIOProcID, IOProcPtr> procs;
    IOClock clock;
    std::condition_variable clockWake; // with the server's mutex
    std::condition_variable cycleDone; // a block came back; with the server's mutex
    AudioDeviceIOProcID nextProcId = 1;
    std::uint64_t nextStartOrder = 1;
};

} // namespace mufflin::platform::hal
