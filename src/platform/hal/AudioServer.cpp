#include "platform/hal/AudioServer.hpp"

#include <utility>

namespace mufflin::platform::hal {

AudioServer::~AudioServer() = default;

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
    return server().getPropertyDataSize(object, address, size);
}

OSStatus getPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t* ioSize,
                         void* data) {
    return server().getPropertyData(object, address, ioSize, data);
}

OSStatus setPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t size,
                         const void* data) {
    return server().setPropertyData(object, address, size, data);
}

bool hasProperty(AudioObjectID object, const PropertyAddress& address) {
    return server().hasProperty(object, address);
}

OSStatus isPropertySettable(AudioObjectID object, const PropertyAddress& address, bool* settable) {
    return server().isPropertySettable(object, address, settable);
}

OSStatus addPropertyListener(AudioObjectID object, const PropertyAddress& address, ListenerBlock block) {
    return server().addPropertyListener(object, address, std::move(block));
}

OSStatus removePropertyListener(AudioObjectID object, const PropertyAddress& address,
                                const ListenerBlock& block) {
    return server().removePropertyListener(object, address, block);
}

OSStatus createProcessTap(const TapDescription& description, AudioObjectID* tap) {
    return server().createProcessTap(description, tap);
}

OSStatus destroyProcessTap(AudioObjectID tap) {
    return server().destroyProcessTap(tap);
}

OSStatus createAggregateDevice(const QVariantMap& description, AudioObjectID* device) {
    return server().createAggregateDevice(description, device);
}

OSStatus destroyAggregateDevice(AudioObjectID device) {
    return server().destroyAggregateDevice(device);
}

OSStatus createIOProcID(AudioObjectID device, IOBlock block, AudioDeviceIOProcID* ioProc) {
    return server().createIOProcID(device, std::move(block), ioProc);
}

OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID ioProc) {
    return server().destroyIOProcID(device, ioProc);
}

OSStatus startDevice(AudioObjectID device, AudioDeviceIOProcID ioProc) {
    return server().startDevice(device, ioProc);
}

OSStatus stopDevice(AudioObjectID device, AudioDeviceIOProcID ioProc) {
    return server().stopDevice(device, ioProc);
}

} // namespace mufflin::platform::hal
