// Process taps, private aggregate devices and IO procedures of the simulated server: the
// calls that create, start, stop and destroy them, the properties they answer, and what
// tests can ask about them.
//
// An aggregate device is an ordinary device record as well (listed in 'dev#', answering the
// device properties), built from its main sub-device: the same output streams, rate, buffer
// size, latency and safety offset, and as input streams the sub-device's own inputs followed
// by one stream per tap. It cannot be the default output.
#include "simulated/SimulatedAudioServerIO.hpp"

#include "platform/privacy/PrivacyDatabase.hpp"

#include <QVariantList>

#include <algorithm>
#include <cstring>

namespace mufflin::platform::hal {

namespace {

// Keeps the simulated server's tables of taps, aggregate devices and IO procedures, and runs the
// calls that change them. Use builds up in order: an aggregate names existing taps by UID, a
// procedure is created on an aggregate, and only then can it be started. The calls hold mutex_
// while they ask for a planned fault, check arguments, change the tables and record the outcome.
// Stopping goes through halt, which ends the ticking, and awaitCycles, which waits for cycles in
// flight. Joining the clock's thread and publishing property changes are left until the lock is
// released.
constexpr PropertyAddress kNoAddress{};
constexpr PropertyAddress kDeviceListAddress{kDeviceList, kScopeGlobal, kMainElement};

bool isString(const QVariant& v) {
    return v.typeId() == QMetaType::QString;
}

} // namespace

// Does not lock, since mutex_ is a plain std::mutex and callers already hold it.
bool SimulatedAudioServer::isAggregate(AudioObjectID object) const {
    return io_->aggregates.contains(object);
}

// The tap has to exist, because at() throws for an unknown id. The UID is the one property
// answered here.
SimulatedAudioServer::Lookup SimulatedAudioServer::tapProperty(AudioObjectID tap,
                                                               const PropertyAddress& a) const {
    if (a.selector == kTapUID && a.scope == kScopeGlobal && a.element == kMainElement)
        return {kNoError, io_->taps.at(tap).uid, false};
    return {kUnknownProperty, {}, false};
}

// ---- Taps ----------------------------------------------------------------------------

OSStatus SimulatedAudioServer::createProcessTap(const TapDescription& description, AudioObjectID* tap) {
    std::lock_guard lock(mutex_);
    // The fault is taken before the arguments are checked, so a planned failure wins over an error
    // the call would have produced itself. Faults of another kind do not stop the call here.
    const auto fault = takeFault(Call::createTap, kSystemObject, kNoAddress, ValueKind::none);
    OSStatus status = kNoError;
    // Unknown processes matter only to a tap that lists what it reads. An exclusive tap lists what
    // it leaves out, so an unknown id there excludes nothing, and an empty list is valid and
    // covers every process.
    const bool knownProcesses = std::all_of(description.processes.begin(), description.processes.end(),
                                            [&](AudioObjectID p) { return processes_.contains(p); });
    if (fault && fault->kind == Fault::Kind::fail)
        status = fault->status;
    else if (!tap || description.uuid.isNull() || (!description.isExclusive && description.processes.empty()))
        status = kParameterError;
    else if (!description.isExclusive && !knownProcesses)
        status = kBadObject;
    else {
        // A tap lives in three places: the table by id, the index by UID that insertAggregate
        // searches, and the list that keeps creation order. Destroying it has to clear all three.
        const AudioObjectID id = allocateId({});
        io_->taps.emplace(id, IOWorld::Tap{description, tapUIDText(description.uuid)});
        io_->tapsByUID.insert(tapUIDText(description.uuid), id);
        io_->tapOrder.push_back(id);
        *tap = id;
    }
    // Failed calls are recorded too, with the status the caller receives.
    record(Call::createTap, kSystemObject, kNoAddress, status);
    return status;
}

OSStatus SimulatedAudioServer::destroyProcessTap(AudioObjectID tap) {
    // An aggregate that still lists the tap reads silence from its stream from then on.
    std::lock_guard lock(mutex_);
    const auto fault = takeFault(Call::destroyTap, kSystemObject, kNoAddress, ValueKind::none);
    OSStatus status = kNoError;
    if (fault && fault->kind == Fault::Kind::fail)
        status = fault->status;
    else if (const auto it = io_->taps.find(tap); it == io_->taps.end())
        status = kBadObject;
    else {
        // The index entry goes first because its key is read through the iterator, which the next
        // line invalidates.
        io_->tapsByUID.remove(it->second.uid);
        io_->taps.erase(it);
        std::erase(io_->tapOrder, tap);
    }
    record(Call::destroyTap, kSystemObject, kNoAddress, status);
    return status;
}

// ---- Aggregate devices ---------------------------------------------------------------

OSStatus SimulatedAudioServer::createAggregateDevice(const QVariantMap& description, AudioObjectID* device) {
    // Declared outside the lock's scope so that the change is gathered under the lock and
    // published after it. Code reached from publish can then call the server's locking methods
    // without deadlocking. A failed call publishes an empty set.
    Effects effects;
    OSStatus status = kNoError;
    {
        std::lock_guard lock(mutex_);
        const auto fault = takeFault(Call::createAggregate, kSystemObject, kNoAddress, ValueKind::none);
        if (fault && fault->kind == Fault::Kind::fail)
            status = fault->status;
        else if (!device)
            status = kParameterError;
        else
            status = insertAggregate(description, device, effects);
        record(Call::createAggregate, kSystemObject, kNoAddress, status);
    }
    publish(effects);
    return status;
}

// Needs mutex_ held. All references are resolved before anything is inserted, so an error return
// leaves the tables unchanged and out unwritten.
OSStatus SimulatedAudioServer::insertAggregate(const QVariantMap& d, AudioObjectID* out, Effects& effects) {
    // By UID through the indexes: a start with many taps makes as many aggregates.
    auto realDevice = [&](const QVariant& uid) -> const DeviceState* {
        if (!isString(uid)) return nullptr;
        const auto id = devicesByUID_.constFind(uid.toString());
        // An aggregate is refused as a sub-device, so aggregates cannot be nested.
        if (id == devicesByUID_.cend() || isAggregate(*id)) return nullptr;
        return &devices_.at(*id);
    };

    const QVariant uid = d.value(kAggregateUIDKey);
    if (!isString(uid) || uid.toString().isEmpty()) return kParameterError;
    // The UID must be new among all devices, real ones included.
    if (devicesByUID_.contains(uid.toString())) return kIllegalOperation;

    const DeviceState* main = realDevice(d.value(kAggregateMainSubDeviceKey));
    if (!main) return kBadDevice;
    // The sub-device list is only checked for existence. A missing list is read as empty and
    // passes, and the record below is built from the main sub-device alone.
    for (const QVariant& sub : d.value(kAggregateSubDeviceListKey).toList())
        if (!realDevice(sub.toMap().value(kSubDeviceUIDKey))) return kBadDevice;

    std::vector<AudioObjectID> taps;
    // The order of this list is kept, as it decides which input stream belongs to which tap.
    for (const QVariant& entry : d.value(kAggregateTapListKey).toList()) {
        const QVariant tapUID = entry.toMap().value(kSubTapUIDKey);
        const auto it =
            isString(tapUID) ? io_->tapsByUID.constFind(tapUID.toString()) : io_->tapsByUID.cend();
        if (it == io_->tapsByUID.cend()) return kBadObject;
        taps.push_back(*it);
    }

    Device record;
    record.uid = uid.toString();
    record.name = d.value(kAggregateNameKey).toString();
    record.transport = kTransportAggregate;
    record.outputStreams = main->device.outputStreams;
    // Taps follow the device's own inputs: a main sub-device with one input stream and two taps
    // gives three streams, with the taps at indexes 1 and 2. The size has to be read before the
    // vector is moved away below.
    record.inputStreams = main->device.inputStreams + std::uint32_t(taps.size());
    record.canBeDefault = false;
    record.sampleRate = main->device.sampleRate;
    record.bufferFrames = main->device.bufferFrames;
    record.latencyFrames = main->device.latencyFrames;
    record.safetyOffsetFrames = main->device.safetyOffsetFrames;
    record.outputLayout = main->device.outputLayout;
    // Built before insertDevice, while main still points at an unchanged device table; the input
    // count stored here marks where the tap streams begin.
    const IOWorld::Aggregate aggregate{d, main->device.uid, main->device.inputStreams, std::move(taps)};

    const AudioObjectID id = insertDevice(std::move(record), {});
    // No aggregate entry exists yet at this point, so a refused insertion needs no undoing.
    if (id == kUnknownObject) return kIllegalOperation;
    io_->aggregates.emplace(id, aggregate);
    io_->aggregateOrder.push_back(id);
    effects.note(kSystemObject, kDeviceListAddress);
    *out = id;
    return kNoError;
}

OSStatus SimulatedAudioServer::destroyAggregateDevice(AudioObjectID device) {
    Effects effects;
    OSStatus status = kNoError;
    std::thread clock;
    {
        std::unique_lock lock(mutex_);
        const auto fault = takeFault(Call::destroyAggregate, kSystemObject, kNoAddress, ValueKind::none);
        if (fault && fault->kind == Fault::Kind::fail)
            status = fault->status;
        else if (!isAggregate(device))
            status = kBadDevice;
        else {
            std::vector<IOProcPtr> procs;
            // The procedures leave the table before the wait below, which gives up the lock:
            // another thread can then no longer find and start them. The shared pointers in procs
            // keep them alive until their cycles are done.
            for (auto it = io_->procs.begin(); it != io_->procs.end();) {
                if (it->second->device != device) {
                    ++it;
                    continue;
                }
                procs.push_back(it->second);
                it = io_->procs.erase(it);
            }
            clock = halt(procs);
            awaitCycles(lock, procs);
            // The aggregate entry has to outlast halt, which uses it to find the main device the
            // procedures tick with. Erased earlier, it would leave them in the clock's list.
            io_->aggregates.erase(device);
            std::erase(io_->aggregateOrder, device);
            eraseDevice(device);
            effects.note(kSystemObject, kDeviceListAddress);
        }
        record(Call::destroyAggregate, kSystemObject, kNoAddress, status);
    }
    // Joined outside the lock, because the clock's thread could not finish if it still needed
    // mutex_ to wake up and leave.
    join(clock);
    publish(effects);
    return status;
}

// ---- IO procedures -------------------------------------------------------------------

OSStatus SimulatedAudioServer::createIOProcID(AudioObjectID device, IOBlock block,
                                              AudioDeviceIOProcID* ioProc) {
    std::lock_guard lock(mutex_);
    const auto fault = takeFault(Call::createIOProc, device, kNoAddress, ValueKind::none);
    OSStatus status = kNoError;
    if (fault && fault->kind == Fault::Kind::fail)
        status = fault->status;
    else if (!block || !ioProc)
        status = kParameterError;
    else if (!devices_.contains(device))
        status = kBadObject;
    else if (!isAggregate(device))
        status = kIllegalOperation; // this server runs IO on aggregate devices only
    else {
        // This only registers the procedure; it does not run before startDevice. Ids come from a
        // counter, so the id of a destroyed procedure is not handed out again by this call.
        auto proc = std::make_shared<IOProc>();
        proc->id = io_->nextProcId++;
        proc->device = device;
        proc->block = std::make_shared<const IOBlock>(std::move(block));
        io_->procs.emplace(proc->id, proc);
        *ioProc = proc->id;
    }
    record(Call::createIOProc, device, kNoAddress, status);
    return status;
}

OSStatus SimulatedAudioServer::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID ioProc) {
    OSStatus status = kNoError;
    std::thread clock;
    IOProcPtr dropped; // the block goes once no cycle can be running it
    {
        std::unique_lock lock(mutex_);
        // A null result means procFor has already put the reason into status, and nothing is
        // changed.
        dropped = procFor(Call::destroyIOProc, device, ioProc, status);
        if (dropped) {
            io_->procs.erase(ioProc);
            clock = halt({dropped});
            awaitCycles(lock, {dropped});
        }
        record(Call::destroyIOProc, device, kNoAddress, status);
    }
    join(clock);
    return status;
}

OSStatus SimulatedAudioServer::startDevice(AudioObjectID device, AudioDeviceIOProcID ioProc) {
    OSStatus status = kNoError;
    IOProcPtr proc;
    bool readsTaps = false;
    double period = 0;
    IOMode mode;
    {
        std::lock_guard lock(mutex_);
        const IOProcPtr found = procFor(Call::startIO, device, ioProc, status);
        // Starting a procedure that already runs succeeds without effect: proc stays null, and the
        // call returns before it prompts or schedules a second series of cycles.
        if (found && !found->started) {
            proc = found;
            proc->started = true;
            proc->startOrder = io_->nextStartOrder++;
            const Device& d = devices_.at(device).device;
            // The period is the length of one buffer in seconds: 512 frames at 48000 Hz give about
            // 0.0107. The guards keep a zero buffer size or rate from producing a zero period or a
            // division by zero.
            period = double(std::max<std::uint32_t>(d.bufferFrames, 1)) /
                     (d.sampleRate > 0 ? d.sampleRate : 48000);
            readsTaps = !io_->aggregates.at(device).taps.empty();
            // In free-running mode the procedure joins the clock under the lock. In scheduled mode
            // its first cycle is arranged after the lock is released, using the mode and period
            // copied here.
            if (io_->mode == IOMode::freeRunning) clockIn(proc);
        }
        mode = io_->mode;
        record(Call::startIO, device, kNoAddress, status);
    }
    if (!proc) return status;
    // Capture starting is when the system asks the user, the first time.
    if (readsTaps) promptForAudioCapture();
    if (mode == IOMode::scheduled) scheduleCycle(proc, period);
    return status;
}

OSStatus SimulatedAudioServer::stopDevice(AudioObjectID device, AudioDeviceIOProcID ioProc) {
    OSStatus status = kNoError;
    std::thread clock;
    {
        std::unique_lock lock(mutex_);
        // Stopping a procedure that is not running succeeds, as halt skips it. It stays registered
        // and can be started again.
        if (const IOProcPtr proc = procFor(Call::stopIO, device, ioProc, status)) {
            clock = halt({proc});
            awaitCycles(lock, {proc});
        }
        record(Call::stopIO, device, kNoAddress, status);
    }
    join(clock);
    return status;
}

// Shared first step of starting, stopping and destroying a procedure. An unknown id and an id that
// belongs to another device give the same error. On success status is not written, so callers set
// it to kNoError beforehand.
SimulatedAudioServer::IOProcPtr SimulatedAudioServer::procFor(Call call, AudioObjectID device,
                                                              AudioDeviceIOProcID ioProc, OSStatus& status) {
    const auto fault = takeFault(call, device, kNoAddress, ValueKind::none);
    if (fault && fault->kind == Fault::Kind::fail) {
        status = fault->status;
        return nullptr;
    }
    auto it = io_->procs.find(ioProc);
    if (it == io_->procs.end() || it->second->device != device) {
        status = kIllegalOperation;
        return nullptr;
    }
    return it->second;
}

// Needs mutex_ held and does not wait for cycles in flight; callers follow it with awaitCycles. If
// nothing ticks afterwards, it hands over the clock's thread for the caller to join once the lock
// is released. Otherwise the returned thread is empty.
std::thread SimulatedAudioServer::halt(const std::vector<IOProcPtr>& procs) {
    IOClock& clock = io_->clock;
    for (const auto& proc : procs) {
        if (!proc->started) continue;
        // A cycle in flight sees this when it finishes and leaves no output behind.
        proc->started = false;
        proc->lastOutput = {};
        // A procedure started in scheduled mode may have its next cycle waiting in the scheduler;
        // without the cancel that call would still come due after the stop.
        if (proc->nextCall && Scheduler::isInstalled()) Scheduler::shared().cancelCall(*proc->nextCall);
        proc->nextCall.reset();
        const auto aggregate = io_->aggregates.find(proc->device);
        // The clock groups procedures by the UID of the main device, so aggregates on the same
        // device share one entry. It is removed only when its last procedure leaves.
        const auto ticking = aggregate == io_->aggregates.end()
                                 ? clock.devices.end()
                                 : clock.devices.find(aggregate->second.mainUID);
        if (ticking == clock.devices.end()) continue;
        std::erase(ticking->second.procs, proc);
        if (ticking->second.procs.empty()) clock.devices.erase(ticking);
    }
    if (!clock.devices.empty() || !clock.thread.joinable()) return {};
    // Nothing ticks any more: the clock's thread ends until the next start.
    *clock.quit = true;
    io_->clockWake.notify_all();
    // Moving the thread out leaves the member empty, so a later start can assign a new one;
    // assigning over a joinable std::thread ends the program.
    return std::move(clock.thread);
}

// The wait releases the lock, so the tables may change meanwhile. Call halt first, and look up
// again whatever is needed afterwards. An empty list returns at once.
void SimulatedAudioServer::awaitCycles(std::unique_lock<std::mutex>& lock,
                                       const std::vector<IOProcPtr>& procs) {
    io_->cycleDone.wait(lock, [&] {
        return std::none_of(procs.begin(), procs.end(), [](const IOProcPtr& p) { return p->inFlight; });
    });
}

// Accepts the empty thread halt often returns. A joinable one must pass through here, because
// destroying it unjoined would call std::terminate.
void SimulatedAudioServer::join(std::thread& thread) {
    if (thread.joinable()) thread.join();
}

void SimulatedAudioServer::endProgramIO() {
    destroyAllIO();
}

void SimulatedAudioServer::destroyAllIO() {
    Effects effects;
    std::thread clock;
    std::vector<IOProcPtr> dropped;
    {
        std::unique_lock lock(mutex_);
        // The pointers are copied before the table is cleared, since halt and awaitCycles still
        // need the procedures. No fault is taken and no call is recorded on this path.
        for (auto& [id, proc] : io_->procs)
            dropped.push_back(proc);
        io_->procs.clear();
        clock = halt(dropped);
        awaitCycles(lock, dropped);
        // Uses the aggregate list to remove the device records, so it has to run before that list
        // is cleared. The change is noted only if there was an aggregate to remove.
        eraseDevices(io_->aggregateOrder);
        if (!io_->aggregates.empty()) effects.note(kSystemObject, kDeviceListAddress);
        io_->aggregates.clear();
        io_->aggregateOrder.clear();
        io_->taps.clear();
        io_->tapsByUID.clear();
        io_->tapOrder.clear();
    }
    join(clock);
    publish(effects);
}

// Needs mutex_ held by the caller. The data is a header of two 32-bit values, the procedure id and
// the stream count, followed by one 32-bit flag per stream.
OSStatus SimulatedAudioServer::storeStreamUsage(AudioObjectID device, const PropertyAddress& address,
                                                std::uint32_t size, const void* data) {
    if (!devices_.contains(device)) return kBadObject;
    if (!isAggregate(device) || (address.scope != kScopeInput && address.scope != kScopeOutput) ||
        address.element != kMainElement)
        return kUnknownProperty;
    if (size < StreamUsage::byteSize(0)) return kBadPropertySize;
    std::uint32_t header[2];
    std::memcpy(header, data, sizeof header);
    auto it = io_->procs.find(header[0]);
    if (it == io_->procs.end() || it->second->device != device) return kIllegalOperation;
    const Device& d = devices_.at(device).device;
    const std::uint32_t streams = address.scope == kScopeInput ? d.inputStreams : d.outputStreams;
    // The count must match the device's streams in that direction exactly. The size is then tested
    // again for the flags, because the first test only covered the header: three streams take 8 +
    // 3 * 4 = 20 bytes.
    if (header[1] != streams) return kParameterError;
    if (size < StreamUsage::byteSize(streams)) return kBadPropertySize;
    // Only input usage changes what a cycle delivers; output usage is accepted and kept aside.
    if (address.scope == kScopeInput) {
        // The flags are copied out, so the caller's buffer need not outlive the call. With no
        // streams the copy is skipped and the stored usage is empty.
        std::vector<std::uint32_t> flags(streams);
        if (streams) std::memcpy(flags.data(), static_cast<const char*>(data) + sizeof header, streams * 4);
        it->second->inputUsage = std::move(flags);
    }
    return kNoError;
}

// ---- Modes and knobs -----------------------------------------------------------------

void SimulatedAudioServer::setIOMode(IOMode mode) {
    std::lock_guard lock(mutex_);
    // Only stores the mode. Procedures that already run are neither moved nor stopped; startDevice
    // reads the value at the next start.
    io_->mode = mode;
}

SimulatedAudioServer::IOMode SimulatedAudioServer::ioMode() const {
    std::lock_guard lock(mutex_);
    return io_->mode;
}

bool SimulatedAudioServer::setDeviceIOStalled(AudioObjectID device, bool stalled) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(device);
    if (it == devices_.end()) return false;
    // Works for real devices and aggregates alike. isTapRead requires both the aggregate and its
    // main device to be unstalled, so stalling either one also lifts the silence of a tap that
    // mutes only while it is read.
    it->second.device.ioStalls = stalled;
    return true;
}

// ---- What exists ---------------------------------------------------------------------

std::vector<AudioObjectID> SimulatedAudioServer::processTaps() const {
    std::lock_guard lock(mutex_);
    // Returns a copy in creation order, which stays valid when taps are later destroyed.
    return io_->tapOrder;
}

std::vector<AudioObjectID> SimulatedAudioServer::aggregateDevices() const {
    std::lock_guard lock(mutex_);
    return io_->aggregateOrder;
}

std::size_t SimulatedAudioServer::liveTapCount() const {
    std::lock_guard lock(mutex_);
    return io_->taps.size();
}

std::size_t SimulatedAudioServer::liveAggregateCount() const {
    std::lock_guard lock(mutex_);
    return io_->aggregates.size();
}

std::size_t SimulatedAudioServer::liveIOProcCount() const {
    std::lock_guard lock(mutex_);
    return io_->procs.size();
}

std::size_t SimulatedAudioServer::runningIOProcCount() const {
    std::lock_guard lock(mutex_);
    // Counts procedures that were started and not stopped, even if their device is stalled.
    return std::count_if(io_->procs.begin(), io_->procs.end(),
                         [](const auto& p) { return p.second->started; });
}

std::optional<TapDescription> SimulatedAudioServer::tapDescription(AudioObjectID tap) const {
    std::lock_guard lock(mutex_);
    auto it = io_->taps.find(tap);
    if (it == io_->taps.end()) return std::nullopt;
    return it->second.description;
}

std::optional<QVariantMap> SimulatedAudioServer::aggregateDescription(AudioObjectID device) const {
    std::lock_guard lock(mutex_);
    auto it = io_->aggregates.find(device);
    if (it == io_->aggregates.end()) return std::nullopt;
    // Gives back the map as it was passed at creation, not the values derived from it for the
    // device record.
    return it->second.description;
}

std::vector<std::uint32_t> SimulatedAudioServer::inputStreamUsage(AudioDeviceIOProcID ioProc) const {
    std::lock_guard lock(mutex_);
    auto it = io_->procs.find(ioProc);
    // An empty result can mean an unknown procedure, one whose usage was never set, or a device
    // without input streams.
    return it == io_->procs.end() ? std::vector<std::uint32_t>{} : it->second->inputUsage;
}

std::uint64_t SimulatedAudioServer::ioCycleCount(AudioObjectID device) const {
    std::lock_guard lock(mutex_);
    std::uint64_t cycles = 0;
    // Adds up the procedures that exist now. With two at 10 and 4 cycles the result is 14, and
    // destroying the second brings it back to 10, so the count can fall.
    for (const auto& [id, proc] : io_->procs)
        if (proc->device == device) cycles += proc->cycles;
    return cycles;
}

} // namespace mufflin::platform::hal
