#pragma once
// The system-audio probe: listens to everything the machine plays for a short while, without
// changing what the user hears, and counts the IO cycles that ran and those that carried
// sound. The permission request takes a probe with any IO cycle as proof that audio capture
// is allowed; the quiet-break guard asks heardSystemAudio whether anything played.
//
// Each probe builds a global tap (unmuted, excluding nothing) and a private aggregate device
// on the given output, with its own IO block, and removes all of it before it returns: on
// every path, including cancellation of the calling task. Main thread; probes suspend while
// they wait. Only probeCycle runs on the IO thread.

#include "audio/OutputDevice.hpp"
#include "platform/Task.hpp"
#include "platform/hal/TapTypes.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace mufflin {

class AudioPermission;

struct ProbeResult {
    std::uint32_t cycles = 0; // IO cycles that ran
    std::uint32_t heard = 0;  // of those, cycles whose tap stream held an audible sample
    friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
};

// Shared between a probe and its IO block; the block only increments, the probe reads.
struct ProbeCounters {
    std::atomic<std::uint32_t> cycles{0};
    std::atomic<std::uint32_t> heard{0};
};

// The probe's IO block: counts the cycle, and counts it as heard when the last input buffer
// (the tap's stream) holds a sample louder than 3e-5. Runs on the IO thread.
void probeCycle(ProbeCounters& counters, const platform::hal::AudioBufferList* input) noexcept;

// Probes `output` for `seconds`. With stopEarly, it ends at the first 0.1 s check that finds
// a cycle run or `condition` true. None when the probe could not be set up.
Async<std::optional<ProbeResult>> probeSystemAudio(OutputDevice output, bool stopEarly,
                                                   std::function<bool()> condition, Seconds seconds);

// Whether anything audible played on `output` during `seconds`: none when `permission` (which
// outlives the probe) is missing (nothing is created then), the probe could not be set up,
// or no IO cycle ran.
Async<std::optional<bool>> heardSystemAudio(AudioPermission& permission, OutputDevice output,
                                            Seconds seconds);

} // namespace mufflin
