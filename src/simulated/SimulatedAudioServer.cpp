/*
 * Holds a simulated machine's processes, devices and streams behind one mutex and answers property
 * calls on them. A read looks the value up, asks for a planted fault and records the call. A
 * change is made under the lock while its notices gather in an Effects; publish() runs once the
 * lock is free and posts a delivery for each matching listener to the scheduler. The insert,
 * erase, change and firstWithPID helpers take no lock and count on their caller to hold it.
 */
#include "simulated/SimulatedAudioServer.hpp"

#include "platform/Scheduler.hpp"
#include "simulated/SimulatedAudioServerIO.hpp"

#include <algorithm>
#include <cmath>

namespace mufflin::platform::hal {

namespace {

// Used both to look up and to announce, so a listener hears of these changes only if it registered
// with the global scope and the main element.
constexpr PropertyAddress systemAddress(std::uint32_t selector) {
    return {selector, kScopeGlobal, kMainElement};
}

} // namespace

// Keeps each pair of object and address once, so a call that touches the same property in several
// steps still brings a listener one delivery.
void SimulatedAudioServer::Effects::note(AudioObjectID object, const PropertyAddress& address) {
    for (const auto& change : changes)
        if (change.object == object && change.address == address) return;
    changes.push_back({object, address});
}

SimulatedAudioServer::SimulatedAudioServer() : io_(std::make_unique<IOWorld>()) {}

SimulatedAudioServer::~SimulatedAudioServer() {
    destroyAllIO(); // no IO thread outlives the server
}

// ---- Calls ---------------------------------------------------------------------------

OSStatus SimulatedAudioServer::getPropertyDataSize(AudioObjectID object, const PropertyAddress& address,
                                                   std::uint32_t* size) {
    std::lock_guard lock(mutex_);
    // The lookup comes before the fault because takeFault() is told the kind of value found. A
    // failing fault wins over a null size, and that over the lookup's own error; the call is
    // recorded with whichever status came out.
    const Lookup found = lookup(object, address);
    const auto fault = takeFault(Call::dataSize, object, address, valueKind(found));
    OSStatus status = kNoError;
    if (fault && fault->kind == Fault::Kind::fail)
        status = fault->status;
    else if (!size)
        status = kParameterError;
    else if (found.status != kNoError)
        status = found.status;
    else
        *size = propertyValueSize(found.value);
    record(Call::dataSize, object, address, status);
    return status;
}

OSStatus SimulatedAudioServer::getPropertyData(AudioObjectID object, const PropertyAddress& address,
                                               std::uint32_t* ioSize, void* data) {
    std::lock_guard lock(mutex_);
    const Lookup found = lookup(object, address);
    const auto fault = takeFault(Call::get, object, address, valueKind(found));
    OSStatus status = kNoError;
    // A fault of another kind does not end the call here. It goes on to readValue() with its kind
    // and droppedValues, and so has an effect only when the pointers and the lookup are in order.
    if (fault && fault->kind == Fault::Kind::fail)
        status = fault->status;
    else if (!ioSize || !data)
        status = kParameterError;
    else if (found.status != kNoError)
        status = found.status;
    else
        status = readValue(found.value, fault ? std::optional(fault->kind) : std::nullopt,
                           fault ? fault->droppedValues : 0, ioSize, data);
    record(Call::get, object, address, status);
    return status;
}

OSStatus SimulatedAudioServer::setPropertyData(AudioObjectID object, const PropertyAddress& address,
                                               std::uint32_t size, const void* data) {
    // Lives outside the locked block: store() fills it under the mutex, and publish() takes the
    // mutex again to match listeners.
    Effects effects;
    OSStatus status = kNoError;
    {
        std::lock_guard lock(mutex_);
        const auto fault = takeFault(Call::set, object, address, ValueKind::none);
        if (fault && fault->kind == Fault::Kind::fail)
            status = fault->status;
        else if (!data)
            status = kParameterError;
        else
            status = store(object, address, size, data, effects);
        record(Call::set, object, address, status);
    }
    // Called whatever the status; with nothing noted it returns at once.
    publish(effects);
    return status;
}

bool SimulatedAudioServer::hasProperty(AudioObjectID object, const PropertyAddress& address) {
    std::lock_guard lock(mutex_);
    const Lookup found = lookup(object, address);
    const auto fault = takeFault(Call::has, object, address, ValueKind::none);
    // The answer is whether the status is kNoError, so a failing fault makes an existing property
    // look absent.
    const OSStatus status = fault && fault->kind == Fault::Kind::fail ? fault->status : found.status;
    record(Call::has, object, address, status);
    return status == kNoError;
}

OSStatus SimulatedAudioServer::isPropertySettable(AudioObjectID object, const PropertyAddress& address,
                                                  bool* settable) {
    // On any failure *settable keeps what the caller had put there.
    std::lock_guard lock(mutex_);
    const Lookup found = lookup(object, address);
    const auto fault = takeFault(Call::isSettable, object, address, ValueKind::none);
    OSStatus status = kNoError;
    if (fault && fault->kind == Fault::Kind::fail)
        status = fault->status;
    else if (!settable)
        status = kParameterError;
    else if (found.status != kNoError)
        status = found.status;
    else
        *settable = found.settable;
    record(Call::isSettable, object, address, status);
    return status;
}

OSStatus SimulatedAudioServer::addPropertyListener(AudioObjectID object, const PropertyAddress& address,
                                                   ListenerBlock block) {
    std::lock_guard lock(mutex_);
    const auto fault = takeFault(Call::addListener, object, address, ValueKind::none);
    OSStatus status = kNoError;
    if (fault && fault->kind == Fault::Kind::fail)
        status = fault->status;
    else if (!block)
        status = kParameterError;
    else if (!objectExists(object))
        status = kBadObject;
    else {
        // Adding the same object, address and block again is no error, but it leaves a single
        // registration, so one removal is enough.
        const bool known =
            std::any_of(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
                return r.object == object && r.address == address && r.block == block;
            });
        // The serial belongs to this registration alone. A block that is removed and added again
        // gets a new one, so a delivery posted for the old registration does not reach the new.
        if (!known) registrations_.push_back({nextSerial_++, object, address, std::move(block)});
    }
    record(Call::addListener, object, address, status);
    return status;
}

OSStatus SimulatedAudioServer::removePropertyListener(AudioObjectID object, const PropertyAddress& address,
                                                      const ListenerBlock& block) {
    // The registration goes before this returns; a delivery already posted for it finds it
    // gone and does nothing. Removal works after the object itself has gone.
    ListenerBlock dropped;
    std::lock_guard lock(mutex_);
    const auto fault = takeFault(Call::removeListener, object, address, ValueKind::none);
    OSStatus status = kNoError;
    if (fault && fault->kind == Fault::Kind::fail)
        status = fault->status;
    else {
        auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
            return r.object == object && r.address == address && r.block == block;
        });
        // A second removal of the same listener ends here, as does one with a different address.
        if (it == registrations_.end())
            status = kIllegalOperation;
        else {
            // Moved out so that erase() does not destroy the listener under the lock. dropped is
            // declared before the lock, so it is destroyed after the mutex is free, and whatever
            // the listener owned may then call the server.
            dropped = std::move(it->block);
            registrations_.erase(it);
        }
    }
    record(Call::removeListener, object, address, status);
    return status;
}

// ---- Delivery ------------------------------------------------------------------------

void SimulatedAudioServer::publish(const Effects& effects) {
    // Without a scheduler the state still changes, but no listener is called and no remute
    // follows.
    if ((effects.changes.empty() && effects.remutes.empty()) || !Scheduler::isInstalled()) return;
    struct Delivery {
        std::uint64_t serial;
        PropertyAddress address;
    };
    std::vector<Delivery> deliveries;
    {
        std::lock_guard lock(mutex_);
        // Deliveries are gathered in the order of the changes, and for one change in the order of
        // registration. Only the serial is kept and not the block, so that deliver() can tell
        // whether the registration still stands.
        for (const auto& change : effects.changes)
            for (const auto& r : registrations_)
                if (r.object == change.object && r.address == change.address)
                    deliveries.push_back({r.serial, change.address});
    }
    auto& scheduler = Scheduler::shared();
    // The posted work may run after the server has gone. The weak pointer has expired by then, and
    // it is checked before anything is reached through this.
    const std::weak_ptr<int> alive = alive_;
    for (const auto& d : deliveries)
        scheduler.post([this, alive, d] {
            if (alive.lock()) deliver(d.serial, d.address);
        });
    // Posted and not made here, so the remute is a change of its own, with its own notice, after
    // the call that unmuted has finished.
    for (AudioObjectID device : effects.remutes)
        scheduler.post([this, alive, device] {
            if (alive.lock()) setDeviceMuted(device, true);
        });
}

void SimulatedAudioServer::deliver(std::uint64_t serial, PropertyAddress address) {
    ListenerBlock block;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(registrations_.begin(), registrations_.end(),
                               [&](const Registration& r) { return r.serial == serial; });
        if (it == registrations_.end()) return; // removed since the change
        // Copied so that the listener runs without the lock: it can call the server, and even
        // remove its own registration, while the copy keeps it there until it returns.
        block = it->block;
    }
    (*block)(1, &address);
}

std::size_t SimulatedAudioServer::listenerCount(AudioObjectID object, const PropertyAddress& address) const {
    std::lock_guard lock(mutex_);
    return std::count_if(registrations_.begin(), registrations_.end(),
                         [&](const Registration& r) { return r.object == object && r.address == address; });
}

std::size_t SimulatedAudioServer::listenerCount() const {
    std::lock_guard lock(mutex_);
    return registrations_.size();
}

int SimulatedAudioServer::liveStringCount() const {
    // Needs no mutex: the counter is atomic, and relaxed order is enough because no other data is
    // read on the strength of it.
    return liveStrings_->load(std::memory_order_relaxed);
}

// ---- The world -----------------------------------------------------------------------

bool SimulatedAudioServer::objectExists(AudioObjectID object) const {
    // Processes, devices, streams and taps share one range of ids with the system object, so an id
    // is free only when none of these has it.
    return object == kSystemObject || processes_.contains(object) || devices_.contains(object) ||
           streams_.contains(object) || io_->taps.contains(object);
}

AudioObjectID SimulatedAudioServer::allocateId(const std::set<AudioObjectID>& reserved) {
    // With nextObjectId_ at 40, 40 in use and 41 reserved, this returns 42 and leaves the counter
    // at 43. The counter does not go back when an object is removed, so its id is not picked
    // again.
    while (objectExists(nextObjectId_) || reserved.contains(nextObjectId_))
        ++nextObjectId_;
    return nextObjectId_++;
}

AudioObjectID SimulatedAudioServer::insertProcess(Process process, const std::set<AudioObjectID>& reserved) {
    // The index holds pointers into the process containers. It is dropped on every insert or
    // removal, as it could dangle or miss the new pid, and firstWithPID() builds it again when
    // next asked.
    processesByPID_.reset();
    // Such a process is kept, but apart and without an id. The kUnknownObject returned is no
    // failure here, though addProcess() sees the same value as for a refused one and announces
    // neither.
    if (!process.hasProcessObject) {
        process.objectId = kUnknownObject;
        otherProcesses_.push_back(std::move(process));
        return kUnknownObject;
    }
    if (process.objectId == kUnknownObject)
        process.objectId = allocateId(reserved);
    else if (objectExists(process.objectId))
        return kUnknownObject;
    const AudioObjectID id = process.objectId;
    processes_.emplace(id, std::move(process));
    processOrder_.push_back(id);
    return id;
}

AudioObjectID SimulatedAudioServer::insertDevice(Device device, const std::set<AudioObjectID>& reserved) {
    // A UID leads to one device, so a second device with the same one is refused before an id is
    // spent on it.
    if (devicesByUID_.contains(device.uid)) return kUnknownObject;
    if (device.objectId == kUnknownObject)
        device.objectId = allocateId(reserved);
    else if (objectExists(device.objectId))
        return kUnknownObject;
    const AudioObjectID id = device.objectId;
    DeviceState state{std::move(device), {}, {}};
    // Each stream is an object of its own, and streams_ leads from its id back to the device.
    // eraseDevices() takes out the same entries by the lists filled here.
    for (std::uint32_t i = 0; i < state.device.outputStreams; ++i) {
        state.outputStreams.push_back(allocateId(reserved));
        streams_.emplace(state.outputStreams.back(), id);
    }
    for (std::uint32_t i = 0; i < state.device.inputStreams; ++i) {
        state.inputStreams.push_back(allocateId(reserved));
        streams_.emplace(state.inputStreams.back(), id);
    }
    // Comes before the emplace, which moves state and its UID away.
    devicesByUID_.insert(state.device.uid, id);
    devices_.emplace(id, std::move(state));
    deviceOrder_.push_back(id);
    return id;
}

void SimulatedAudioServer::eraseDevice(AudioObjectID device) {
    eraseDevices({device});
}

// The device, its streams, its UID and its place in the order go together: a UID left behind would
// make insertDevice() refuse the device when it comes back. Ids that are not there are skipped.
// The default output and the notices are left to the caller.
void SimulatedAudioServer::eraseDevices(const std::vector<AudioObjectID>& devices) {
    std::set<AudioObjectID> erased;
    for (AudioObjectID device : devices) {
        auto it = devices_.find(device);
        if (it == devices_.end()) continue;
        for (AudioObjectID stream : it->second.outputStreams)
            streams_.erase(stream);
        for (AudioObjectID stream : it->second.inputStreams)
            streams_.erase(stream);
        devicesByUID_.remove(it->second.device.uid);
        devices_.erase(it);
        erased.insert(device);
    }
    // One pass over the order, however many go.
    std::erase_if(deviceOrder_, [&](AudioObjectID id) { return erased.contains(id); });
}

// Goes by the order in which devices came and not by id. A device tied to one process through
// privateTo is passed over, and with no candidate the machine has no default output.
AudioObjectID SimulatedAudioServer::firstDefaultCandidate() const {
    for (AudioObjectID id : deviceOrder_) {
        const Device& d = devices_.at(id).device;
        if (d.isOutput() && d.canBeDefault && d.privateTo == 0) return id;
    }
    return kUnknownObject;
}

void SimulatedAudioServer::loadScene(const Scene& scene) {
    destroyAllIO(); // taps and aggregates belong to the world being replaced
    Effects effects;
    {
        std::lock_guard lock(mutex_);
        // Kept to compare at the end. Only ids are compared, so a new scene that ends up with the
        // same ids in the same order brings no notice, even if names or volumes differ.
        const auto oldProcesses = processOrder_;
        const auto oldDevices = deviceOrder_;
        const auto oldDefault = defaultOutput_;
        processes_.clear();
        processOrder_.clear();
        otherProcesses_.clear();
        processesByPID_.reset();
        // Each turn shortens deviceOrder_, which ends the loop. That relies on deviceOrder_ and
        // devices_ holding the same ids: eraseDevices() skips an id without a device and would
        // leave it in front for ever.
        while (!deviceOrder_.empty())
            eraseDevice(deviceOrder_.front());

        // Ids the scene chooses are kept free of the ones the server picks.
        std::set<AudioObjectID> reserved;
        // All the chosen ids are gathered before the first insert. A process without an id could
        // otherwise be given the one that a later device asks for, and insertDevice() would then
        // refuse that device.
        for (const auto& p : scene.processes)
            if (p.objectId != kUnknownObject) reserved.insert(p.objectId);
        for (const auto& d : scene.devices)
            if (d.objectId != kUnknownObject) reserved.insert(d.objectId);
        selfPID_ = 0;
        for (const auto& p : scene.processes) {
            insertProcess(p, reserved);
            // The first process marked as self counts, and 0 means that none has been found yet.
            if (p.isSelf && !selfPID_) selfPID_ = p.pid;
        }
        for (const auto& d : scene.devices)
            insertDevice(d, reserved);
        responsibleProcessLookup_ = scene.responsibleProcessLookup;

        // The first candidate is the fallback for a scene that names no default or names a UID it
        // does not have. A named device is taken as it is, without a look at canBeDefault.
        defaultOutput_ = firstDefaultCandidate();
        for (AudioObjectID id : deviceOrder_)
            if (!scene.defaultOutput.isEmpty() && devices_.at(id).device.uid == scene.defaultOutput)
                defaultOutput_ = id;

        if (processOrder_ != oldProcesses) effects.note(kSystemObject, systemAddress(kProcessObjectList));
        if (deviceOrder_ != oldDevices) effects.note(kSystemObject, systemAddress(kDeviceList));
        if (defaultOutput_ != oldDefault) effects.note(kSystemObject, systemAddress(kDefaultOutputDevice));
    }
    publish(effects);
}

AudioObjectID SimulatedAudioServer::addProcess(Process process) {
    Effects effects;
    AudioObjectID id;
    {
        std::lock_guard lock(mutex_);
        if (process.isSelf && !selfPID_) selfPID_ = process.pid;
        id = insertProcess(std::move(process), {});
        if (id != kUnknownObject) effects.note(kSystemObject, systemAddress(kProcessObjectList));
    }
    publish(effects);
    return id;
}

bool SimulatedAudioServer::removeProcess(AudioObjectID process) {
    Effects effects;
    {
        std::lock_guard lock(mutex_);
        // erase() returns how many went, so 0 is an unknown id. Processes without an audio object
        // have no id and cannot be removed this way.
        if (!processes_.erase(process)) return false;
        processesByPID_.reset();
        std::erase(processOrder_, process);
        effects.note(kSystemObject, systemAddress(kProcessObjectList));
    }
    publish(effects);
    return true;
}

bool SimulatedAudioServer::setProcessRunning(AudioObjectID process, bool output, bool input) {
    Effects effects;
    {
        std::lock_guard lock(mutex_);
        auto it = processes_.find(process);
        if (it == processes_.end()) return false;
        Process& p = it->second;
        // The property tells of playing or recording together. An app that plays and then also
        // records was already running, so both flags are stored but no listener is called.
        const bool wasRunning = p.playing || p.recording;
        p.playing = output;
        p.recording = input;
        if (wasRunning != (output || input)) effects.note(process, systemAddress(kProcessIsRunning));
    }
    publish(effects);
    return true;
}

AudioObjectID SimulatedAudioServer::addDevice(Device device) {
    Effects effects;
    AudioObjectID id;
    {
        std::lock_guard lock(mutex_);
        id = insertDevice(std::move(device), {});
        if (id == kUnknownObject) return id;
        effects.note(kSystemObject, systemAddress(kDeviceList));
        // Only fills an empty place; a new device does not take over from a default that exists.
        // For a device with inputs only, the search may find nothing again, and then no change is
        // noted.
        if (defaultOutput_ == kUnknownObject) changeDefaultOutput(firstDefaultCandidate(), effects);
    }
    publish(effects);
    return id;
}

bool SimulatedAudioServer::removeDevice(AudioObjectID device) {
    Effects effects;
    {
        std::lock_guard lock(mutex_);
        if (!devices_.contains(device) || isAggregate(device))
            return false; // aggregates go by their own call
        eraseDevice(device);
        effects.note(kSystemObject, systemAddress(kDeviceList));
        // Comes after the erase, so that the search cannot pick the device that is going. With no
        // candidate left the default becomes kUnknownObject.
        if (defaultOutput_ == device) changeDefaultOutput(firstDefaultCandidate(), effects);
    }
    publish(effects);
    return true;
}

bool SimulatedAudioServer::setDeviceVolume(AudioObjectID device, std::uint32_t element, float volume) {
    Effects effects;
    bool done;
    {
        std::lock_guard lock(mutex_);
        done = changeVolume(device, element, volume, effects);
    }
    publish(effects);
    return done;
}

bool SimulatedAudioServer::setDeviceMuted(AudioObjectID device, bool muted) {
    Effects effects;
    bool done;
    {
        std::lock_guard lock(mutex_);
        done = changeMute(device, muted, effects);
    }
    // The system undoes only the program's unmutes, never the user's.
    effects.remutes.clear();
    publish(effects);
    return done;
}

bool SimulatedAudioServer::setDefaultOutput(AudioObjectID device) {
    Effects effects;
    bool done;
    {
        std::lock_guard lock(mutex_);
        // changeDefaultOutput() accepts any id, as the calls above need it to set none at all, so
        // an unknown device has to be turned away here.
        done = devices_.contains(device) && changeDefaultOutput(device, effects);
    }
    publish(effects);
    return done;
}

bool SimulatedAudioServer::selectDataSource(AudioObjectID device, std::uint32_t sourceId) {
    Effects effects;
    bool done;
    {
        std::lock_guard lock(mutex_);
        done = changeDataSource(device, sourceId, effects);
    }
    publish(effects);
    return done;
}

// The result tells whether the control could be set, not whether it moved: setting the value it
// already has returns true and notes nothing. The element is both the index in the device's list
// and part of the address announced.
bool SimulatedAudioServer::changeVolume(AudioObjectID device, std::uint32_t element, float volume,
                                        Effects& effects) {
    auto it = devices_.find(device);
    if (it == devices_.end() || element >= it->second.device.volume.size()) return false;
    auto& control = it->second.device.volume[element];
    // Infinities and NaN are refused before the clamp, which would turn the first into an end of
    // the range and let NaN through. A finite 1.4 is stored as 1.
    if (!control.present || !std::isfinite(volume)) return false;
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (control.value != volume) {
        control.value = volume;
        effects.note(device, {kVolumeScalar, kScopeOutput, element});
    }
    return true;
}

bool SimulatedAudioServer::changeMute(AudioObjectID device, bool muted, Effects& effects) {
    auto it = devices_.find(device);
    if (it == devices_.end()) return false;
    Device& d = it->second.device;
    if (!d.mute.present) return false;
    if (d.mute.muted != muted) {
        d.mute.muted = muted;
        effects.note(device, {kMute, kScopeOutput, kMainElement});
        // Reached only on a real change from muted to unmuted. It just names the device; publish()
        // posts the remute, and setDeviceMuted() drops it.
        if (!muted && d.remutesAfterUnmute) effects.remutes.push_back(device);
    }
    return true;
}

bool SimulatedAudioServer::changeDefaultOutput(AudioObjectID device, Effects& effects) {
    if (defaultOutput_ != device) {
        defaultOutput_ = device;
        effects.note(kSystemObject, systemAddress(kDefaultOutputDevice));
    }
    // True also when the device already was the default, in which case nothing is noted.
    return true;
}

bool SimulatedAudioServer::changeDataSource(AudioObjectID device, std::uint32_t sourceId, Effects& effects) {
    auto it = devices_.find(device);
    if (it == devices_.end()) return false;
    Device& d = it->second.device;
    // A source must be one the device lists, so an unknown id leaves the selection as it was.
    const bool known = std::any_of(d.dataSources.begin(), d.dataSources.end(),
                                   [&](const Device::DataSource& s) { return s.id == sourceId; });
    if (!known) return false;
    if (d.selectedDataSource != sourceId) {
        d.selectedDataSource = sourceId;
        effects.note(device, {kDataSource, kScopeOutput, kMainElement});
    }
    return true;
}

// Gives a copy, which stays readable once the lock is free but does not follow later changes.
std::optional<SimulatedAudioServer::Process> SimulatedAudioServer::process(AudioObjectID process) const {
    std::lock_guard lock(mutex_);
    auto it = processes_.find(process);
    if (it == processes_.end()) return std::nullopt;
    return it->second;
}

std::vector<SimulatedAudioServer::Process> SimulatedAudioServer::processes() const {
    std::lock_guard lock(mutex_);
    std::vector<Process> result;
    // Follows the order in which the processes came. at() throws for an id without an entry, so
    // processOrder_ and processes_ have to change together.
    for (AudioObjectID id : processOrder_)
        result.push_back(processes_.at(id));
    return result;
}

std::optional<SimulatedAudioServer::Device> SimulatedAudioServer::device(AudioObjectID device) const {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(device);
    if (it == devices_.end()) return std::nullopt;
    return it->second.device;
}

std::vector<SimulatedAudioServer::Device> SimulatedAudioServer::devices() const {
    std::lock_guard lock(mutex_);
    std::vector<Device> result;
    for (AudioObjectID id : deviceOrder_)
        result.push_back(devices_.at(id).device);
    return result;
}

AudioObjectID SimulatedAudioServer::deviceWithUID(const QString& uid) const {
    std::lock_guard lock(mutex_);
    // An unknown UID gives kUnknownObject, the same value insertDevice() returns on refusal.
    return devicesByUID_.value(uid, kUnknownObject);
}

const SimulatedAudioServer::Process* SimulatedAudioServer::firstWithPID(std::int32_t pid) const {
    // Builds the index on the first question after a change, so even this const method writes and
    // needs the lock. Processes with an audio object go in first and the first of a pid stays: if
    // both kinds have pid 300, the one with an object is found. Changing flags in place, as
    // setProcessRunning() does, leaves the pointers good.
    if (!processesByPID_) {
        auto& index = processesByPID_.emplace();
        index.reserve(qsizetype(processOrder_.size() + otherProcesses_.size()));
        for (AudioObjectID id : processOrder_)
            if (const Process& p = processes_.at(id); !index.contains(p.pid)) index.insert(p.pid, &p);
        for (const Process& p : otherProcesses_)
            if (!index.contains(p.pid)) index.insert(p.pid, &p);
    }
    return processesByPID_->value(pid, nullptr);
}

AudioObjectID SimulatedAudioServer::processWithPID(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    const Process* p = firstWithPID(pid);
    // kUnknownObject stands both for a pid that is not there and for a process without an audio
    // object; anyProcessWithPID() tells the two apart.
    return p ? p->objectId : kUnknownObject;
}

AudioObjectID SimulatedAudioServer::defaultOutput() const {
    std::lock_guard lock(mutex_);
    return defaultOutput_;
}

std::int32_t SimulatedAudioServer::selfPID() const {
    std::lock_guard lock(mutex_);
    return selfPID_;
}

std::vector<SimulatedAudioServer::Process> SimulatedAudioServer::allProcesses() const {
    std::lock_guard lock(mutex_);
    std::vector<Process> result;
    for (AudioObjectID id : processOrder_)
        result.push_back(processes_.at(id));
    // Those without an audio object come last, whenever they were added.
    result.insert(result.end(), otherProcesses_.begin(), otherProcesses_.end());
    return result;
}

std::optional<SimulatedAudioServer::Process> SimulatedAudioServer::anyProcessWithPID(std::int32_t pid) const {
    std::lock_guard lock(mutex_);
    // Copied while the lock is held, because the pointer belongs to an index that the next insert
    // or removal drops.
    if (const Process* p = firstWithPID(pid)) return *p;
    return std::nullopt;
}

bool SimulatedAudioServer::hasResponsibleProcessLookup() const {
    std::lock_guard lock(mutex_);
    return responsibleProcessLookup_;
}

} // namespace mufflin::platform::hal
