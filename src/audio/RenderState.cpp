#include "audio/RenderState.hpp"

#include <algorithm>
#include <cmath>

namespace mufflin {

RenderState RenderState::make(float gain, float bass, float mids, float treble) {
    RenderState s;
    s.targetGain = new std::atomic<float>[1];
    s.targetGain[0].store(gain, std::memory_order_relaxed);
    s.currentGain = new float[1]{gain};
    s.nextSampleTime = new double[1]{-1};
    s.counters = new std::atomic<std::uint32_t>[4];
    for (int i = 0; i < 4; ++i)
        s.counters[i].store(0, std::memory_order_relaxed);
    s.limiter = new float[2]{1, 1};
    s.targetEQ = new std::atomic<float>[3];
    s.targetEQ[0].store(bass, std::memory_order_relaxed);
    s.targetEQ[1].store(mids, std::memory_order_relaxed);
    s.targetEQ[2].store(treble, std::memory_order_relaxed);
    s.currentEQ = new float[3]{bass, mids, treble};
    s.eqFilters = new Biquad[3]{};
    s.eqMemory = new BiquadMemory[6]{};
    s.sampleRate = new double[1]{48000};
    return s;
}

void RenderState::configure(double rate) const {
    const double r = std::max(8000.0, rate);
    limiter[releaseCoefficient] = float(1.0 - std::exp(-1.0 / (0.15 * r)));
    *sampleRate = r;
    for (EQBand band : eqband::all)
        eqFilters[int(band)] = Biquad::design(band, currentEQ[int(band)], r);
}

void RenderState::free() {
    delete[] targetGain;
    delete[] currentGain;
    delete[] nextSampleTime;
    delete[] counters;
    delete[] limiter;
    delete[] targetEQ;
    delete[] currentEQ;
    delete[] eqFilters;
    delete[] eqMemory;
    delete[] sampleRate;
    *this = RenderState{};
}

void RenderState::setTargetGain(float gain) const {
    targetGain->store(gain, std::memory_order_relaxed);
}

void RenderState::setTargetEQ(float bass, float mids, float treble) const {
    targetEQ[0].store(bass, std::memory_order_relaxed);
    targetEQ[1].store(mids, std::memory_order_relaxed);
    targetEQ[2].store(treble, std::memory_order_relaxed);
}

std::uint32_t RenderState::counter(Counter which) const {
    return counters[which].load(std::memory_order_relaxed);
}

} // namespace mufflin
