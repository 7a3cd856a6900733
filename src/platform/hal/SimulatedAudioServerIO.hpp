#pragma once
// The simulated server's taps, aggregate devices and IO procedures: the state behind
// SimulatedAudioServer's IO calls. Private to the server's .cpp files.
//
// Everything here is guarded by the server's mutex, except what an IO proc's cycle runner
// owns alone (its scratch buffers, the clock it advances) and the wake-up of its thread.

#include "platform/Scheduler.hpp"
#include "platform/hal/SimulatedAudioServer.hpp"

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
    std::uint64_t startOrder = 0;
    std::uint64_t cycles = 0;
    Sound lastOutput; // empty unless running

    // Free-running mode: the thread and how to end its wait for good (one per thread).
    struct Wake {
        std::mutex mutex;
        std::condition_variable condition;
        bool quit = false;
    };
    std::thread thread;
    std::shared_ptr<Wake> wake;
    // Scheduled mode: the pending cycle.
    std::optional<Scheduler::CallId> nextCall;

    // Touched only by whoever runs this proc's cycles.
    double sampleTime = 0;
    std::vector<float> inputSamples, outputSamples;
    std::vector<AudioBuffer> inputBuffers, outputBuffers;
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
    AudioDeviceIOProcID nextProcId = 1;
    std::uint64_t nextStartOrder = 1;
};

} // namespace mufflin::platform::hal
