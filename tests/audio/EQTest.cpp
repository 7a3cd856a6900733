#include "audio/EQ.hpp"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

using namespace mufflin;

namespace {
QJsonValue json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}
} // namespace

TEST(EQ, DecodesOnlyWithAllThreeNumbersAndMatchesPresetsExactly) {
    auto more = EQ::fromJson(json(R"({"bass":6,"mids":0,"treble":0,"extra":"x"})"));
    ASSERT_TRUE(more);
    EXPECT_EQ(eqpreset::matching(*more), EQPreset::moreBass);
    EXPECT_FALSE(EQ::fromJson(json(R"({"bass":6,"mids":0})")));
    EXPECT_FALSE(EQ::fromJson(json(R"({"bass":6,"mids":"0","treble":0})")));
    EXPECT_EQ(EQ::fromJson(EQ{-3, 4, 2}.toJson()), (EQ{-3, 4, 2}));

    struct Case {
        EQ eq;
        std::optional<EQPreset> preset;
    };
    for (const Case& c : {Case{{-3, 4, 2}, EQPreset::voice}, Case{{3, 0, -3}, EQPreset::warm},
                          Case{{0, 0, 0}, EQPreset::flat}, Case{{0, 1, 5.0001}, std::nullopt},
                          Case{{6, 0, 0.5}, std::nullopt}})
        EXPECT_EQ(eqpreset::matching(c.eq), c.preset);
    EXPECT_FALSE(eqband::fromRaw(3));
    EXPECT_FALSE(eqpreset::fromRaw("custom"));
    EXPECT_EQ(eqband::label(EQBand::treble), "8 kHz");
}

TEST(EQ, TrebleCornerIsCappedAtNearlyHalfTheSampleRate) {
    const Biquad at8k = Biquad::design(EQBand::treble, 6, 8000);
    const Biquad at16k = Biquad::design(EQBand::treble, 6, 16000);
    // At 8 kHz the corner is 3600 Hz (w0 = 0.9 pi), at 16 kHz 7200 Hz (also 0.9 pi): same section.
    EXPECT_FLOAT_EQ(at8k.b0, at16k.b0);
    EXPECT_FLOAT_EQ(at8k.a1, at16k.a1);
    // Bass is never capped at 8 kHz and above: its section differs between the two rates.
    EXPECT_NE(Biquad::design(EQBand::bass, 6, 8000).b1, Biquad::design(EQBand::bass, 6, 16000).b1);
}

// The values come from what each kind of section is, not from its design: a peak has its
// full gain at its centre; a shelf of slope 1 has half its gain (in dB) at its corner, its
// full gain far on its own side and none far on the other.
TEST(EQ, EachBandHasTheResponseOfItsKindOfSection) {
    struct Case {
        const char* name;
        EQ eq;
        double frequency;
        double expectedDB;
        double tolerance;
    };
    const Case cases[] = {
        {"flat, low", {}, 20, 0, 1e-5},
        {"flat, middle", {}, 1000, 0, 1e-5},
        {"flat, high", {}, 20000, 0, 1e-5},
        {"bass shelf far below", {6, 0, 0}, 20, 6, 0.1},
        {"bass shelf at its corner", {6, 0, 0}, 120, 3, 0.01},
        {"bass shelf far above", {6, 0, 0}, 10000, 0, 0.1},
        {"mid peak at its centre", {0, 6, 0}, 1000, 6, 0.01},
        {"mid cut at its centre", {0, -9, 0}, 1000, -9, 0.01},
        {"mid peak far below", {0, 6, 0}, 20, 0, 0.05},
        {"mid peak far above", {0, 6, 0}, 20000, 0, 0.1},
        {"treble shelf at its corner", {0, 0, 6}, 8000, 3, 0.01},
        {"treble cut at its corner", {0, 0, -4}, 8000, -2, 0.01},
        {"treble shelf far below", {0, 0, 6}, 100, 0, 0.05},
        {"treble shelf near the top", {0, 0, 6}, 23900, 6, 0.05},
        {"bands add", {6, 6, 0}, 1000, 6 + 0.1, 0.2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(eqResponse(c.eq, c.frequency, 48000), c.expectedDB, c.tolerance) << c.name;
}

TEST(EQ, FlatSectionsPassSoundUnchanged) {
    for (EQBand band : eqband::all) {
        const Biquad f = Biquad::design(band, 0, 48000);
        EXPECT_NEAR(f.b0, 1, 1e-6);
        for (float v : {f.b1 - f.a1, f.b2 - f.a2})
            EXPECT_NEAR(v, 0, 1e-6); // numerator and denominator cancel
    }
}
