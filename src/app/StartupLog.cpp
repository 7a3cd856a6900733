#include "app/StartupLog.hpp"

#include "audio/CoreAudioHelpers.hpp"
#include "audio/OutputDevice.hpp"
#include "platform/Log.hpp"

namespace mufflin {

namespace hal = platform::hal;

void logAudioWorld() {
    const platform::Logger log(QStringLiteral("Outputs"));
    try {
        const auto ids = readUInt32ArrayProperty(hal::kDeviceList, hal::kScopeGlobal, hal::kSystemObject);
        for (AudioObjectID id : ids) {
            try {
                OutputDevice d;
                d.id = id;
                d.uid = readStringProperty(hal::kDeviceUID, hal::kScopeGlobal, id);
                d.name = readStringProperty(hal::kObjectName, hal::kScopeGlobal, id);
                log.notice(QStringLiteral("Device %1 \"%2\" (key %3)").arg(id).arg(d.name, d.key()));
            } catch (const CoreAudioError& e) {
                log.error(QStringLiteral("Device %1: %2").arg(id).arg(e.description()));
            }
        }
    } catch (const CoreAudioError& e) {
        log.error(QStringLiteral("Device list: %1").arg(e.description()));
    }
}

} // namespace mufflin
