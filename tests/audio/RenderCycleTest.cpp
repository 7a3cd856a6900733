// RenderState::process, a tap's render, on buffer lists built by hand, so every sample can
// be checked.
#include "audio/RenderState.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace mufflin {
namespace {

namespace hal = platform::hal;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// One cycle's buffer lists. Buffers are described first; the lists point into them.
class Buffers {
public:
    // A buffer without data still has channels and a size; only its pointer in the list is null.
    struct Buffer {
        std::uint32_t channels;
        std::uint32_t frames;
        bool hasData = true;
    };

    // The sample storage is complete before pointers into it are taken, and the lists are set
    // last, once the buffer vectors have stopped growing. A copy of this object would still point
    // into the original, so each cycle builds its own in place.
    Buffers(std::vector<Buffer> inputs, std::vector<Buffer> outputs) {
        for (const Buffer& b : inputs)
            inputData_.emplace_back(std::size_t(b.channels) * b.frames, 0.0f);
        for (const Buffer& b : outputs)
            outputData_.emplace_back(std::size_t(b.channels) * b.frames, 7.0f); // not silence
        for (std::size_t i = 0; i < inputs.size(); ++i)
            inputBuffers_.push_back({inputs[i].channels, inputs[i].channels * inputs[i].frames * 4,
                                     inputs[i].hasData ? inputData_[i].data() : nullptr});
        for (std::size_t i = 0; i < outputs.size(); ++i)
            outputBuffers_.push_back({outputs[i].channels, outputs[i].channels * outputs[i].frames * 4,
                                      outputs[i].hasData ? outputData_[i].data() : nullptr});
        input_ = {std::uint32_t(inputBuffers_.size()), inputBuffers_.data()};
        output_ = {std::uint32_t(outputBuffers_.size()), outputBuffers_.data()};
    }

    // The tap's stream: the last input buffer, interleaved.
    std::vector<float>& source() { return inputData_.back(); }
    // Fills every channel of the source with f(frame, channel).
    template <class F> void fillSource(F f) {
        // A source of 0 channels has no samples, so the loop body, and with it the division, isn't
        // reached.
        const std::uint32_t channels = inputBuffers_.back().numberChannels;
        for (std::size_t i = 0; i < source().size(); ++i)
            source()[i] = f(std::uint32_t(i / channels), std::uint32_t(i % channels));
    }
    // Samples are interleaved: in a stereo buffer, frame 3 of the right channel is at 3 * 2 + 1 =
    // 7.
    float out(std::size_t buffer, std::uint32_t frame, std::uint32_t channel) const {
        return outputData_[buffer][std::size_t(frame) * outputBuffers_[buffer].numberChannels + channel];
    }
    const std::vector<float>& outData(std::size_t buffer) const { return outputData_[buffer]; }

    const hal::AudioBufferList* input() const { return &input_; }
    hal::AudioBufferList* output() { return &output_; }

private:
    std::vector<std::vector<float>> inputData_, outputData_;
    std::vector<hal::AudioBuffer> inputBuffers_, outputBuffers_;
    hal::AudioBufferList input_{}, output_{};
};

class RenderCycleTest : public ::testing::Test {
protected:
    // Replaces the state, so counters, filter memories and gain start afresh for each case of a
    // table. prepare has to come before the first render, as it designs the filters and the
    // limiter's release for the rate.
    void make(float gain, EQ eq = {}, double rate = 48000) {
        state = std::make_unique<RenderState>(gain, float(eq.bass), float(eq.mids), float(eq.treble));
        state->prepare(rate);
    }
    // Without a time the stamp's flags are 0, so the 0 in its time field doesn't count as a clock
    // reading.
    void render(Buffers& b, std::optional<double> sampleTime = std::nullopt) {
        const hal::AudioTimeStamp stamp{
            sampleTime.value_or(0), 0, sampleTime ? std::uint32_t(hal::AudioTimeStamp::sampleTimeValid) : 0u};
        state->process(b.input(), b.output(), &stamp);
    }
    std::uint32_t counter(RenderState::Counter c) const { return state->counter(c); }

    std::unique_ptr<RenderState> state = std::make_unique<RenderState>(1, 0, 0, 0);
};

// One channel through one section, direct form I, the plain way.
float filterSample(const Biquad& f, BiquadMemory& m, float x) {
    // Results are compared with the render bit for bit, so the order of these float operations
    // matters, not only the formula.
    const float y = f.b0 * x + f.b1 * m.x1 + f.b2 * m.x2 - f.a1 * m.y1 - f.a2 * m.y2;
    // The older values move first; storing x or y before that would lose the previous sample.
    m.x2 = m.x1;
    m.x1 = x;
    m.y2 = m.y1;
    m.y1 = y;
    return y;
}

// What one frame of the render must produce, written out the plain way: scalar filters,
// the per-frame ramp and the limiter.
struct Reference {
    // Takes over the filters, gain and limiter as they are now, so it must be made after prepare
    // and before the first render. The filters are a copy: when the equaliser glides, the test has
    // to fetch them again.
    explicit Reference(const RenderState& s)
        : filters{s.filter(EQBand::bass), s.filter(EQBand::mids), s.filter(EQBand::treble)},
          gain(s.currentGain()), limiter(s.limiterGain()), release(s.limiterRelease()) {}

    std::vector<float> cycle(const std::vector<float>& stereo, float target) {
        const auto n = std::uint32_t(stereo.size() / 2);
        // The ramp uses i + 1, so the last frame lands on the target. From 0.5 to 3.0 over 256
        // frames the step is about 0.00977 and the first frame already gets about 0.50977.
        const float start = gain, step = (target - start) / float(n);
        // Set to the target itself, not to the sum of the steps, so rounding doesn't carry over
        // into the next cycle.
        gain = target;
        std::vector<float> out;
        for (std::uint32_t i = 0; i < n; ++i) {
            float side[2];
            for (int c = 0; c < 2; ++c) {
                float x = stereo[2 * i + c];
                // Replaced before filtering, since a NaN in a filter's memory would come back in
                // every later sample.
                if (!std::isfinite(x)) x = 0;
                for (int band = 0; band < 3; ++band)
                    x = filterSample(filters[band], memory[c][band], x);
                side[c] = x * (start + float(i + 1) * step);
            }
            // Both sides share one limiter driven by the louder one, which keeps the stereo
            // balance.
            const float peak = std::max(std::abs(side[0]), std::abs(side[1]));
            const float wanted = peak > 0.98f ? 0.98f / peak : 1.0f;
            // Drops at once when a peak needs it but climbs back by a small share of the gap per
            // frame. A peak of 3.0 pulls it straight down to 0.98 / 3, about 0.327.
            limiter = wanted < limiter ? wanted : limiter + (wanted - limiter) * release;
            for (float v : side)
                out.push_back(std::isfinite(v * limiter) ? v * limiter : 0);
        }
        return out;
    }

    Biquad filters[3];
    BiquadMemory memory[2][3]{};
    float gain, limiter, release;
};

TEST_F(RenderCycleTest, MatchesThePlainFilterGainAndLimiterSampleForSample) {
    // The equaliser starts at its target, so no glide changes the filters and the reference's copy
    // holds for all cycles.
    make(0.5f, {6, -4, 3});
    Reference reference(*state);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-1, 1);
    // Quiet, loud enough for the limiter at gain 3, then with a glitch in it.
    const std::vector<std::pair<float, float>> cycles{{0.5f, 0.2f}, {3.0f, 1.0f}, {3.0f, 1.0f}, {0.7f, 0.5f}};
    for (const auto& [target, level] : cycles) {
        Buffers b({{2, 256}}, {{2, 256}});
        b.fillSource([&](std::uint32_t, std::uint32_t) { return level * sample(random); });
        // Index 101 is the right sample of frame 50. It is set before the reference runs, so both
        // sides get the same glitch.
        if (target == 0.7f) b.source()[101] = kNaN;
        const std::vector<float> expected = reference.cycle(b.source(), target);
        state->setTargetGain(target);
        render(b);
        // An exact match, not a near one. Filter memory, gain and limiter carry over from cycle to
        // cycle, so a small error in one would show in the next.
        ASSERT_EQ(b.outData(0), expected) << "target " << target;
    }
    EXPECT_EQ(state->currentGain(), 0.7f);
    EXPECT_EQ(state->limiterGain(), reference.limiter);
}

TEST_F(RenderCycleTest, AFlatEqualiserPassesTheSoundAsItIsAndAGlideStartsFromItsHistory) {
    make(0.5f);
    Reference reference(*state);
    // Unity filters pass the sound unchanged but still record it in their memories, which is the
    // history the glide below has to start from.
    for (Biquad& f : reference.filters)
        f = Biquad{1, 0, 0, 0, 0};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> sample(-1, 1);
    Buffers flat({{2, 128}}, {{2, 128}});
    flat.fillSource([&](auto, auto) { return sample(random); });
    const std::vector<float> unfiltered = reference.cycle(flat.source(), 0.5f);
    render(flat);
    ASSERT_EQ(flat.outData(0), unfiltered);

    // The first glide step filters the next cycle as if the filters had run all along.
    state->setTargetEQ(12, -6, 0);
    Buffers gliding({{2, 128}}, {{2, 128}});
    gliding.fillSource([&](auto, auto) { return sample(random); });
    render(gliding);
    // Read after the render, because the glide step that designs these filters happens inside it.
    // The reference's memories hold the flat cycle, so a render that had skipped its own history
    // while flat would differ from the first frame on.
    for (EQBand band : eqband::all)
        reference.filters[int(band)] = state->filter(band);
    EXPECT_EQ(gliding.outData(0), reference.cycle(gliding.source(), 0.5f));
}

// Such a cycle is counted, but gain and equaliser stay where they were instead of moving towards
// their targets. The change then begins with the first cycle that has sound to carry it, and no
// step is heard.
TEST_F(RenderCycleTest, CycleWithoutFramesLeavesSilenceAndChangesNothing) {
    struct Case {
        const char* name;
        std::vector<Buffers::Buffer> inputs, outputs;
    };
    const std::vector<Case> cases{
        {"empty input list", {}, {{2, 64}}},
        {"source without data", {{2, 64, false}}, {{2, 64}}},
        {"source of no channels", {{0, 64}}, {{2, 64}}},
        {"empty source", {{2, 0}}, {{2, 64}}},
        {"zero-length output", {{2, 64}}, {{2, 0}}},
        {"no output buffer", {{2, 64}}, {}},
    };
    for (const Case& c : cases) {
        make(0.5f);
        state->setTargetGain(1);
        state->setTargetEQ(6, 6, 6);
        Buffers b(c.inputs, c.outputs);
        // With no input buffer there is no source to fill.
        if (!c.inputs.empty()) b.fillSource([](auto, auto) { return 0.5f; });
        render(b);
        // The buffers were filled with 7, so zeros prove that the render cleared them. For a
        // zero-length or missing output this checks nothing, and the state checks below do the
        // work.
        for (std::size_t o = 0; o < c.outputs.size(); ++o)
            EXPECT_THAT(b.outData(o), ::testing::Each(0.0f)) << c.name;
        EXPECT_EQ(counter(RenderState::ioCycles), 1u) << c.name;
        EXPECT_EQ(state->currentGain(), 0.5f) << c.name;
        EXPECT_EQ(state->currentEQ(EQBand(0)), 0.0f) << c.name;
        EXPECT_EQ(counter(RenderState::heardCycles), 0u) << c.name;
    }
}

TEST_F(RenderCycleTest, RampsTheGainOverOneCycleAndStartsTheNextAtTheTarget) {
    make(0.5f);
    state->setTargetGain(1.0f);
    Buffers first({{2, 512}}, {{2, 512}});
    first.fillSource([](auto, auto) { return 0.25f; });
    render(first);
    // Frame 0 gets 0.25 * (0.5 + 0.5 / 512), about 0.1252, and frame 511 the full 0.25.
    for (std::uint32_t i = 0; i < 512; ++i)
        ASSERT_NEAR(first.out(0, i, 0), 0.25f * (0.5f + float(i + 1) * 0.5f / 512), 1e-6) << "frame " << i;
    EXPECT_NEAR(first.out(0, 511, 1), 0.25f, 1e-6);
    EXPECT_EQ(state->currentGain(), 1.0f);

    Buffers second({{2, 512}}, {{2, 512}});
    second.fillSource([](auto, auto) { return 0.25f; });
    render(second);
    // The second cycle's first frame is already at full gain, so the ramp isn't repeated.
    EXPECT_NEAR(second.out(0, 0, 0), 0.25f, 1e-6);
}

TEST_F(RenderCycleTest, PlacesTheSidesOnTheFirstTwoOutputChannels) {
    const float L = 0.5f, R = 0.25f, mixed = (L + R) * 0.5f;
    struct Case {
        const char* name;
        std::uint32_t sourceChannels;
        std::vector<Buffers::Buffer> outputs;
        // Expected level per output buffer and channel; buffers without data stay out of it.
        std::vector<std::vector<float>> expected;
    };
    // The left side goes to the first channel of the first buffer, and the right to the next
    // channel, be it in the same buffer or the following one. With only one usable channel the
    // sides are averaged: (0.5 + 0.25) / 2 = 0.375. A missing left buffer silences the whole
    // output, while a missing right one makes the left a mono mix; a third buffer doesn't step in
    // for either.
    const std::vector<Case> cases{
        {"stereo", 2, {{2, 32}}, {{L, R}}},
        {"mono source feeds both sides", 1, {{2, 32}}, {{L, L}}},
        {"four-channel source uses its first two", 4, {{2, 32}}, {{L, R}}},
        {"one-channel output mixes the sides", 2, {{1, 32}}, {{mixed}}},
        {"six-channel output", 2, {{6, 32}}, {{L, R, 0, 0, 0, 0}}},
        {"two one-channel buffers", 2, {{1, 32}, {1, 32}}, {{L}, {R}}},
        {"first buffer without data: no left channel", 2, {{1, 32, false}, {1, 32}}, {{}, {0}}},
        {"first stereo buffer without data", 2, {{2, 32, false}, {2, 32}}, {{}, {0, 0}}},
        {"right buffer without data", 2, {{1, 32}, {1, 32, false}, {1, 32}}, {{mixed}, {}, {0}}},
    };
    for (const Case& c : cases) {
        make(1.0f);
        Buffers b({{c.sourceChannels, 32}}, c.outputs);
        // Channels past the second carry something loud that must not be heard.
        b.fillSource([&](auto, std::uint32_t channel) { return channel == 0 ? L : channel == 1 ? R : 0.9f; });
        render(b);
        for (std::size_t o = 0; o < c.outputs.size(); ++o) {
            // There is no memory to look at from the render's side, and the table gives no levels
            // for it.
            if (!c.outputs[o].hasData) continue;
            // Gain is constant and the input steady, so the first and last frame stand for the
            // rest.
            for (std::uint32_t ch = 0; ch < c.outputs[o].channels; ++ch)
                for (std::uint32_t i : {0u, 31u})
                    EXPECT_NEAR(b.out(o, i, ch), c.expected[o][ch], 1e-6)
                        << c.name << " buffer " << o << " channel " << ch;
        }
    }
}

TEST_F(RenderCycleTest, CountsClockJumpsAndFrameMismatches) {
    make(1.0f);
    // Each call brings fresh buffers, while the clock expectation stays in the state between
    // calls.
    auto cycle = [&](std::optional<double> time, std::uint32_t inFrames = 64, std::uint32_t outFrames = 64) {
        Buffers b({{2, inFrames}}, {{2, outFrames}});
        render(b, time);
    };
    cycle(5000); // the first cycle has no expectation to miss
    EXPECT_EQ(counter(RenderState::discontinuities), 0u);
    // 5000 + 64 frames gives the expected 5064, and the next cycle is due at 5128.
    cycle(5064);
    cycle(5128.5); // half a frame off is on time
    EXPECT_EQ(counter(RenderState::discontinuities), 0u);
    cycle(9000); // a jump; the expectation restarts from here
    EXPECT_EQ(counter(RenderState::discontinuities), 1u);
    cycle(9064);
    // The expectation of 9128, from 9064 + 64, survives this cycle. Had it moved on to 9192, the
    // next call would count as a jump.
    cycle(std::nullopt); // no valid sample time: nothing to compare, nothing expected anew
    cycle(9128);
    EXPECT_EQ(counter(RenderState::discontinuities), 1u);

    EXPECT_EQ(counter(RenderState::frameMismatches), 0u);
    // Both directions count: a source shorter than the output, and below that one longer than it.
    cycle(9192, 48, 64);
    EXPECT_EQ(counter(RenderState::frameMismatches), 1u);
    cycle(9256, 64, 32);
    EXPECT_EQ(counter(RenderState::frameMismatches), 2u);
    // The cycle without a valid time is among the nine.
    EXPECT_EQ(counter(RenderState::ioCycles), 9u);
}

// 48 source frames go into an output of 64. The 16 frames left over must be cleared, as they would
// otherwise repeat whatever the buffer held before.
TEST_F(RenderCycleTest, ShorterSourceRendersOnlyItsFrames) {
    make(1.0f);
    Buffers b({{2, 48}}, {{2, 64}});
    b.fillSource([](auto, auto) { return 0.5f; });
    render(b);
    EXPECT_NEAR(b.out(0, 47, 0), 0.5f, 1e-6);
    EXPECT_EQ(b.out(0, 48, 0), 0.0f);
    EXPECT_EQ(counter(RenderState::frameMismatches), 1u);
}

TEST_F(RenderCycleTest, LimiterHoldsFullScaleAtGainFourAndRecoversSlowly) {
    make(4.0f);
    Buffers loud({{2, 64}}, {{2, 64}});
    loud.fillSource([](auto, auto) { return 1.0f; });
    render(loud);
    EXPECT_NEAR(loud.out(0, 0, 0), 0.98f, 1e-6); // at once, from the first frame
    EXPECT_NEAR(loud.out(0, 63, 1), 0.98f, 1e-6);
    const float held = state->limiterGain();
    // Input 1.0 at gain 4 peaks at 4.0, so the limiter settles at 0.98 / 4 = 0.245 and stays there
    // while the level lasts.
    EXPECT_NEAR(held, 0.98f / 4, 1e-6);

    Buffers quiet({{2, 64}}, {{2, 64}});
    quiet.fillSource([](auto, auto) { return 0.1f; });
    render(quiet);
    // The time constant is 0.15 s, or 7200 frames at 48000 Hz, so each frame closes about 0.00014
    // of the gap to 1.
    const float release = float(1 - std::exp(-1 / (0.15 * 48000)));
    EXPECT_FLOAT_EQ(state->limiterRelease(), release);
    float expected = held;
    for (std::uint32_t i = 0; i < 64; ++i) {
        // At gain 4 the quiet input reaches only 0.4, below the 0.98 limit, so the limiter's goal
        // is 1 from the first frame.
        expected += (1 - expected) * release;
        ASSERT_NEAR(quiet.out(0, i, 0), 0.4f * expected, 1e-5) << "frame " << i;
    }
    // After 64 frames it has risen only from 0.245 to about 0.252; a faster release would be heard
    // as pumping.
    EXPECT_LT(state->limiterGain(), 0.26f); // 150 ms to recover, not one buffer
}

TEST_F(RenderCycleTest, HeardCountsTheTappedSoundBeforeTheGain) {
    struct Case {
        const char* name;
        float sample;
        bool heard;
    };
    // The two smallest samples lie on either side of the threshold. The negative one shows that
    // size counts, not sign.
    const std::vector<Case> cases{
        {"audible", 4e-5f, true},
        {"below the threshold", 2e-5f, false},
        {"negative audible", -0.5f, true},
        {"not a number", kNaN, false},
        {"infinity is treated as silence", kInfinity, false},
    };
    for (const Case& c : cases) {
        // At gain 0 the output is silent in every case, so a check made after the gain could never
        // report sound.
        make(0.0f); // a muted app
        Buffers b({{2, 32}}, {{2, 32}});
        // One sample in the whole cycle, the left one of frame 10, is enough to decide.
        b.source()[20] = c.sample;
        render(b);
        EXPECT_EQ(counter(RenderState::heardCycles), c.heard ? 1u : 0u) << c.name;
        EXPECT_THAT(b.outData(0), ::testing::Each(0.0f)) << c.name;
    }
}

TEST_F(RenderCycleTest, NonFiniteInputIsSilenceAndPoisonedFiltersAreReset) {
    make(1.0f, {12, 0, 0});
    Buffers withNaN({{2, 64}}, {{2, 64}});
    withNaN.fillSource([](std::uint32_t i, auto) { return i == 10 ? kNaN : 0.3f; });
    render(withNaN);
    // A new state, so that both runs start with empty filter memories and can be compared exactly.
    make(1.0f, {12, 0, 0});
    Buffers withZero({{2, 64}}, {{2, 64}});
    withZero.fillSource([](std::uint32_t i, auto) { return i == 10 ? 0.0f : 0.3f; });
    render(withZero);
    EXPECT_EQ(withNaN.outData(0), withZero.outData(0));

    // A finite but enormous input overflows the boosted filters: the outputs are silenced
    // and the memories start again from zero.
    make(1.0f, {12, 0, 0});
    // 3e38 is just under the largest float, about 3.4e38, so it passes the check for finite input
    // and only goes over the limit inside the 12 dB bass boost.
    Buffers huge({{2, 64}}, {{2, 64}});
    huge.fillSource([](auto, auto) { return 3e38f; });
    render(huge);
    for (float v : huge.outData(0))
        ASSERT_TRUE(std::isfinite(v));
    for (int channel = 0; channel < 2; ++channel)
        for (EQBand band : eqband::all) {
            // An infinite or NaN memory would spoil all cycles that follow, even with normal
            // input, so the memories are checked as well as the output.
            const BiquadMemory& memory = state->memory(channel, band);
            EXPECT_TRUE(std::isfinite(memory.x1) && std::isfinite(memory.x2) && std::isfinite(memory.y1) &&
                        std::isfinite(memory.y2))
                << "channel " << channel << " band " << int(band);
        }
    EXPECT_TRUE(std::isfinite(state->limiterGain()));
}

// After a sound ends, a filter's memory decays towards zero without reaching it and ends in
// subnormal floats, which many processors handle slowly. Flushing at the end of a cycle avoids
// that: values near 1e-20 become exactly 0, far below anything audible.
TEST_F(RenderCycleTest, FlushesTinyFilterStateOncePerCycle) {
    make(1.0f, {3, 3, 3});
    Buffers b({{2, 16}}, {{2, 16}});
    b.fillSource([](auto, auto) { return 1e-20f; });
    render(b);
    for (int channel = 0; channel < 2; ++channel)
        for (EQBand band : eqband::all) {
            EXPECT_EQ(state->memory(channel, band).x1, 0.0f) << channel << int(band);
            EXPECT_EQ(state->memory(channel, band).y1, 0.0f) << channel << int(band);
        }
}

TEST_F(RenderCycleTest, EqualiserGlidesHalfADecibelPerCycle) {
    make(1.0f);
    state->setTargetEQ(12, 0.3f, -1.2f);
    // 12 dB at 0.5 dB a cycle takes 24 cycles. Multiples of 0.5 are exact in a float, so equality
    // can be asked for. The buffers are silent, which shows that the glide runs on cycles, not on
    // sound.
    for (int cycle = 1; cycle <= 24; ++cycle) {
        Buffers b({{2, 16}}, {{2, 16}});
        render(b);
        ASSERT_EQ(state->currentEQ(EQBand(0)), 0.5f * float(cycle));
    }
    EXPECT_EQ(state->currentEQ(EQBand(1)), 0.3f); // within half a decibel: straight onto the target
    // Reached in three cycles: -0.5, -1.0, then the remaining 0.2 in one go.
    EXPECT_EQ(state->currentEQ(EQBand(2)), -1.2f);
    // The filters must match a design made directly for the target, so the glide leaves no trace
    // in them.
    const Biquad expected = Biquad::design(EQBand::bass, 12, 48000);
    EXPECT_EQ(state->filter(EQBand(0)).b0, expected.b0);
    EXPECT_EQ(state->filter(EQBand(0)).a2, expected.a2);
    EXPECT_EQ(state->filter(EQBand(2)).b1, Biquad::design(EQBand::treble, -1.2f, 48000).b1);
}

TEST_F(RenderCycleTest, PrepareDesignsForTheRateAndNeverBelow8000Hz) {
    // A rate of 0 stands for one that couldn't be read. Using it as it is would divide by zero in
    // the release, where 1 / (0.15 * rate) appears; at 8000 Hz that is 1 / 1200.
    make(1.0f, {0, 0, 6}, 0);
    EXPECT_EQ(state->sampleRate(), 8000);
    EXPECT_FLOAT_EQ(state->limiterRelease(), float(1 - std::exp(-1 / (0.15 * 8000))));
    EXPECT_EQ(state->filter(EQBand(2)).b0, Biquad::design(EQBand::treble, 6, 8000).b0);
    make(1.0f, {0, 0, 6}, 96000);
    EXPECT_EQ(state->sampleRate(), 96000);
    EXPECT_EQ(state->filter(EQBand(2)).b0, Biquad::design(EQBand::treble, 6, 96000).b0);
}

TEST_F(RenderCycleTest, ResetForgetsTheSoundSoFarButNotTheSettings) {
    make(4.0f, {6, 0, 0});
    Buffers loud({{2, 64}}, {{2, 64}});
    loud.fillSource([](auto, auto) { return 1.0f; });
    // Rendered at time 0, so the state now expects 64 next. That gives reset an expectation to
    // forget.
    render(loud, 0);
    // These two checks make sure there is something to reset; otherwise the ones after reset could
    // pass without it doing anything.
    ASSERT_LT(state->limiterGain(), 1.0f);
    ASSERT_NE(state->memory(0, EQBand::bass).y1, 0.0f);

    state->reset();
    EXPECT_EQ(state->limiterGain(), 1.0f);
    EXPECT_EQ(state->memory(1, EQBand::bass).y1, 0.0f);
    EXPECT_EQ(state->currentGain(), 4.0f);
    EXPECT_EQ(state->currentEQ(EQBand::bass), 6.0f);
    // No expectation of the next sample time: a jump is no discontinuity.
    Buffers next({{2, 64}}, {{2, 64}});
    // Without the reset, 5000 against the expected 64 would count as a jump.
    render(next, 5000);
    EXPECT_EQ(counter(RenderState::discontinuities), 0u);
}

} // namespace
} // namespace mufflin
