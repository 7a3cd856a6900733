// RenderState::process, a tap's render, on a stereo 512-frame cycle: steady state with the equaliser on
// and with it flat, during an equaliser glide, and with the gain changing every cycle. The counter
// ns_per_frame is the time of one cycle divided by its 512 frames.
#include "audio/RenderState.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace mufflin;
namespace hal = platform::hal;

constexpr std::uint32_t kFrames = 512;

struct Cycle {
    Cycle(float gain, EQ eq) : state(gain, float(eq.bass), float(eq.mids), float(eq.treble)) {
        state.prepare(48000);
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            const float v = 0.5f * float(std::sin(2 * std::numbers::pi * 440.0 * i / 48000.0));
            input[2 * i] = v;
            input[2 * i + 1] = -v;
        }
    }
    void run() {
        stamp.sampleTime += kFrames;
        state.process(&inputList, &outputList, &stamp);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }

    RenderState state;
    std::vector<float> input = std::vector<float>(2 * kFrames);
    std::vector<float> output = std::vector<float>(2 * kFrames);
    hal::AudioBuffer inputBuffer{2, 2 * kFrames * 4, input.data()};
    hal::AudioBuffer outputBuffer{2, 2 * kFrames * 4, output.data()};
    hal::AudioBufferList inputList{1, &inputBuffer};
    hal::AudioBufferList outputList{1, &outputBuffer};
    hal::AudioTimeStamp stamp{0, 0, hal::AudioTimeStamp::sampleTimeValid};
};

// Times the benchmark's loop and reports nanoseconds per frame as a plain number.
class PerFrame {
public:
    explicit PerFrame(benchmark::State& state) : state_(state), start_(Clock::now()) {}
    ~PerFrame() {
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start_).count();
        state_.counters["ns_per_frame"] = ns / (double(state_.iterations()) * kFrames);
    }

private:
    using Clock = std::chrono::steady_clock;
    benchmark::State& state_;
    Clock::time_point start_;
};

void steadyStateWithEqualiser(benchmark::State& state) {
    Cycle cycle(0.5f, eqpreset::eq(EQPreset::voice));
    PerFrame perFrame(state);
    for (auto _ : state)
        cycle.run();
}

void steadyStateFlat(benchmark::State& state) {
    // A lowered app with the equaliser off: the filters are skipped.
    Cycle cycle(0.5f, {});
    PerFrame perFrame(state);
    for (auto _ : state)
        cycle.run();
}

void equaliserGlide(benchmark::State& state) {
    // The target swings between ±12 dB, so every band moves (and is redesigned) every cycle.
    Cycle cycle(0.5f, {});
    float target = 12;
    PerFrame perFrame(state);
    for (auto _ : state) {
        if (cycle.state.currentEQ(EQBand::bass) == target) target = -target;
        cycle.state.setTargetEQ(target, target, target);
        cycle.run();
    }
}

void gainChangingEveryCycle(benchmark::State& state) {
    Cycle cycle(0.5f, eqpreset::eq(EQPreset::voice));
    bool louder = false;
    PerFrame perFrame(state);
    for (auto _ : state) {
        louder = !louder;
        cycle.state.setTargetGain(louder ? 0.8f : 0.3f);
        cycle.run();
    }
}

} // namespace

BENCHMARK(steadyStateWithEqualiser)->Name("RenderState.process/steadyStateWithEqualiser");
BENCHMARK(steadyStateFlat)->Name("RenderState.process/steadyStateFlat");
BENCHMARK(equaliserGlide)->Name("RenderState.process/equaliserGlide");
BENCHMARK(gainChangingEveryCycle)->Name("RenderState.process/gainChangingEveryCycle");
