// RenderState: construction and the main thread's side. process() is in ProcessTapRender.cpp
// with the rest of the real-time code.
#include "audio/RenderState.hpp"

#include <algorithm>
#include <cmath>

namespace mufflin {

RenderState::RenderState(float gain, float bass, float mids, float treble) noexcept
    : targetGain_(gain), currentGain_(gain), currentEQ_{bass, mids, treble} {
    setTargetEQ(bass, mids, treble);
}

void RenderState::prepare(double sampleRate) noexcept {
    sampleRate_ = std::max(8000.0, sampleRate);
    release_ = float(1.0 - std::exp(-1.0 / (0.15 * sampleRate_)));
    for (EQBand band : eqband::all)
        filters_[int(band)] = Biquad::design(band, currentEQ_[int(band)], sampleRate_);
}

void RenderState::reset() noexcept {
    memory_ = {};
    nextSampleTime_ = -1;
    limiterGain_ = 1;
}

void RenderState::setTargetEQ(float bass, float mids, float treble) noexcept {
    targetEQ_[0].store(bass, std::memory_order_relaxed);
    targetEQ_[1].store(mids, std::memory_order_relaxed);
    targetEQ_[2].store(treble, std::memory_order_relaxed);
}

} // namespace mufflin
