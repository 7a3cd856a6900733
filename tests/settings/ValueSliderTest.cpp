// The value slider's numbers: how a number reads, what a typed text stores, and where a
// drag lands.
#include "settings/ValueSlider.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace mufflin;
using namespace mufflin::valueslider;

TEST(ValueSliderTest, FormattedValueRoundsHalvesAwayFromZeroAndDropsWholeDecimals) {
    struct Case {
        double value;
        int decimals;
        bool isSigned;
        const char* text;
    };
    const Case cases[] = {
        {50, 0, false, "50"},         {2.0, 1, true, "+2"},        {-1.25, 1, true, "-1.3"},
        {1.25, 1, true, "+1.3"},      {0.04, 1, true, "0"},        {-0.04, 1, true, "0"},
        {40.0, 1, false, "40"},       {0.5, 0, false, "1"},        {-0.5, 0, true, "-1"},
        {-2.5, 0, false, "-3"},       {3.14159, 2, true, "+3.14"}, {-12, 1, true, "-12"},
        {0.1 + 0.2, 1, false, "0.3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formattedValue(c.value, c.decimals, c.isSigned), QString::fromLatin1(c.text))
            << c.value << " at " << c.decimals << (c.isSigned ? " signed" : "");
}

TEST(ValueSliderTest, TypedTextIsCleanedParsedRoundedScaledAndClamped) {
    struct Case {
        const char* typed;
        int decimals;
        double scale, minimum, maximum;
        std::optional<double> stored;
    };
    const Case cases[] = {
        // A percentage over 0...1.
        {"55", 0, 100, 0, 1, 0.55},
        {"150", 0, 100, 0, 1, 1.0},
        {"-5", 0, 100, 0, 1, 0.0},
        {"12.6", 0, 100, 0, 1, 0.13},
        {"1,5", 0, 100, 0, 1, 0.02},
        {"55 %", 0, 100, 0, 1, 0.55},
        {"33", 0, 100, 0, 1, 0.33}, // not snapped to the slider's step
        {"abc", 0, 100, 0, 1, std::nullopt},
        {"", 0, 100, 0, 1, std::nullopt},
        {"%", 0, 100, 0, 1, std::nullopt},
        // Decibels over -12...12 at one decimal.
        {"+3 dB", 1, 1, -12, 12, 3.0},
        {"3.25", 1, 1, -12, 12, 3.3},
        {"-3.25", 1, 1, -12, 12, -3.3},
        {"--3", 1, 1, -12, 12, std::nullopt},
        {"3-", 1, 1, -12, 12, std::nullopt},
        {"1.2.3", 1, 1, -12, 12, std::nullopt},
        {"-", 1, 1, -12, 12, std::nullopt},
        {".", 1, 1, -12, 12, std::nullopt},
        {".5", 1, 1, -12, 12, 0.5},
        {"5.", 1, 1, -12, 12, 5.0},
        {"-.5", 1, 1, -12, 12, -0.5},
        {"\u22125", 1, 1, -12, 12, 5.0}, // a typographic minus is dropped, not read
        {"99", 1, 1, -12, 12, 12.0},
    };
    for (const Case& c : cases) {
        const auto stored = typedValue(QString::fromUtf8(c.typed), c.decimals, c.scale, c.minimum, c.maximum);
        ASSERT_EQ(stored.has_value(), c.stored.has_value()) << '"' << c.typed << '"';
        if (stored) {
            EXPECT_DOUBLE_EQ(*stored, *c.stored) << '"' << c.typed << '"';
        }
    }
}

TEST(ValueSliderTest, DragsLandOnWholeStepsAndTheKnobGivesItsValueBack) {
    // A range of 0.1...0.8 in steps of 0.05: every position lands on a multiple of the step.
    for (int i = 0; i <= 200; ++i) {
        const double value = snapped(valueAt(i, 200, 14, 0.1, 0.8), 0.05);
        EXPECT_NEAR(std::remainder(value, 0.05), 0, 1e-9) << "at " << i;
        EXPECT_GE(value, 0.1 - 1e-9);
        EXPECT_LE(value, 0.8 + 1e-9);
    }
    EXPECT_DOUBLE_EQ(snapped(0.125, 0.05), 0.15); // half a step goes up
    EXPECT_DOUBLE_EQ(snapped(-0.125, 0.05), -0.15);
    EXPECT_DOUBLE_EQ(snapped(0.33, 0), 0.33);
    // Beyond the track's ends the ends; the knob's centre maps back to its value.
    EXPECT_DOUBLE_EQ(valueAt(-40, 200, 14, -12, 12), -12);
    EXPECT_DOUBLE_EQ(valueAt(400, 200, 14, -12, 12), 12);
    EXPECT_NEAR(valueAt(knobCentre(3, 200, 14, -12, 12), 200, 14, -12, 12), 3, 1e-9);
}
