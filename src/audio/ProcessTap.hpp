#pragma once
// ProcessTap: gives one audio process a volume of its own. It taps the process (a stereo
// mixdown of everything it plays, silenced on its normal path while the tap is read), wraps
// the tap and the chosen output device in a private aggregate device, and runs its
// RenderState on the aggregate's IO thread: the tapped sound goes to the device through a gain ramp, the
// three-band equaliser and a peak limiter, while the render counts cycles, clock jumps,
// frame mismatches and cycles that carried sound.
//
// Owned by the volume model, one per tapped process object; created, started, stopped and
// asked on the main thread. It shares only its RenderState with the IO thread. A tap is
// started once: a failed start leaves what it created for stop(), and the owner makes a new
// ProcessTap to tap the process again. Destroying it stops it, then its render goes.

#include "audio/CoreAudioHelpers.hpp"
#include "audio/OutputDevice.hpp"
#include "audio/RenderState.hpp"
#include "platform/hal/TapTypes.hpp"

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <optional>

namespace mufflin {

class ProcessTap {
public:
    struct Stats {
        std::uint32_t ioCycles = 0;
        std::uint32_t discontinuities = 0;
        std::uint32_t frameMismatches = 0;
        double sampleRate = 0;                 // the aggregate's rate as read at start; 0 if unreadable
        std::uint32_t bufferFrames = 0;        // 'fsiz'; 0 if unreadable
        std::uint32_t outputLatencyFrames = 0; // 'ltnc' + 'saft' of the output side
        friend bool operator==(const Stats&, const Stats&) = default;
    };

    struct Heard {
        bool isSilent = false;        // nothing heard for 10 s or more
        double secondsSinceHeard = 0; // since the heard counter last moved (or construction)
    };

    // Nothing touches the audio server until start().
    ProcessTap(std::uint32_t processID, OutputDevice outputDevice, float gain, float bass, float mids,
               float treble);
    ~ProcessTap();
    ProcessTap(const ProcessTap&) = delete;
    ProcessTap& operator=(const ProcessTap&) = delete;

    // Creates the tap, the aggregate device and the IO proc, and starts it. Throws
    // CoreAudioError naming the failed step; what was created stays for stop().
    void start();
    // Stops and destroys whatever start created, in reverse order. Never fails; a second call
    // does nothing.
    void stop();

    Heard checkHeard(const QDateTime& now);
    Stats stats() const;

    std::uint32_t processID() const { return processID_; }
    const OutputDevice& outputDevice() const { return outputDevice_; }
    AudioObjectID tapID() const { return tapID_; }
    AudioObjectID aggregateID() const { return aggregateID_; }
    std::optional<platform::hal::AudioDeviceIOProcID> ioProcID() const { return ioProcID_; }
    // The targets and counters the volume model writes and reads.
    RenderState& render() const { return *render_; }

    // Tells the aggregate that the IO proc does not use the output device's own input streams
    // (the first `deviceInputStreams` of its `aggregateInputStreams`); logs a failure.
    static void disableInputStreams(AudioObjectID aggregate, platform::hal::AudioDeviceIOProcID ioProc,
                                    std::uint32_t deviceInputStreams, std::uint32_t aggregateInputStreams);

private:
    std::uint32_t processID_;
    OutputDevice outputDevice_;
    AudioObjectID tapID_ = 0;
    AudioObjectID aggregateID_ = 0;
    std::optional<platform::hal::AudioDeviceIOProcID> ioProcID_;
    // The IO block holds a pointer to it: it lives at one address until the block is gone.
    std::unique_ptr<RenderState> render_;
    Stats staticStats_;
    std::uint32_t heardCycles_ = 0;
    QDateTime lastHeard_;
};

} // namespace mufflin
