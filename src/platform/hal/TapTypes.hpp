#pragma once
// TapTypes: what the audio server's tap, aggregate-device and IO calls exchange: the process
// tap description, the keys of an aggregate device's description, the buffer lists and time
// stamps an IO block receives, the IO block itself and the IO-proc stream-usage record.
// Plain values and constants. The buffer lists and time stamps are built by the server and
// handed to IO blocks on the device's IO thread; nothing here allocates or locks on its own.

#include "platform/hal/AudioTypes.hpp"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <vector>

namespace mufflin::platform::hal {

// What a process tap listens to and how it treats the tapped processes' own output.
struct TapDescription {
    enum class MuteBehavior : std::uint32_t {
        unmuted = 0,         // the processes keep playing normally while tapped
        muted = 1,           // silent on their own output for as long as the tap exists
        mutedWhenTapped = 2, // silent on their own output only while the tap is being read
    };

    // The tapped processes; for an exclusive tap, the processes left out of it.
    std::vector<AudioObjectID> processes{};
    bool isExclusive = false; // true: every process except `processes` (a global tap)
    bool isMixdown = true;
    bool isMono = false; // a mixdown to one channel instead of two
    QUuid uuid{};
    QString name{};
    bool isPrivate = false; // visible to the creating process only
    MuteBehavior muteBehavior = MuteBehavior::unmuted;

    // A stereo mixdown of everything the listed processes play.
    static TapDescription stereoMixdown(std::vector<AudioObjectID> processes);
    // A stereo mixdown of every process except the listed ones.
    static TapDescription stereoGlobalExcluding(std::vector<AudioObjectID> excluded);

    friend bool operator==(const TapDescription&, const TapDescription&) = default;
};

// The 'tuid' of a tap: its description's UUID in upper-case text without braces.
QString tapUIDText(const QUuid& uuid);

// Keys of an aggregate device's description (a QVariantMap), with the types of their values.
inline constexpr char kAggregateNameKey[] = "name";                 // string
inline constexpr char kAggregateUIDKey[] = "uid";                   // string, unique among devices
inline constexpr char kAggregateMainSubDeviceKey[] = "master";      // string: a device UID
inline constexpr char kAggregateIsPrivateKey[] = "private";         // bool
inline constexpr char kAggregateIsStackedKey[] = "stacked";         // bool
inline constexpr char kAggregateTapAutoStartKey[] = "tapautostart"; // bool
inline constexpr char kAggregateSubDeviceListKey[] = "subdevices";  // list of maps with "uid"
inline constexpr char kAggregateTapListKey[] = "taps";              // list of maps with "uid" and "drift"
inline constexpr char kSubDeviceUIDKey[] = "uid";                   // string
inline constexpr char kSubTapUIDKey[] = "uid";                      // string: a tap's 'tuid'
inline constexpr char kSubTapDriftCompensationKey[] = "drift";      // bool

// One buffer of a buffer list: `numberChannels` interleaved channels of 32-bit floats,
// `dataByteSize` bytes at `data`. A buffer may come without data (a null pointer).
struct AudioBuffer {
    std::uint32_t numberChannels = 0;
    std::uint32_t dataByteSize = 0;
    void* data = nullptr;
};

// The buffers of one direction of an IO cycle, in stream order.
struct AudioBufferList {
    std::uint32_t numberBuffers = 0;
    AudioBuffer* buffers = nullptr;
};

struct AudioTimeStamp {
    enum Flags : std::uint32_t { sampleTimeValid = 1u << 0, hostTimeValid = 1u << 1 };
    double sampleTime = 0;
    std::uint64_t hostTime = 0;
    std::uint32_t flags = 0;
};

// An IO procedure's registration on a device; 0 is none.
using AudioDeviceIOProcID = std::uint32_t;

// Runs once per IO cycle on the device's IO thread: `input` holds the device's input streams
// (an aggregate's own sub-device inputs first, one stream per tap last), `output` the
// buffers to fill for the device's output streams.
using IOBlock = std::function<void(const AudioTimeStamp* now, const AudioBufferList* input,
                                   const AudioTimeStamp* inputTime, AudioBufferList* output,
                                   const AudioTimeStamp* outputTime)>;

// The stream-usage record written to 'suse': the IO proc, the number of streams of that
// scope, then one 32-bit flag per stream (0: the proc does not use it). As 32-bit words:
// [ioProc, numberStreams, flag0, flag1, ...].
struct StreamUsage {
    static std::vector<std::uint32_t> record(AudioDeviceIOProcID ioProc, const std::vector<bool>& streamIsOn);
    static constexpr std::uint32_t byteSize(std::uint32_t numberStreams) { return (2 + numberStreams) * 4; }
};

} // namespace mufflin::platform::hal
