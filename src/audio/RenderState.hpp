#pragma once
// RenderState: everything a ProcessTap's render shares with the main thread: ten separately
// allocated buffers, reached through the pointers of this small value. The ProcessTap makes
// them before its IO block exists and frees them after the block is gone; the IO block holds
// a copy of the pointers.
//
// Sharing: the main thread writes the targets (gain and equaliser) and reads the counters,
// each value as one relaxed atomic; the render reads each target once per cycle and only
// ever increments the counters. Everything else (current gain and equaliser, the sample-time
// expectation, the limiter gain, the filters and their memories) belongs to the render once
// the IO block exists; before that, configure() prepares it on the main thread.

#include "audio/EQ.hpp"

#include <atomic>
#include <cstdint>

namespace mufflin {

struct RenderState {
    enum Counter { ioCycles = 0, discontinuities = 1, frameMismatches = 2, heardCycles = 3 };
    enum LimiterValue { limiterGain = 0, releaseCoefficient = 1 };

    std::atomic<float>* targetGain = nullptr;       // 1, linear; main thread
    float* currentGain = nullptr;                   // 1; IO thread
    double* nextSampleTime = nullptr;               // 1, -1: no expectation yet; IO thread
    std::atomic<std::uint32_t>* counters = nullptr; // 4, see Counter; incremented by the IO thread
    float* limiter = nullptr;                       // 2, see LimiterValue
    std::atomic<float>* targetEQ = nullptr;         // 3 dB: bass, mids, treble; main thread
    float* currentEQ = nullptr;                     // 3 dB; IO thread
    Biquad* eqFilters = nullptr;                    // 3: bass, mids, treble
    BiquadMemory* eqMemory = nullptr;               // 6: channel × 3 + band (left 0-2, right 3-5)
    double* sampleRate = nullptr;                   // 1, Hz

    // Fresh buffers: both gains at `gain`, both equalisers at the given gains, counters 0,
    // limiter gain 1, identity filters, zero memories, 48000 Hz. Main thread.
    static RenderState make(float gain, float bass, float mids, float treble);
    // Designs the filters for a rate (at least 8000 Hz) and sets the limiter's 150 ms release.
    // Main thread, before the IO block exists.
    void configure(double rate) const;
    // Frees the ten buffers and clears the pointers. Only once no IO block can run.
    void free();

    // The main thread's side: one relaxed atomic per value.
    void setTargetGain(float gain) const;
    void setTargetEQ(float bass, float mids, float treble) const;
    std::uint32_t counter(Counter which) const;
};

static_assert(std::atomic<float>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free,
              "the render shares its values without locks");

} // namespace mufflin
