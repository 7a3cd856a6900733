#pragma once
// AudioServer: the audio server's API as the program calls it: objects addressed by id,
// properties by address, listener blocks delivered later on the main thread.
//
// One server is installed per process (by the world the program runs in, or a test
// fixture) and reached through the free functions below, which forward to it. Two
// implementations: PipeWireAudioServer (platform/pipewire) on the real desktop and
// SimulatedAudioServer (simulated/) on a scene. Every call may be made from any thread (the
// process-list read runs in the background). A listener block is delivered on the main
// thread, never inside the call that caused the change and never after it was removed;
// blocks are matched by identity (the pointer), so remove with the very block that was
// added.

#include "platform/Installed.hpp"
#include "platform/hal/AudioTypes.hpp"
#include "platform/hal/TapTypes.hpp"

#include <QVariantMap>

#include <functional>
#include <memory>

namespace mufflin::platform::hal {

using ListenerFunction = std::function<void(std::uint32_t count, const PropertyAddress* addresses)>;
using ListenerBlock = std::shared_ptr<const ListenerFunction>;

class AudioServer : public Installed<AudioServer> {
public:
    virtual ~AudioServer();

    // The byte size of the property's data.
    virtual OSStatus getPropertyDataSize(AudioObjectID object, const PropertyAddress& address,
                                         std::uint32_t* size) = 0;
    // Reads into data, offering *ioSize bytes; on return *ioSize is the byte count written,
    // which is never more than offered.
    virtual OSStatus getPropertyData(AudioObjectID object, const PropertyAddress& address,
                                     std::uint32_t* ioSize, void* data) = 0;
    virtual OSStatus setPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t size,
                                     const void* data) = 0;
    virtual bool hasProperty(AudioObjectID object, const PropertyAddress& address) = 0;
    virtual OSStatus isPropertySettable(AudioObjectID object, const PropertyAddress& address,
                                        bool* settable) = 0;
    virtual OSStatus addPropertyListener(AudioObjectID object, const PropertyAddress& address,
                                         ListenerBlock block) = 0;
    virtual OSStatus removePropertyListener(AudioObjectID object, const PropertyAddress& address,
                                            const ListenerBlock& block) = 0;

    // Process taps, private aggregate devices and IO procedures. A stopped or destroyed IO
    // proc never runs again once the call returns; stopping or destroying waits for a cycle
    // in flight, so these are never called from the IO thread itself.
    virtual OSStatus createProcessTap(const TapDescription& description, AudioObjectID* tap) = 0;
    virtual OSStatus destroyProcessTap(AudioObjectID tap) = 0;
    // The description's keys are those of TapTypes.hpp.
    virtual OSStatus createAggregateDevice(const QVariantMap& description, AudioObjectID* device) = 0;
    virtual OSStatus destroyAggregateDevice(AudioObjectID device) = 0;
    // The block runs on the device's IO thread (there is no dispatch queue).
    virtual OSStatus createIOProcID(AudioObjectID device, IOBlock block, AudioDeviceIOProcID* ioProc) = 0;
    virtual OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID ioProc) = 0;
    virtual OSStatus startDevice(AudioObjectID device, AudioDeviceIOProcID ioProc) = 0;
    virtual OSStatus stopDevice(AudioObjectID device, AudioDeviceIOProcID ioProc) = 0;

    // Words a person reads for a failure status that the failing call said no more about;
    // empty where the status is all there is to say (the default).
    virtual QString statusWords(OSStatus status) const;

protected:
    AudioServer() = default;
    // For implementations: why the call that is failing on this thread fails, in words a
    // person reads. Returns `status`.
    static OSStatus noteFailure(OSStatus status, QString reason);
};

// The installed server. Installing is done on the main thread before other threads call.
AudioServer& server();
bool isServerInstalled();
void installServer(AudioServer* server);

using ScopedAudioServer = ScopedInstall<AudioServer>;

// The calls, on the installed server. Each forgets the failure its thread's last call noted.
OSStatus getPropertyDataSize(AudioObjectID object, const PropertyAddress& address, std::uint32_t* size);
OSStatus getPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t* ioSize,
                         void* data);
OSStatus setPropertyData(AudioObjectID object, const PropertyAddress& address, std::uint32_t size,
                         const void* data);
bool hasProperty(AudioObjectID object, const PropertyAddress& address);
OSStatus isPropertySettable(AudioObjectID object, const PropertyAddress& address, bool* settable);
OSStatus addPropertyListener(AudioObjectID object, const PropertyAddress& address, ListenerBlock block);
OSStatus removePropertyListener(AudioObjectID object, const PropertyAddress& address,
                                const ListenerBlock& block);
OSStatus createProcessTap(const TapDescription& description, AudioObjectID* tap);
OSStatus destroyProcessTap(AudioObjectID tap);
OSStatus createAggregateDevice(const QVariantMap& description, AudioObjectID* device);
OSStatus destroyAggregateDevice(AudioObjectID device);
OSStatus createIOProcID(AudioObjectID device, IOBlock block, AudioDeviceIOProcID* ioProc);
OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID ioProc);
OSStatus startDevice(AudioObjectID device, AudioDeviceIOProcID ioProc);
OSStatus stopDevice(AudioObjectID device, AudioDeviceIOProcID ioProc);
// Why this thread's last call, which returned `status`, failed: what the call noted, else the
// server's words for the status; empty where there are none (or no server).
QString failureReason(OSStatus status);

} // namespace mufflin::platform::hal
