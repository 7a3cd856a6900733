// The program's real-time code, all of it: the process tap's render (RenderState::process,
// with the equaliser's filter design it calls while a band glides) and the system-audio
// probe's IO block. Both run on an aggregate device's IO thread, once per IO cycle.
//
// Rules for everything in this file: no allocation, no lock, no call that may block (no
// logging, no audio-server call); the only values shared with the main thread are relaxed
// atomics. A test runs these functions under an allocation hook, and the threaded tests run
// them on real IO threads under ThreadSanitizer.
#include "audio/RenderState.hpp"
#include "audio/SystemAudioProbe.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <type_traits>

namespace mufflin {

namespace hal = platform::hal;

namespace {

constexpr float kAudible = 3e-5f;    // a sample louder than this is sound
constexpr float kCeiling = 0.98f;    // the limiter's peak
constexpr float kDenormal = 1e-15f;  // filter state below this is flushed to zero
constexpr float kGlideStepDB = 0.5f; // equaliser glide per cycle

// Left and right side by side in one register: lanes 0 and 1 (2 and 3 unused). Each lane
// computes exactly the direct form I step of one channel, in the same order.
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));

inline Lanes absolute(Lanes v) noexcept {
    return Lanes(LaneMask(v) & 0x7fffffff);
}

// Infinities and not-a-numbers become 0.
inline Lanes finiteOrZero(Lanes v) noexcept {
    return Lanes(LaneMask(v) & (absolute(v) <= std::numeric_limits<float>::max()));
}

struct LaneMemory {
    Lanes x1, x2, y1, y2;
};

LaneMemory pairOf(const BiquadMemory& left, const BiquadMemory& right) noexcept {
    return {Lanes{left.x1, right.x1, 0, 0}, Lanes{left.x2, right.x2, 0, 0}, Lanes{left.y1, right.y1, 0, 0},
            Lanes{left.y2, right.y2, 0, 0}};
}

BiquadMemory side(const LaneMemory& m, int lane) noexcept {
    return {m.x1[lane], m.x2[lane], m.y1[lane], m.y2[lane]};
}

// Runs on the IO thread.
inline Lanes filterLanes(const Biquad& f, LaneMemory& m, Lanes x) noexcept {
    const Lanes y = f.b0 * x + f.b1 * m.x1 + f.b2 * m.x2 - f.a1 * m.y1 - f.a2 * m.y2;
    m.x2 = m.x1;
    m.x1 = x;
    m.y2 = m.y1;
    m.y1 = y;
    return y;
}

// Runs on the IO thread.
void flushMemory(BiquadMemory& m) noexcept {
    if (!std::isfinite(m.x1) || !std::isfinite(m.x2) || !std::isfinite(m.y1) || !std::isfinite(m.y2)) {
        m = {};
        return;
    }
    for (float* v : {&m.x1, &m.x2, &m.y1, &m.y2})
        if (std::abs(*v) < kDenormal) *v = 0;
}

} // namespace

// Runs on the IO thread (while a band glides) and on the main thread (preparing, drawing
// the response curve): pure arithmetic.
Biquad Biquad::design(EQBand band, double gainDB, double sampleRate) noexcept {
    const double A = std::pow(10.0, gainDB / 40.0);
    const double f = std::min(eqband::frequency(band), 0.45 * sampleRate);
    const double w0 = f * 2.0 * std::numbers::pi / sampleRate;
    const double c = std::cos(w0), s = std::sin(w0);
    double b0, b1, b2, a0, a1, a2;
    if (band == EQBand::mids) {
        // A peaking section with Q 0.7.
        const double alpha = s / 1.4;
        b0 = 1 + alpha * A;
        b1 = -2 * c;
        b2 = 1 - alpha * A;
        a0 = 1 + alpha / A;
        a1 = -2 * c;
        a2 = 1 - alpha / A;
    } else {
        // Shelves with slope 1.
        const double k = std::sqrt(2.0) * std::sqrt(A) * s;
        if (band == EQBand::bass) {
            b0 = A * ((A + 1) - (A - 1) * c + k);
            b1 = 2 * A * ((A - 1) - (A + 1) * c);
            b2 = A * ((A + 1) - (A - 1) * c - k);
            a0 = (A + 1) + (A - 1) * c + k;
            a1 = -2 * ((A - 1) + (A + 1) * c);
            a2 = (A + 1) + (A - 1) * c - k;
        } else {
            b0 = A * ((A + 1) + (A - 1) * c + k);
            b1 = -2 * A * ((A - 1) + (A + 1) * c);
            b2 = A * ((A + 1) + (A - 1) * c - k);
            a0 = (A + 1) - (A - 1) * c + k;
            a1 = 2 * ((A - 1) - (A + 1) * c);
            a2 = (A + 1) - (A - 1) * c - k;
        }
    }
    return Biquad{float(b0 / a0), float(b1 / a0), float(b2 / a0), float(a1 / a0), float(a2 / a0)};
}

// Runs on the IO thread.
void RenderState::process(const hal::AudioBufferList* input, hal::AudioBufferList* output,
                          const hal::AudioTimeStamp* outputTime) noexcept {
    counters_[ioCycles].fetch_add(1, std::memory_order_relaxed);

    std::uint32_t outFrames = 0;
    if (output && output->numberBuffers > 0 && output->buffers[0].numberChannels > 0)
        outFrames = output->buffers[0].dataByteSize / (output->buffers[0].numberChannels * 4);

    if (outputTime && (outputTime->flags & hal::AudioTimeStamp::sampleTimeValid)) {
        const double t = outputTime->sampleTime;
        if (nextSampleTime_ >= 0 && std::abs(t - nextSampleTime_) > 0.5)
            counters_[discontinuities].fetch_add(1, std::memory_order_relaxed);
        nextSampleTime_ = t + outFrames;
    }

    // Silence first: whatever ends the cycle early leaves silent outputs, and channels past
    // the second stay silent.
    if (output)
        for (std::uint32_t b = 0; b < output->numberBuffers; ++b)
            if (output->buffers[b].data)
                std::memset(output->buffers[b].data, 0, output->buffers[b].dataByteSize);

    // The tap's stream is the last input, behind any input streams of the device itself.
    if (!input || input->numberBuffers == 0) return;
    const hal::AudioBuffer& source = input->buffers[input->numberBuffers - 1];
    if (!source.data || source.numberChannels == 0) return;
    const std::uint32_t C = source.numberChannels;
    const std::uint32_t inFrames = source.dataByteSize / (C * 4);
    if (inFrames != outFrames) counters_[frameMismatches].fetch_add(1, std::memory_order_relaxed);
    std::uint32_t n = std::min(inFrames, outFrames);
    if (n == 0) return;

    const float start = currentGain_;
    const float target = targetGain_.load(std::memory_order_relaxed);
    const float step = (target - start) / float(n);
    currentGain_ = target;

    // Locate output channels 0 (left) and 1 (right) once: buffers count channels in order,
    // those without data included.
    float* left = nullptr;
    float* right = nullptr;
    std::uint32_t leftStride = 0, rightStride = 0, channel = 0;
    for (std::uint32_t b = 0; b < output->numberBuffers; ++b) {
        const hal::AudioBuffer& buffer = output->buffers[b];
        if (buffer.data && buffer.numberChannels > 0 && channel < 2) {
            auto* data = static_cast<float*>(buffer.data);
            for (std::uint32_t k = 0; k < buffer.numberChannels && channel + k < 2; ++k) {
                if (channel + k == 0) {
                    left = data + k;
                    leftStride = buffer.numberChannels;
                } else {
                    right = data + k;
                    rightStride = buffer.numberChannels;
                }
            }
            n = std::min(n, buffer.dataByteSize / (buffer.numberChannels * 4));
        }
        channel += buffer.numberChannels;
    }
    if (!left) return;

    // The equaliser glides toward its targets; a band is redesigned only while it moves.
    for (EQBand band : eqband::all) {
        const int b = int(band);
        const float wanted = targetEQ_[b].load(std::memory_order_relaxed);
        float& current = currentEQ_[b];
        if (current == wanted) continue;
        const float difference = wanted - current;
        current = std::abs(difference) <= kGlideStepDB
                      ? wanted
                      : current + (difference > 0 ? kGlideStepDB : -kGlideStepDB);
        filters_[b] = Biquad::design(band, current, sampleRate_);
    }

    // A flat equaliser is the identity: its filters are skipped, and their memories are kept
    // as an identity filter's (its last two inputs as inputs and outputs), so a glide that
    // starts later picks up exactly where the sound is.
    const bool flat = currentEQ_[0] == 0 && currentEQ_[1] == 0 && currentEQ_[2] == 0;

    // Everything the frame loop touches lives in locals, so it stays in registers.
    const Biquad bass = filters_[0], mids = filters_[1], treble = filters_[2];
    LaneMemory m0 = pairOf(memory_[0][0], memory_[1][0]);
    LaneMemory m1 = pairOf(memory_[0][1], memory_[1][1]);
    LaneMemory m2 = pairOf(memory_[0][2], memory_[1][2]);
    float limiterGain = limiterGain_;
    const float release = release_;
    const auto* in = static_cast<const float*>(source.data);
    const std::uint32_t rightOffset = std::min<std::uint32_t>(C, 2) - 1; // a mono source feeds both sides
    Lanes inputPeak{0, 0, 0, 0};
    Lanes previous = m0.x1, last = m0.x1; // the flat path's input history
    float frameNumber = 0;                // i + 1 as a float, exact up to 2^24 frames

    const auto frames = [&](auto filtered) {
        for (std::uint32_t i = 0; i < n; ++i) {
            const Lanes x =
                finiteOrZero(Lanes{in[std::size_t(i) * C], in[std::size_t(i) * C + rightOffset], 0, 0});
            const Lanes magnitude = absolute(x);
            inputPeak = magnitude > inputPeak ? magnitude : inputPeak;

            Lanes y = x;
            if constexpr (filtered) {
                y = filterLanes(treble, m2, filterLanes(mids, m1, filterLanes(bass, m0, x)));
            } else {
                previous = last;
                last = x;
            }
            frameNumber += 1;
            y *= start + frameNumber * step;

            const Lanes level = absolute(y);
            const float peak = std::max(level[0], level[1]);
            const float wanted = peak > kCeiling ? kCeiling / peak : 1.0f;
            if (wanted < limiterGain)
                limiterGain = wanted;
            else
                limiterGain += (wanted - limiterGain) * release;
            y = finiteOrZero(y * limiterGain);

            if (right) {
                left[std::size_t(i) * leftStride] = y[0];
                right[std::size_t(i) * rightStride] = y[1];
            } else {
                left[std::size_t(i) * leftStride] = (y[0] + y[1]) * 0.5f;
            }
        }
    };
    if (flat) {
        frames(std::false_type{});
        m0 = m1 = m2 = LaneMemory{last, previous, last, previous};
    } else {
        frames(std::true_type{});
    }

    if (!std::isfinite(limiterGain)) limiterGain = 1;
    limiterGain_ = limiterGain;
    // Heard measures the tapped sound itself, before equaliser and gain: a muted app still plays.
    if (n > 0 && std::max(inputPeak[0], inputPeak[1]) > kAudible)
        counters_[heardCycles].fetch_add(1, std::memory_order_relaxed);

    // Denormals and poisoned states are cleared once per cycle, not per sample.
    const LaneMemory* lanes[3] = {&m0, &m1, &m2};
    for (int channel = 0; channel < 2; ++channel) {
        for (int band = 0; band < 3; ++band) {
            memory_[channel][band] = side(*lanes[band], channel);
            flushMemory(memory_[channel][band]);
        }
    }
}

// Runs on the IO thread.
void probeCycle(ProbeCounters& counters, const hal::AudioBufferList* input) noexcept {
    counters.cycles.fetch_add(1, std::memory_order_relaxed);
    if (!input || input->numberBuffers == 0) return;
    const hal::AudioBuffer& tap = input->buffers[input->numberBuffers - 1];
    if (!tap.data || tap.dataByteSize < 4) return;
    const auto* samples = static_cast<const float*>(tap.data);
    for (std::uint32_t i = 0; i < tap.dataByteSize / 4; ++i) {
        // Not-a-number compares false, so it never counts; an infinity does.
        if (std::abs(samples[i]) > kAudible) {
            counters.heard.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
}

} // namespace mufflin
