#pragma once
// RenderState: one tap's render and everything it shares with the main thread, in one
// owning object with the prepare / reset / process shape. A ProcessTap makes one before its
// IO block exists, hands the block a pointer to it, and destroys it after the block is gone.
//
// Sharing: the main thread writes the targets (gain and equaliser) and reads the counters,
// each value one relaxed atomic; process() reads each target once per cycle and only ever
// increments the counters. Everything else (the current gain and equaliser, the sample-time
// expectation, the limiter, the filters and their memories) belongs to process() once the
// IO block exists; before that, prepare() and reset() set it up on the main thread.
// process() runs on the IO thread: it allocates nothing, takes no lock and never blocks
// (it lives with the other real-time code in ProcessTapRender.cpp).

#include "audio/EQ.hpp"
#include "platform/hal/TapTypes.hpp"

#include <array>
#include <atomic>
#include <cstdint>

namespace mufflin {

class RenderState {
public:
    enum Counter { ioCycles = 0, discontinuities = 1, frameMismatches = 2, heardCycles = 3 };

    // Both gains at `gain` (linear), both equalisers at the given gains (dB), counters at 0,
    // the limiter open, identity filters with empty memories, 48000 Hz. Main thread.
    RenderState(float gain, float bass, float mids, float treble) noexcept;
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;

    // Designs the filters for a rate (at least 8000 Hz) and sets the limiter's 150 ms
    // release. Main thread, before the IO block exists.
    void prepare(double sampleRate) noexcept;
    // Forgets the sound so far: filter memories, the sample-time expectation and the
    // limiter's hold. Main thread, while no IO block runs.
    void reset() noexcept;
    // One IO cycle: the tapped sound (the last input buffer) through the equaliser, the gain
    // ramp and the limiter into the first two output channels. Runs on the IO thread.
    void process(const platform::hal::AudioBufferList* input, platform::hal::AudioBufferList* output,
                 const platform::hal::AudioTimeStamp* outputTime) noexcept;

    // The main thread's side: one relaxed atomic per value.
    void setTargetGain(float gain) noexcept { targetGain_.store(gain, std::memory_order_relaxed); }
    void setTargetEQ(float bass, float mids, float treble) noexcept;
    float targetGain() const noexcept { return targetGain_.load(std::memory_order_relaxed); }
    std::uint32_t counter(Counter which) const noexcept {
        return counters_[which].load(std::memory_order_relaxed);
    }

    // The render's own values, for a look while no IO block runs (tests, benchmarks).
    float currentGain() const noexcept { return currentGain_; }
    float currentEQ(EQBand band) const noexcept { return currentEQ_[int(band)]; }
    const Biquad& filter(EQBand band) const noexcept { return filters_[int(band)]; }
    // Channel 0 is left, 1 right.
    const BiquadMemory& memory(int channel, EQBand band) const noexcept {
        return memory_[channel][int(band)];
    }
    float limiterGain() const noexcept { return limiterGain_; }
    float limiterRelease() const noexcept { return release_; }
    double sampleRate() const noexcept { return sampleRate_; }

private:
    // Written by the main thread.
    std::atomic<float> targetGain_;
    std::array<std::atomic<float>, 3> targetEQ_; // bass, mids, treble
    // Incremented by the IO thread.
    std::array<std::atomic<std::uint32_t>, 4> counters_{};
    // The IO thread's own, on a cache line of their own.
    alignas(64) float currentGain_;
    std::array<float, 3> currentEQ_;
    std::array<Biquad, 3> filters_{};
    std::array<std::array<BiquadMemory, 3>, 2> memory_{};
    double nextSampleTime_ = -1; // -1: no expectation yet
    float limiterGain_ = 1;
    float release_ = 1;
    double sampleRate_ = 48000;
};

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free,
              "the render shares its values without locks");

} // namespace mufflin
