#pragma once
// AudioTypes: the vocabulary of the audio server's API: object ids, status codes, property
// addresses, four-char selectors, the string handles that string properties hand out and
// the value-translation record. Plain values and constants, usable from any thread.
//
// Four-char codes are 32-bit values whose four bytes, most significant first, are the four
// characters: fourCC("prs#") has 'p' in its top byte. Statuses are signed; 0 is success.

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace mufflin::platform::hal {

using AudioObjectID = std::uint32_t;
using OSStatus = std::int32_t;

constexpr std::uint32_t fourCC(const char (&text)[5]) {
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

struct PropertyAddress {
    std::uint32_t selector = 0;
    std::uint32_t scope = 0;
    std::uint32_t element = 0;

    friend bool operator==(const PropertyAddress&, const PropertyAddress&) = default;
};

// Objects. Processes, devices, streams, taps and aggregates share one id space.
inline constexpr AudioObjectID kUnknownObject = 0;
inline constexpr AudioObjectID kSystemObject = 1;

// Scopes and elements.
inline constexpr std::uint32_t kScopeGlobal = fourCC("glob");
inline constexpr std::uint32_t kScopeInput = fourCC("inpt");
inline constexpr std::uint32_t kScopeOutput = fourCC("outp");
inline constexpr std::uint32_t kMainElement = 0;

// Selectors of the system object.
inline constexpr std::uint32_t kProcessObjectList = fourCC("prs#");   // UInt32 array of process ids
inline constexpr std::uint32_t kDeviceList = fourCC("dev#");          // UInt32 array of device ids
inline constexpr std::uint32_t kDefaultOutputDevice = fourCC("dOut"); // UInt32 device id, settable

// Selectors of a process object (global scope).
inline constexpr std::uint32_t kProcessPID = fourCC("ppid");             // Int32
inline constexpr std::uint32_t kProcessBundleID = fourCC("pbid");        // string
inline constexpr std::uint32_t kProcessIsRunningOutput = fourCC("piro"); // UInt32, changes silently
inline constexpr std::uint32_t kProcessIsRunningInput = fourCC("piri");  // UInt32, changes silently
inline constexpr std::uint32_t kProcessIsRunning = fourCC("pir?");       // UInt32, notifies

// Selectors of a device.
inline constexpr std::uint32_t kDeviceUID = fourCC("uid ");           // string, global
inline constexpr std::uint32_t kObjectName = fourCC("lnam");          // string, global
inline constexpr std::uint32_t kTransportType = fourCC("tran");       // UInt32 four-char code, global
inline constexpr std::uint32_t kNominalSampleRate = fourCC("nsrt");   // Float64, global
inline constexpr std::uint32_t kStreams = fourCC("stm#");             // UInt32 array, input or output
inline constexpr std::uint32_t kCanBeDefaultDevice = fourCC("dflt");  // UInt32, input or output
inline constexpr std::uint32_t kDataSource = fourCC("ssrc");          // UInt32 source id, output, settable
inline constexpr std::uint32_t kDataSourceNameForID = fourCC("lscn"); // ValueTranslation id -> string
inline constexpr std::uint32_t kVolumeScalar = fourCC("volm");        // Float32 0...1, output, elements 0-2
inline constexpr std::uint32_t kMute = fourCC("mute");                // UInt32, output, element 0
inline constexpr std::uint32_t kBufferFrameSize = fourCC("fsiz");     // UInt32 frames per IO cycle, global
inline constexpr std::uint32_t kLatency = fourCC("ltnc");             // UInt32 frames, input or output
inline constexpr std::uint32_t kSafetyOffset = fourCC("saft");        // UInt32 frames, input or output
inline constexpr std::uint32_t kIOProcStreamUsage = fourCC("suse");   // StreamUsage record, set only

// Selectors of a process tap.
inline constexpr std::uint32_t kTapUID = fourCC("tuid"); // string, global: the description's UUID

// Transport types ('tran').
inline constexpr std::uint32_t kTransportBuiltIn = fourCC("bltn");
inline constexpr std::uint32_t kTransportAggregate = fourCC("grup");
inline constexpr std::uint32_t kTransportVirtual = fourCC("virt");
inline constexpr std::uint32_t kTransportUSB = fourCC("usb ");
inline constexpr std::uint32_t kTransportBluetooth = fourCC("blue");
inline constexpr std::uint32_t kTransportBluetoothLE = fourCC("blea");
inline constexpr std::uint32_t kTransportHDMI = fourCC("hdmi");
inline constexpr std::uint32_t kTransportDisplayPort = fourCC("dprt");
inline constexpr std::uint32_t kTransportAirPlay = fourCC("airp");
inline constexpr std::uint32_t kTransportThunderbolt = fourCC("thun");

// Statuses.
inline constexpr OSStatus kNoError = 0;
inline constexpr OSStatus kParameterError = -50;
inline constexpr OSStatus kUnspecifiedError = OSStatus(fourCC("what")); // 2003329396 as a number
inline constexpr OSStatus kBadObject = OSStatus(fourCC("!obj"));
inline constexpr OSStatus kBadDevice = OSStatus(fourCC("!dev"));
inline constexpr OSStatus kBadStream = OSStatus(fourCC("!str"));
inline constexpr OSStatus kUnknownProperty = OSStatus(fourCC("who?"));
inline constexpr OSStatus kBadPropertySize = OSStatus(fourCC("!siz"));
inline constexpr OSStatus kIllegalOperation = OSStatus(fourCC("nope")); // also: not settable

// String properties hand out an owned, heap-allocated string. The getter writes the handle
// into the caller's 8-byte buffer (or a null handle: a read may succeed with no string);
// whoever receives a handle releases it with releaseString(). A server that passes a live
// count to makeString() can tell how many of its handles are still alive.
class StringObject;
using StringRef = const StringObject*;
static_assert(sizeof(StringRef) == 8, "string handles are read as 8 bytes");

StringRef makeString(const QString& value, std::shared_ptr<std::atomic<int>> liveCount = nullptr);
// The text of a handle; empty for a null handle.
QString stringValue(StringRef string);
// Releases a handle; a null handle is ignored.
void releaseString(StringRef string);

// The data of a translating property such as 'lscn': the caller points inputData at the
// value to translate (a 4-byte data-source id) and outputData at where the answer goes (a
// StringRef), then reads the property with this record as its data.
struct ValueTranslation {
    const void* inputData = nullptr;
    std::uint32_t inputDataSize = 0;
    void* outputData = nullptr;
    std::uint32_t outputDataSize = 0;
};

} // namespace mufflin::platform::hal
