#pragma once
// SimulatedAudioServer: the in-process audio server the program talks to, driven by a
// scene (a JSON description of the processes and devices of a simulated machine).
//
// It answers the AudioServer calls from its object model (the system object, process
// objects, devices and their streams, all in one id space), delivers listener blocks on
// the main thread through the installed Scheduler, and lets tests and the demo change the
// world at run time the way the user or the system would (a process starts playing, a
// device appears, the user turns a device's volume up), firing exactly the listeners the
// real server would fire. Any call can be made to fail on demand, and every call is
// recorded in a call log, so tests can prove what the program asked and how it copes.
//
// Owned by a SimulatedWorld (the app's world on a scene, a test's TestPlatform, a
// benchmark), which installs it with ScopedAudioServer.
// Thread-safe: one mutex guards all state, and no listener block runs while it is held.
// The world-changing methods and the fault and log helpers may be called from any thread;
// deliveries always happen on the main thread (a change made while no scheduler is
// installed notifies nobody).
//
// Split by concern: SimulatedAudioServer.cpp (calls, listeners, world changes),
// SimulatedAudioServerProperties.cpp (what each object answers and accepts),
// SimulatedAudioServerFaults.cpp (fault injection and the call log),
// SimulatedAudioServerScene.cpp (the scene format; see resources/scenes/README.md),
// SimulatedAudioServerTaps.cpp (process taps, private aggregate devices, IO procedures),
// SimulatedAudioServerIO.cpp (running IO cycles: the clock thread, manual and scheduled cycles),
// SimulatedAudioServerSound.cpp (what processes play, what taps read and listeners hear).
//
// IO blocks run on the server's clock thread, each on its device's cycle (free-running
// mode), on the thread that calls runIOCycles (manual mode) or on the main thread
// (scheduled mode); never while the server's mutex is held. No cycle runs while the installed privacy
// database does not grant audio capture (platform/privacy).

#include "platform/hal/AudioServer.hpp"
#include "platform/hal/PropertyValue.hpp"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <variant>
#include <vector>

namespace mufflin::platform::hal {

// What the next manual IO cycles of the simulated server hand the blocks, where it differs
// from a plain cycle (SimulatedAudioServer::runIOCycles).
struct IOCycleOptions {
    double sampleTimeJump = 0;                   // added to the device's clock before the cycle
    std::optional<std::uint32_t> inputFrames{};  // frames per input buffer (default: the buffer size)
    std::optional<std::uint32_t> outputFrames{}; // frames per output buffer
    bool emptyInputList = false;                 // no input buffers at all
    bool tapWithoutData = false;                 // the tap streams come without data
    std::optional<std::uint32_t> tapChannels{};  // channels of the tap streams (default: 2, mono 1)
    bool noOutputBuffer = false;                 // an output list without buffers
    bool outputTimeInvalid = false;              // the output time stamp has no valid sample time
    float outputFill = 0;                        // what the output buffers hold before the block runs
    // Rewrites the last tap stream after the server filled it (interleaved samples).
    std::function<void(float* samples, std::uint32_t frames, std::uint32_t channels)> editTap{};
};

class SimulatedAudioServer final : public AudioServer {
public:
    // A process the server knows as a process object.
    struct Process {
        enum class Activation {
            none,       // not an app: a daemon or a helper of an app
            regular,    // an ordinary app with a presence in the dock
            background, // an app without one (menu-bar and agent apps)
        };

        AudioObjectID objectId = kUnknownObject; // kUnknownObject: the server picks one
        std::int32_t pid = 0;
        QString name{};
        QString executablePath{};
        QString bundleID{};
        // The app this process works for (a helper's responsible app), by bundle identifier
        // or by pid; empty and 0 when it works for itself.
        QString ownerBundleID{};
        std::int32_t ownerPid = 0;
        Activation activation = Activation::none;
        bool playing = false;   // runs output IO ('piro')
        bool recording = false; // runs input IO ('piri')
        bool isSelf = false;    // the program's own process
        // False for a process the audio server has no process object for: only the
        // machine's process table lists it (a daemon such as "screensharingd").
        bool hasProcessObject = true;

        // What the process plays while `playing`, the same on both channels.
        struct Signal {
            enum class Kind { silence, sine, noise };
            Kind kind = Kind::silence;
            double frequency = 440; // sine only, in Hz
            float level = 0;        // peak amplitude, full scale 1
            friend bool operator==(const Signal&, const Signal&) = default;
        };
        Signal signal{};

        friend bool operator==(const Process&, const Process&) = default;
    };

    // An audio device, output or input (or both); its record also holds its current state.
    struct Device {
        struct Volume {
            bool present = false;
            bool settable = false;
            float value = 0;
            friend bool operator==(const Volume&, const Volume&) = default;
        };
        struct Mute {
            bool present = false;
            bool settable = false;
            bool muted = false;
            friend bool operator==(const Mute&, const Mute&) = default;
        };
        struct DataSource {
            std::uint32_t id = 0;
            QString name{};
            friend bool operator==(const DataSource&, const DataSource&) = default;
        };

        AudioObjectID objectId = kUnknownObject; // kUnknownObject: the server picks one
        QString uid{};
        QString name{};
        std::uint32_t transport = 0;
        std::uint32_t outputStreams = 0;
        std::uint32_t inputStreams = 0;
        bool canBeDefault = true;
        double sampleRate = 48000;
        std::array<Volume, 3> volume{}; // 'volm' on elements 0 (main), 1 and 2
        Mute mute;                      // 'mute' on the main element
        std::vector<DataSource> dataSources{};
        std::uint32_t selectedDataSource = 0;
        // The system mutes the device again right after the program unmutes it (as some
        // devices do while another app holds them muted).
        bool remutesAfterUnmute = false;
        // A private aggregate: the pid of the process that created it, the only process
        // that sees it in 'dev#' (all calls here come from the program). 0: public.
        std::int32_t privateTo = 0;

        // One output stream's buffer in an IO cycle.
        struct OutputStream {
            std::uint32_t channels = 2; // interleaved
            bool hasData = true;        // false: the buffer comes without data
            friend bool operator==(const OutputStream&, const OutputStream&) = default;
        };
        std::uint32_t bufferFrames = 512;     // 'fsiz'
        std::uint32_t latencyFrames = 0;      // 'ltnc', output scope
        std::uint32_t safetyOffsetFrames = 0; // 'saft', output scope
        // One entry per output stream; empty: every output stream is an interleaved stereo buffer.
        std::vector<OutputStream> outputLayout{};
        bool ioStalls = false; // no IO cycle ever runs on it, nor on aggregates built on it

        bool isOutput() const { return outputStreams > 0; }
        friend bool operator==(const Device&, const Device&) = default;
    };

    // A whole world, as read from a scene file.
    struct Scene {
        std::vector<Process> processes{};
        std::vector<Device> devices{};
        QString defaultOutput{}; // a device UID; empty: the first device that can be the default output
        // Whether the system offers the lookup of the process responsible for another.
        bool responsibleProcessLookup = false;
    };

    // The calls a fault can target and the call log records. Later kinds (taps, aggregate
    // devices, IO procedures) add to the end.
    enum class Call {
        any,
        dataSize,
        get,
        set,
        has,
        isSettable,
        addListener,
        removeListener,
        // Recorded on the system object (taps, aggregates) or on their device (IO procs).
        createTap,
        destroyTap,
        createAggregate,
        destroyAggregate,
        createIOProc,
        destroyIOProc,
        startIO,
        stopIO
    };

    // A rule that makes matching calls misbehave. Unset filters match anything.
    struct Fault {
        enum class Kind {
            fail,      // the call returns `status` and has no effect
            noString,  // a string read returns status 0 and a null string
            shortRead, // an array read returns `droppedValues` fewer values than it had room for
        };
        static constexpr int always = -1;

        Call call = Call::any;
        std::optional<AudioObjectID> object{};
        std::optional<std::uint32_t> selector{};
        std::optional<std::uint32_t> scope{};
        std::optional<std::uint32_t> element{};
        OSStatus status = kUnspecifiedError;
        Kind kind = Kind::fail;
        int count = 1; // the next `count` matching calls, or `always`
        std::uint32_t droppedValues = 1;
        // Set: only calls on a private aggregate device (true) or on any other object (false).
        std::optional<bool> onAggregate{};
    };
    using FaultId = std::uint64_t;

    struct CallRecord {
        Call call = Call::any;
        AudioObjectID object = kUnknownObject;
        PropertyAddress address{};
        OSStatus status = kNoError; // for `has`: 0 when the property exists
        friend bool operator==(const CallRecord&, const CallRecord&) = default;
    };

    // Selects call records. Unset filters match anything.
    struct CallFilter {
        Call call = Call::any;
        std::optional<AudioObjectID> object{};
        std::optional<std::uint32_t> selector{};
        std::optional<std::uint32_t> scope{};
        std::optional<std::uint32_t> element{};
    };

    SimulatedAudioServer();
    ~SimulatedAudioServer() override;
    SimulatedAudioServer(const SimulatedAudioServer&) = delete;
    SimulatedAudioServer& operator=(const SimulatedAudioServer&) = delete;

    // AudioServer.
    OSStatus getPropertyDataSize(AudioObjectID object, const PropertyAddress& address,
                                 std::uint32_t* size) override;
    OSStatus getPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t* ioSize,
                             void* data) override;
    OSStatus setPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t size,
                             const void* data) override;
    bool hasProperty(AudioObjectID object, const PropertyAddress& address) override;
    OSStatus isPropertySettable(AudioObjectID object, const PropertyAddress& address,
                                bool* settable) override;
    OSStatus addPropertyListener(AudioObjectID object, const PropertyAddress& address,
                                 ListenerBlock block) override;
    OSStatus removePropertyListener(AudioObjectID object, const PropertyAddress& address,
                                    const ListenerBlock& block) override;

    // Scenes. Loading replaces every process and device; listeners of the system object's
    // lists and default output fire when those changed. A scene that does not parse changes
    // nothing and leaves the reason in *error.
    static std::optional<Scene> parseScene(const QJsonObject& json, QString* error = nullptr);
    // One device as a scene writes it; `where` names it in the error.
    static std::optional<Device> parseDevice(const QJsonValue& json, const QString& where,
                                             QString* error = nullptr);
    bool loadScene(const QJsonObject& json, QString* error = nullptr);
    void loadScene(const Scene& scene);
    // Changes to the world, as the user or the system would make them. Each fires the
    // listeners the change concerns, and only when a value actually changed.
    // Returns the new process's object id, or kUnknownObject when its chosen id is taken.
    // A process without a process object only joins the machine's process table (nothing
    // fires) and kUnknownObject comes back.
    AudioObjectID addProcess(Process process);
    bool removeProcess(AudioObjectID process);
    // 'piro' and 'piri' change silently; 'pir?' fires when "runs any IO" changes.
    bool setProcessRunning(AudioObjectID process, bool output, bool input);
    // Returns the new device's object id, or kUnknownObject when its id or UID is taken.
    // The first device that can be the default output becomes it when there is none.
    AudioObjectID addDevice(Device device);
    // Removing the default output makes the next eligible device the default.
    bool removeDevice(AudioObjectID device);
    // The user's volume and mute changes; they need the control present, not settable.
    bool setDeviceVolume(AudioObjectID device, std::uint32_t element, float volume);
    bool setDeviceMuted(AudioObjectID device, bool muted);
    bool setDefaultOutput(AudioObjectID device);
    bool selectDataSource(AudioObjectID device, std::uint32_t sourceId);

    // The world as it stands.
    std::optional<Process> process(AudioObjectID process) const;
    std::vector<Process> processes() const; // in 'prs#' order
    std::optional<Device> device(AudioObjectID device) const;
    std::vector<Device> devices() const; // in 'dev#' order
    AudioObjectID deviceWithUID(const QString& uid) const;
    AudioObjectID processWithPID(std::int32_t pid) const;
    AudioObjectID defaultOutput() const;
    std::int32_t selfPID() const; // 0 when the scene names no own process
    // Every process of the machine: those with a process object in 'prs#' order, then the
    // others. The system stand-ins (the process table) answer from this.
    std::vector<Process> allProcesses() const;
    // The first of them with this pid, without copying the others.
    std::optional<Process> anyProcessWithPID(std::int32_t pid) const;
    bool hasResponsibleProcessLookup() const;

    // Listener registrations, for tests: on one address of one object, or all of them.
    std::size_t listenerCount(AudioObjectID object, const PropertyAddress& address) const;
    std::size_t listenerCount() const;
    // String handles handed out and not yet released.
    int liveStringCount() const;

    // Faults. Rules are checked in the order they were added; the first that matches a call
    // (and, for noString and shortRead, the kind of value it reads) applies.
    FaultId addFault(const Fault& fault);
    void removeFault(FaultId id);
    void clearFaults();

    // The call log: every call with its object, address and status, oldest first. It keeps
    // the most recent calls only, so a long run does not grow without bound.
    std::vector<CallRecord> callLog() const;
    std::vector<CallRecord> calls(const CallFilter& filter) const;
    std::size_t callCount(const CallFilter& filter) const;
    void clearCallLog();

    // ---- Process taps, private aggregate devices and IO ----------------------------------

    OSStatus createProcessTap(const TapDescription& description, AudioObjectID* tap) override;
    OSStatus destroyProcessTap(AudioObjectID tap) override;
    OSStatus createAggregateDevice(const QVariantMap& description, AudioObjectID* device) override;
    OSStatus destroyAggregateDevice(AudioObjectID device) override;
    OSStatus createIOProcID(AudioObjectID device, IOBlock block, AudioDeviceIOProcID* ioProc) override;
    OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID ioProc) override;
    OSStatus startDevice(AudioObjectID device, AudioDeviceIOProcID ioProc) override;
    OSStatus stopDevice(AudioObjectID device, AudioDeviceIOProcID ioProc) override;

    // How IO cycles are driven. Chosen before any IO proc starts.
    enum class IOMode {
        freeRunning, // one clock thread runs each device's started procs once per buffer period (the program)
        manual,      // cycles run only in runIOCycles(), on the calling thread (tests)
        scheduled,   // cycles run on the main thread from the installed scheduler at the device's rate
    };
    void setIOMode(IOMode mode);
    IOMode ioMode() const;

    using CycleOptions = IOCycleOptions;
    // Runs `count` cycles of every started IO proc, in the order they were started (or of
    // those on one device), on the calling thread; returns how many blocks ran. Manual mode.
    int runIOCycles(int count, const CycleOptions& options = {});
    int runIOCycles(AudioObjectID device, int count, const CycleOptions& options = {});

    // What the server does when the program's process ends: every process tap, private
    // aggregate device and IO procedure it made goes at once, the IO threads all stopped
    // together. The program's objects that still name them find them gone.
    void endProgramIO();

    // Stalls or releases a device's IO (see Device::ioStalls).
    bool setDeviceIOStalled(AudioObjectID device, bool stalled);

    // What exists, so tests can prove that nothing leaks.
    std::vector<AudioObjectID> processTaps() const;      // in creation order
    std::vector<AudioObjectID> aggregateDevices() const; // in creation order
    std::size_t liveTapCount() const;
    std::size_t liveAggregateCount() const;
    std::size_t liveIOProcCount() const;
    std::size_t runningIOProcCount() const;
    std::optional<TapDescription> tapDescription(AudioObjectID tap) const;
    std::optional<QVariantMap> aggregateDescription(AudioObjectID device) const;
    // The input-stream flags last written to 'suse' for an IO proc; empty when none were.
    std::vector<std::uint32_t> inputStreamUsage(AudioDeviceIOProcID ioProc) const;
    // Blocks run so far on a device.
    std::uint64_t ioCycleCount(AudioObjectID device) const;

    // A stretch of sound: `frames` frames of `channels` interleaved channels.
    struct Sound {
        std::uint32_t channels = 0;
        std::uint32_t frames = 0;
        std::vector<float> samples{};
        float sample(std::uint32_t frame, std::uint32_t channel) const;
        float peak(std::uint32_t channel) const;
        float rms(std::uint32_t channel) const;
    };
    // What the listener hears from an output device over one buffer: on the default output,
    // the direct sound of every playing process that no muting tap silences (on channels 0
    // and 1); on any device, the last cycle's output of every running IO proc of the
    // aggregates built on it.
    Sound sink(AudioObjectID device) const;
    // The last cycle's output of a running aggregate, its output channels in stream order.
    Sound aggregateOutput(AudioObjectID device) const;

private:
    using Value = PropertyValue;
    // What an object answers at an address.
    struct Lookup {
        OSStatus status = kNoError;
        Value value;
        bool settable = false;
    };
    enum class ValueKind { none, scalar, array, string };

    // What a change did, published once the lock is released.
    struct Change {
        AudioObjectID object;
        PropertyAddress address{};
    };
    struct Effects {
        std::vector<Change> changes;
        std::vector<AudioObjectID> remutes;
        void note(AudioObjectID object, const PropertyAddress& address);
    };

    struct DeviceState {
        Device device;
        std::vector<AudioObjectID> outputStreams;
        std::vector<AudioObjectID> inputStreams;
    };
    struct Registration {
        std::uint64_t serial;
        AudioObjectID object;
        PropertyAddress address{};
        ListenerBlock block;
    };
    struct FaultRule {
        FaultId id;
        Fault fault;
    };

    // Properties (lock held).
    Lookup lookup(AudioObjectID object, const PropertyAddress& address) const;
    Lookup systemProperty(const PropertyAddress& address) const;
    Lookup processProperty(const Process& process, const PropertyAddress& address) const;
    Lookup deviceProperty(const DeviceState& state, const PropertyAddress& address) const;
    OSStatus readValue(const Value& value, std::optional<Fault::Kind> fault, std::uint32_t droppedValues,
                       std::uint32_t* ioSize, void* data) const;
    OSStatus store(AudioObjectID object, const PropertyAddress& address, std::uint32_t size, const void* data,
                   Effects& effects);
    static ValueKind valueKind(const Lookup& found);

    // World changes (lock held).
    bool objectExists(AudioObjectID object) const;
    AudioObjectID allocateId(const std::set<AudioObjectID>& reserved);
    AudioObjectID insertProcess(Process process, const std::set<AudioObjectID>& reserved);
    AudioObjectID insertDevice(Device device, const std::set<AudioObjectID>& reserved);
    void eraseDevice(AudioObjectID device);
    void eraseDevices(const std::vector<AudioObjectID>& devices);
    AudioObjectID firstDefaultCandidate() const;
    bool changeVolume(AudioObjectID device, std::uint32_t element, float volume, Effects& effects);
    bool changeMute(AudioObjectID device, bool muted, Effects& effects);
    bool changeDefaultOutput(AudioObjectID device, Effects& effects);
    bool changeDataSource(AudioObjectID device, std::uint32_t sourceId, Effects& effects);

    // Faults and the log (lock held).
    std::optional<Fault> takeFault(Call call, AudioObjectID object, const PropertyAddress& address,
                                   ValueKind kind);
    void record(Call call, AudioObjectID object, const PropertyAddress& address, OSStatus status);

    // Posts the deliveries and re-mutes of a change. Lock not held.
    void publish(const Effects& effects);
    void deliver(std::uint64_t serial, PropertyAddress address);

    mutable std::mutex mutex_;
    // Posted work holds this weakly, so nothing posted touches a server that is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<std::atomic<int>> liveStrings_ = std::make_shared<std::atomic<int>>(0);

    AudioObjectID nextObjectId_ = kSystemObject + 1;
    std::map<AudioObjectID, Process> processes_;
    std::vector<AudioObjectID> processOrder_;
    std::vector<Process> otherProcesses_; // without a process object
    // The first process with each pid, those with a process object first; made on the first
    // look-up after the processes changed, so the process table answers a whole start in
    // one pass.
    mutable std::optional<QHash<std::int32_t, const Process*>> processesByPID_;
    const Process* firstWithPID(std::int32_t pid) const; // lock held
    std::map<AudioObjectID, DeviceState> devices_;
    QHash<QString, AudioObjectID> devicesByUID_; // the same devices by UID
    std::vector<AudioObjectID> deviceOrder_;
    std::map<AudioObjectID, AudioObjectID> streams_; // stream -> its device
    AudioObjectID defaultOutput_ = kUnknownObject;
    std::int32_t selfPID_ = 0;
    bool responsibleProcessLookup_ = false;

    std::vector<Registration> registrations_;
    std::uint64_t nextSerial_ = 1;
    std::vector<FaultRule> faults_;
    FaultId nextFaultId_ = 1;
    std::deque<CallRecord> callLog_;

    // ---- Process taps, private aggregate devices and IO ----------------------------------
    // State in SimulatedAudioServerIO.hpp, private to the server's files.
    struct IOWorld;
    struct IOProc;
    struct IOClock;
    using IOProcPtr = std::shared_ptr<IOProc>;

    // Lock held.
    bool isAggregate(AudioObjectID object) const;
    Lookup tapProperty(AudioObjectID tap, const PropertyAddress& address) const;
    OSStatus storeStreamUsage(AudioObjectID device, const PropertyAddress& address, std::uint32_t size,
                              const void* data);
    OSStatus insertAggregate(const QVariantMap& description, AudioObjectID* device, Effects& effects);
    // The IO block `ioProc` of `device` that `call` acts on, or none with `status` set: an
    // injected fault's, or kIllegalOperation when the block is not the device's.
    IOProcPtr procFor(Call call, AudioObjectID device, AudioDeviceIOProcID ioProc, OSStatus& status);
    // Takes the procs out of the running state and off the clock. When no device ticks any
    // more, the clock's thread comes back for the caller to join once the lock is released.
    std::thread halt(const std::vector<IOProcPtr>& procs);
    // Waits (the lock released meanwhile) until no cycle of these procs is in flight.
    void awaitCycles(std::unique_lock<std::mutex>& lock, const std::vector<IOProcPtr>& procs);
    // Puts a started proc on its device's tick, starting the clock's thread if it is idle.
    void clockIn(const IOProcPtr& proc);
    bool isTapRead(AudioObjectID tap) const;
    bool isProcessSilenced(AudioObjectID process) const;
    // What a tap's stream carries: the signal of each playing process it covers.
    struct Voice {
        Process::Signal signal;
        std::int32_t pid;
    };
    void collectVoices(AudioObjectID tap, std::vector<Voice>& voices) const;
    // Adds the voices' sound over `frames` frames from sampleTime to every channel of an
    // interleaved block. Lock not held: it reads nothing of the server.
    static void playVoices(const Voice* begin, const Voice* end, double sampleTime, double sampleRate,
                           std::uint32_t frames, std::uint32_t channels, float* samples);
    void addDirectSound(const DeviceState& device, Sound& sound) const;

    // Lock not held.
    static void join(std::thread& thread);
    void runClock(std::shared_ptr<bool> quit); // the clock thread
    void scheduleCycle(const IOProcPtr& proc, double period);
    bool runCycle(IOProc& proc, const CycleOptions& options);
    // The three steps of a cycle: set up (lock held; false when it does not run), play the
    // taps' sound and run the block (lock not held), keep what it played (lock held).
    bool prepareCycle(IOProc& proc, const CycleOptions& options);
    static void playCycle(IOProc& proc, const CycleOptions& options);
    void finishCycle(IOProc& proc);
    // Stops and removes every IO proc, aggregate and tap (a new scene, or the server going).
    void destroyAllIO();

    std::unique_ptr<IOWorld> io_;
};

} // namespace mufflin::platform::hal
