/*
 * Builds tap descriptions, the text of a tap's UID and stream-usage words as plain values that
 * depend on the arguments alone.
 */
#include "platform/hal/TapTypes.hpp"

#include <utility>

namespace mufflin::platform::hal {

TapDescription TapDescription::stereoMixdown(std::vector<AudioObjectID> processes) {
    TapDescription d;
    d.processes = std::move(processes);
    return d;
}

TapDescription TapDescription::stereoGlobalExcluding(std::vector<AudioObjectID> excluded) {
    TapDescription d;
    d.processes = std::move(excluded);
    d.isExclusive = true;
    return d;
}

QString tapUIDText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::vector<std::uint32_t> StreamUsage::record(AudioDeviceIOProcID ioProc,
                                               const std::vector<bool>& streamIsOn) {
    // With ioProc 7 and two streams, the first on and the second off, the words are 7, 2, 1, 0: 16
    // bytes, as byteSize(2) gives.
    std::vector<std::uint32_t> words{ioProc, std::uint32_t(streamIsOn.size())};
    for (bool on : streamIsOn)
        words.push_back(on ? 1u : 0u);
    return words;
}

} // namespace mufflin::platform::hal
