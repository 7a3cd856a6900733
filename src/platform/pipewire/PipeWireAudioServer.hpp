#pragma once
// PipeWireAudioServer: the audio server of a real Linux desktop, answering the program's
// audio-server calls from a PipeWire graph, so everything above the platform layer works
// unchanged on the real machine.
//
// What the calls see:
// - Process objects: the processes that have audio streams, grouped by the process id the
//   stream's client reports; one plays while one of its output streams runs and records
//   while one of its input streams runs fed by a capture device. 'pbid' is the process's
//   app id (DesktopEntries). Ids are fresh for every connection to the server.
// - Output devices: the graph's sinks, the node name as UID, its description as name, the
//   transport from the device's bus, volume and mute from the sink (or its card's route),
//   shown on the scale desktop sliders use (the cube root of the linear gain), and the
//   default output from the "default" metadata. Device ids stay the same for a node name.
// - A process tap is a null sink of this client's own, which the tapped process's streams
//   are moved into (metadata "target.object") while an IO procedure reads it; a global tap
//   reads the output device's monitor. A private aggregate device pairs taps with an output
//   device, and its IO procedure is a filter node (PipeWireFilter) that reads the tap and
//   writes the device in the driver's own cycle. Streams that something else moved into one
//   of our sinks are moved out again. A stream we move is linked to that filter meanwhile, so
//   it is never without a link (see bridge()).
//
// Threads: PipeWire's loop thread keeps the graph (PipeWireGraph) and, after each change,
// computes what the calls answer and posts the listener blocks to the main thread (by value,
// through the installed Scheduler). Calls may come from any thread. Filters run their IO
// blocks on PipeWire's real-time thread. The connection is re-made when the server restarts;
// everything this client created goes with it, so nothing of ours outlives the program.
//
// Owned by the app's desktop world (chooseWorld) or a test, and installed with
// ScopedAudioServer.

#include "platform/hal/AudioServer.hpp"
#include "platform/hal/PropertyValue.hpp"

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace mufflin::platform::pipewire {

class PipeWireGraph;
class PipeWireFilter;

class PipeWireAudioServer final : public hal::AudioServer {
public:
    // `remote`: the server's socket name (empty: the environment's default server).
    explicit PipeWireAudioServer(QString remote = {});
    ~PipeWireAudioServer() override;
    PipeWireAudioServer(const PipeWireAudioServer&) = delete;
    PipeWireAudioServer& operator=(const PipeWireAudioServer&) = delete;

    // Connects and reads the graph once; false when no server answers.
    bool start();

    // AudioServer.
    hal::OSStatus getPropertyDataSize(hal::AudioObjectID object, const hal::PropertyAddress& address,
                                      std::uint32_t* size) override;
    hal::OSStatus getPropertyData(hal::AudioObjectID object, const hal::PropertyAddress& address,
                                  std::uint32_t* ioSize, void* data) override;
    hal::OSStatus setPropertyData(hal::AudioObjectID object, const hal::PropertyAddress& address,
                                  std::uint32_t size, const void* data) override;
    bool hasProperty(hal::AudioObjectID object, const hal::PropertyAddress& address) override;
    hal::OSStatus isPropertySettable(hal::AudioObjectID object, const hal::PropertyAddress& address,
                                     bool* settable) override;
    hal::OSStatus addPropertyListener(hal::AudioObjectID object, const hal::PropertyAddress& address,
                                      hal::ListenerBlock block) override;
    hal::OSStatus removePropertyListener(hal::AudioObjectID object, const hal::PropertyAddress& address,
                                         const hal::ListenerBlock& block) override;
    hal::OSStatus createProcessTap(const hal::TapDescription& description, hal::AudioObjectID* tap) override;
    hal::OSStatus destroyProcessTap(hal::AudioObjectID tap) override;
    hal::OSStatus createAggregateDevice(const QVariantMap& description, hal::AudioObjectID* device) override;
    hal::OSStatus destroyAggregateDevice(hal::AudioObjectID device) override;
    hal::OSStatus createIOProcID(hal::AudioObjectID device, hal::IOBlock block,
                                 hal::AudioDeviceIOProcID* ioProc) override;
    hal::OSStatus destroyIOProcID(hal::AudioObjectID device, hal::AudioDeviceIOProcID ioProc) override;
    hal::OSStatus startDevice(hal::AudioObjectID device, hal::AudioDeviceIOProcID ioProc) override;
    hal::OSStatus stopDevice(hal::AudioObjectID device, hal::AudioDeviceIOProcID ioProc) override;
    QString statusWords(hal::OSStatus status) const override;

    // The world as it stands, for the desktop world and tests. Any thread.
    struct ProcessInfo {
        hal::AudioObjectID id = 0;
        std::int32_t pid = 0;
        QString appID;
        bool output = false;
        bool input = false;
        friend bool operator==(const ProcessInfo&, const ProcessInfo&) = default;
    };
    std::vector<ProcessInfo> processes() const;
    hal::AudioObjectID deviceWithUID(const QString& uid) const;
    bool isConnected() const;
    // The pids of the processes with audio streams changed; runs on the main thread.
    void setOnProcessesChanged(std::function<void(const std::vector<ProcessInfo>&)> handler);

    struct Snapshot;
    struct IO;

private:
    struct Registration {
        std::uint64_t serial;
        hal::AudioObjectID object;
        hal::PropertyAddress address{};
        hal::ListenerBlock block;
    };
    struct Change {
        hal::AudioObjectID object;
        hal::PropertyAddress address{};
    };
    using Value = hal::PropertyValue;
    struct Lookup {
        hal::OSStatus status = hal::kNoError;
        Value value;
        bool settable = false;
    };

    // Loop thread, graph locked: recomputes what the calls answer and publishes changes.
    void graphChanged();
    void rebuildSnapshot(std::vector<Change>& changes);
    void lostConnection();
    // Graph locked: moves the tapped processes' streams into their taps and others out.
    void enforceRoutes();
    // Graph locked, mutex not held: the streams in sinks of ours that no running procedure
    // reads go back to their outputs, and then those sinks go.
    void releaseTaps();
    // Graph locked, mutex not held: links each stream (node -> the filter node whose hold port
    // takes it) to that hold port and waits until the links carry them, so that the move that
    // follows never leaves a stream without a link.
    void bridge(const std::map<std::uint32_t, std::uint32_t>& streams);
    // Graph locked, once per connection: targets that name a sink of ours that is not there
    // (left by a run that was killed) are cleared.
    void clearLeftTargets();

    // Lock held.
    Lookup lookup(hal::AudioObjectID object, const hal::PropertyAddress& address) const;
    hal::OSStatus store(hal::AudioObjectID object, const hal::PropertyAddress& address, std::uint32_t size,
                        const void* data, std::vector<Change>& changes);
    hal::AudioObjectID allocateId();
    bool objectExists(hal::AudioObjectID object) const;

    // Lock not held.
    void publish(const std::vector<Change>& changes);
    void deliver(std::uint64_t serial, hal::PropertyAddress address);
    hal::OSStatus setVolume(hal::AudioObjectID device, std::optional<float> scalar, std::optional<bool> mute);
    hal::OSStatus setDefaultOutput(hal::AudioObjectID device);
    struct Proc;
    void stopLocked(Proc& proc); // graph locked, mutex not held

    QString remote_;
    std::unique_ptr<PipeWireGraph> graph_;
    mutable std::mutex mutex_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::unique_ptr<Snapshot> snapshot_;
    std::unique_ptr<IO> io_;
    std::vector<Registration> registrations_;
    std::uint64_t nextSerial_ = 1;
    hal::AudioObjectID nextObjectId_ = hal::kSystemObject + 1;
    std::function<void(const std::vector<ProcessInfo>&)> onProcessesChanged_;
};

} // namespace mufflin::platform::pipewire
