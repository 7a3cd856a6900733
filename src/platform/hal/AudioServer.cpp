/*
 * Forwards each audio call to the installed server and remembers, per thread, why the last one
 * failed. Every forwarded call first clears that record through callee(); the implementation may
 * then fill it with noteFailure(), and failureReason() reads it back. A caller therefore asks for
 * the reason on the same thread, before making another call.
 */
#include "platform/hal/AudioServer.hpp"

#include <utility>

namespace mufflin::platform::hal {

namespace {

struct Failure {
    OSStatus status = kNoError;
    QString reason;
};
// One record per thread, so calls running at the same time cannot overwrite each other's reasons.
thread_local Failure lastFailure;

// The installed server, for a new call: the last call's failure is forgotten.
AudioServer& callee() {
    // Cleared before the call, not after: a reason left from an earlier failure would otherwise be
    // reported for a new one with the same status.
    lastFailure = {};
    return AudioServer::shared();
}

} // namespace

AudioServer::~AudioServer() = default;

QString AudioServer::statusWords(OSStatus) const {
    return {};
}

// Handing the status back lets an implementation note the reason and fail in one return statement.
OSStatus AudioServer::noteFailure(OSStatus status, QString reason) {
    lastFailure = {status, std::move(reason)};
    return status;
}

QString failureReason(OSStatus status) {
    if (status == kNoError || !isServerInstalled()) return {};
    // The noted words count only for the status they were noted with: after a note for kBadDevice,
    // asking about kBadObject falls through to the server's general words.
    if (lastFailure.status == status && !lastFailure.reason.isEmpty()) return lastFailure.reason;
    // Goes through server() rather than callee(), so asking leaves the record intact and can be
    // repeated.
    return server().statusWords(status);
}

AudioServer& server() {
    return AudioServer::shared();
}

bool isServerInstalled() {
    return AudioServer::isInstalled();
}

void installServer(AudioServer* server) {
    AudioServer::install(server);
}

OSStatus getPropertyDataSize(AudioObjectID object, const PropertyAddress& address, std::uint32_t* size) {
    return callee().getPropertyDataSize(object, address, size);
}

OSStatus getPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t* ioSize,
                         void* data) {
    return callee().getPropertyData(object, address, ioSize, data);
}

OSStatus setPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t size,
                         const void* data) {
    return callee().setPropertyData(object, address, size, data);
}

bool hasProperty(AudioObjectID object, const PropertyAddress& address) {
    // This clears the record too, so a check made between a failed call and failureReason() loses
    // the noted reason.
    return callee().hasProperty(object, address);
}

OSStatus isPropertySettable(AudioObjectID object, const PropertyAddress& address, bool* settable) {
    return callee().isPropertySettable(object, address, settable);
}

OSStatus addPropertyListener(AudioObjectID object, const PropertyAddress& address, ListenerBlock block) {
    // Moving the shared pointer keeps the same function object, whose address is what a later
    // removal is matched by.
    return callee().addPropertyListener(object, address, std::move(block));
}

OSStatus removePropertyListener(AudioObjectID object, const PropertyAddress& address,
                                const ListenerBlock& block) {
    return callee().removePropertyListener(object, address, block);
}

OSStatus createProcessTap(const TapDescription& description, AudioObjectID* tap) {
    return callee().createProcessTap(description, tap);
}

OSStatus destroyProcessTap(AudioObjectID tap) {
    return callee().destroyProcessTap(tap);
}

OSStatus createAggregateDevice(const QVariantMap& description, AudioObjectID* device) {
    return callee().createAggregateDevice(description, device);
}

OSStatus destroyAggregateDevice(AudioObjectID device) {
    return callee().destroyAggregateDevice(device);
}

OSStatus createIOProcID(AudioObjectID device, IOBlock block, AudioDeviceIOProcID* ioProc) {
    return callee().createIOProcID(device, std::move(block), ioProc);
}

OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID ioProc) {
    return callee().destroyIOProcID(device, ioProc);
}

OSStatus startDevice(AudioObjectID device, AudioDeviceIOProcID ioProc) {
    return callee().startDevice(device, ioProc);
}

OSStatus stopDevice(AudioObjectID device, AudioDeviceIOProcID ioProc) {
    return callee().stopDevice(device, ioProc);
}

} // namespace mufflin::platform::hal
