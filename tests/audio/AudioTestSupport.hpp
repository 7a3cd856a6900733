/*
 * Turns audio records into one-line text for failed assertions and counts the listeners registered
 * for one device. GoogleTest finds the PrintTo overloads by argument-dependent lookup, so they
 * have to stay in the namespace of the types they print. The count is a plain sum of registry
 * queries and changes nothing on the server.
 */
#pragma once
// Helpers shared by the audio tests: readable printing of the audio records, and counting
// a device's listeners in the simulated server's registry.

#include "audio/AudioProcess.hpp"
#include "audio/OutputDevice.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "simulated/SimulatedAudioServer.hpp"
#include "support/QtPrinting.hpp"

#include <ostream>

namespace mufflin {

inline void PrintTo(const OutputDevice& d, std::ostream* os) {
    *os << "{" << d.id << " " << d.uid.toStdString() << " \"" << d.name.toStdString() << "\" "
        << fourCharCodeText(d.transport).toStdString();
    // The source is optional and is left out entirely when absent.
    if (d.dataSource)
        *os << " source " << d.dataSource->id << " \"" << d.dataSource->name.toStdString() << "\"";
    *os << "}";
}

inline void PrintTo(const AudioProcess& p, std::ostream* os) {
    *os << "{id " << p.id << " pid " << p.pid << " app " << p.appPID << " "
        << (p.bundleID ? p.bundleID->toStdString() : std::string("(none)")) << " \"" << p.name.toStdString()
        << "\"" << (p.isPlaying ? " playing" : "") << (p.isUsingInput ? " input" : "")
        << (p.isRegularApp ? " regular" : "") << "}";
}

inline void PrintTo(const OutputDeviceMonitor::OutputLevel& l, std::ostream* os) {
    *os << "{volume ";
    // A missing volume prints as none, which keeps it distinct from a volume of 0.
    if (l.volume)
        *os << *l.volume;
    else
        *os << "none";
    *os << (l.isMuted ? " muted" : "") << (l.canMute ? " canMute" : "") << "}";
}

namespace test {

// Listeners on a device's volume (elements 0-2), mute and data source.
inline std::size_t deviceListenerCount(const platform::hal::SimulatedAudioServer& server,
                                       AudioObjectID device) {
    using namespace platform::hal;
    // A sum over five addresses: three volume elements, mute and data source. One listener on each
    // gives 5, but a total alone does not tell which address has them.
    std::size_t count = 0;
    for (std::uint32_t element : {0u, 1u, 2u})
        count += server.listenerCount(device, {kVolumeScalar, kScopeOutput, element});
    count += server.listenerCount(device, {kMute, kScopeOutput, kMainElement});
    count += server.listenerCount(device, {kDataSource, kScopeOutput, kMainElement});
    return count;
}

} // namespace test
} // namespace mufflin
