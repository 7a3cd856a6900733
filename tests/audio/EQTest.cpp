#include "audio/EQ.hpp"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

using namespace mufflin;

namespace {
QJsonValue json(const char* text) { return QJsonDocument::fromJson(text).object(); }
} // namespace

TEST(EQ, DecodesOnlyWithAllThreeNumbersAndMatchesPresetsExactly) {
    auto more = EQ::fromJson(json(R"({"bass":6,"mids":0,"treble":0,"extra":"x"})"));
    ASSERT_TRUE(more);
    EXPECT_EQ(eqpreset::matching(*more), EQPreset::moreBass);
    EXPECT_FALSE(EQ::fromJson(json(R"({"bass":6,"mids":0})")));
    EXPECT_FALSE(EQ::fromJson(json(R"({"bass":6,"mids":"0","treble":0})")));
    EXPECT_EQ(EQ::fromJson(EQ{-3, 4, 2}.toJson()), (EQ{-3, 4, 2}));

    struct Case { EQ eq; std::optional<EQPreset> preset; };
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

TEST(EQ, ResponseIsFlatForFlatGainsAndFollowsTheBassShelf) {
    for (double f : {20.0, 1000.0, 20000.0}) EXPECT_NEAR(eqResponse(EQ{}, f, 48000), 0, 1e-5);
    EXPECT_NEAR(eqResponse(EQ{6, 0, 0}, 20, 48000), 6, 0.1);
    EXPECT_NEAR(eqResponse(EQ{6, 0, 0}, 10000, 48000), 0, 0.1);
}

TEST(EQ, FlatSectionsPassSoundUnchanged) {
    for (EQBand band : eqband::all) {
        const Biquad f = Biquad::design(band, 0, 48000);
        BiquadMemory m;
        for (int i = 0; i < 64; ++i) {
            const float x = std::sin(i * 0.3f);
            EXPECT_NEAR(filterSample(f, m, x), x, 1e-5);
        }
    }
}
