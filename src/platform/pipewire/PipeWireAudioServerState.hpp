#pragma once
// The state behind PipeWireAudioServer's calls, private to its .cpp files: what the calls
// answer (Snapshot, rebuilt from the graph after every change) and the taps, aggregate
// devices and IO procedures the program made (IO).
//
// Both are guarded by the server's mutex. The PipeWire objects inside IO (filters, links,
// the taps' sinks) and IO's routing state are touched only with the graph's lock held
// too, the graph's lock always taken first.

#include "platform/pipewire/PipeWireAudioServer.hpp"
#include "platform/pipewire/PipeWireFilter.hpp"
#include "platform/pipewire/PipeWireGraph.hpp"

namespace mufflin::platform::pipewire {

// The device's volume scale (what desktop sliders show) from PipeWire's linear gain.
float scalarFromLinear(float linear);
float linearFromScalar(float scalar);
// The transport code of a sink, from its node's and its device's properties.
std::uint32_t transportOf(const Properties& node, const Properties* device);

struct PipeWireAudioServer::Snapshot {
    struct Process {
        hal::AudioObjectID id = 0;
        std::int32_t pid = 0;
        QString appID;
        bool output = false;
        bool input = false;
    };
    struct Device {
        hal::AudioObjectID id = 0;
        hal::AudioObjectID stream = 0;
        std::uint32_t nodeId = 0;
        QString uid, name;
        std::uint32_t transport = 0;
        Volume volume;
        std::vector<std::string> channels; // of its playback ports, in order
        std::optional<std::pair<std::uint32_t, QString>> dataSource;
    };

    std::vector<Process> processes;
    std::vector<Device> devices;
    hal::AudioObjectID defaultOutput = 0;
    double rate = 48000;
    std::uint32_t quantum = 1024;

    // Ids: processes by pid for one connection; devices (and their stream) by node name.
    std::uint64_t generation = 0;
    std::map<std::int32_t, hal::AudioObjectID> pidIds;
    std::map<std::int32_t, QString> appIDs;
    std::map<QString, std::pair<hal::AudioObjectID, hal::AudioObjectID>> deviceIds;

    const Process* process(hal::AudioObjectID id) const {
        for (const auto& p : processes)
            if (p.id == id) return &p;
        return nullptr;
    }
    const Device* device(hal::AudioObjectID id) const {
        for (const auto& d : devices)
            if (d.id == id) return &d;
        return nullptr;
    }
    const Device* deviceByUID(const QString& uid) const {
        for (const auto& d : devices)
            if (d.uid == uid) return &d;
        return nullptr;
    }
    bool hasStream(hal::AudioObjectID id) const {
        for (const auto& d : devices)
            if (d.stream == id) return true;
        return false;
    }
};

struct PipeWireAudioServer::Proc {
    hal::AudioDeviceIOProcID id = 0;
    hal::AudioObjectID device = 0;
    std::shared_ptr<const hal::IOBlock> block;
    std::unique_ptr<PipeWireFilter> filter;
    std::vector<std::uint32_t> links;
    bool started = false;
};

struct PipeWireAudioServer::IO {
    struct Tap {
        hal::AudioObjectID id = 0;
        hal::TapDescription description;
        QString uid;
        std::vector<std::int32_t> pids; // the tapped processes; empty for a global tap
        // Our null sink (none for a global tap). It is made with the tap, goes once no running
        // procedure reads it, and is made again, with the same name, by the next start; one
        // that went with an earlier connection is lost for good.
        std::string sinkName;
        std::uint32_t sinkNode = 0;
        bool lost = false;
        std::vector<std::string> channels;
        bool global() const { return description.isExclusive; }
    };
    struct Aggregate {
        hal::AudioObjectID id = 0;
        QString uid, name, mainUID;
        std::vector<hal::AudioObjectID> taps;
        hal::AudioObjectID outputStream = 0;
        std::vector<hal::AudioObjectID> inputStreams; // one per tap
    };
    using Proc = PipeWireAudioServer::Proc;

    std::map<hal::AudioObjectID, Tap> taps;
    std::map<hal::AudioObjectID, Aggregate> aggregates;
    std::vector<hal::AudioObjectID> aggregateOrder;
    std::map<hal::AudioDeviceIOProcID, std::unique_ptr<Proc>> procs;
    hal::AudioDeviceIOProcID nextProc = 1;

    // Routing (graph locked): stream node -> the name of our sink we moved it to; streams
    // we moved out of one of our sinks, until they leave it.
    std::map<std::uint32_t, std::string> moved;
    std::set<std::uint32_t> evicted;
    // Streams on their way into or out of one of our sinks: stream node -> our link from it to
    // a filter's hold port, which keeps it running until it is linked where it goes. While
    // such links are being made (holdRoutes), routes and links stay as they are.
    std::map<std::uint32_t, std::uint32_t> bridges;
    int holdRoutes = 0;
    // The connection whose leftover targets (of a run that was killed) have been cleared.
    std::uint64_t clearedGeneration = 0;
};

} // namespace mufflin::platform::pipewire
