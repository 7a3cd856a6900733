// The volume track's decisions: position to level with clamping and detents, the
// geometry it draws, the accessibility steps, the percentage text and the detent tick.
#include "toolkit/VolumeTrack.hpp"
#include "platform/touch/HapticPerformer.hpp"

#include <gtest/gtest.h>

namespace mufflin::volumetrack {
namespace {

TEST(VolumeTrackTest, PressingAtALevelsKnobGivesThatLevelBack) {
    const double length = 200, thickness = 20;
    for (float v : {0.0f, 0.074f, 0.3f, 0.526f, 0.8f, 1.0f}) {
        EXPECT_FLOAT_EQ(valueAt(knobCentre(v, length, thickness), length, thickness), v) << v;
        // The fill ends half a thickness past the knob's centre.
        EXPECT_DOUBLE_EQ(fillLength(v, length, thickness), knobCentre(v, length, thickness) + thickness / 2);
    }
    EXPECT_DOUBLE_EQ(fillLength(0, length, thickness), thickness) << "a circle at 0";
    EXPECT_DOUBLE_EQ(fillLength(1, length, thickness), length) << "the whole track at 1";
}

TEST(VolumeTrackTest, PositionsClampAndSnapOntoDetents) {
    struct Row {
        double position, length, thickness;
        float value;
    };
    const Row rows[] = {
        // 200 long, 20 thick: 180 points of travel from 10.
        {10 + 0.976 * 180, 200, 20, 1.0f},   // within 0.025 of 1
        {10 + 0.074 * 180, 200, 20, 0.074f}, // no detent near
        {10 + 0.526 * 180, 200, 20, 0.526f}, // just outside 0.5's band
        {10 + 0.52 * 180, 200, 20, 0.5f},
        {10 + 0.26 * 180, 200, 20, 0.25f},
        {-50, 200, 20, 0.0f}, // beyond the start
        {500, 200, 20, 1.0f}, // beyond the end
        // As long as it is thick: no travel, so positions are not divided.
        {16.5, 30, 30, 1.0f},
        {15, 30, 30, 0.0f},
        {15.5, 30, 30, 0.5f},
        {15.3, 30, 30, 0.3f},
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(valueAt(row.position, row.length, row.thickness), row.value)
            << row.position << " on " << row.length << "/" << row.thickness;
}

TEST(VolumeTrackTest, ADragThroughTheHalfDetentTicksOnceForAnOwnerThatCompares) {
    platform::CountingHaptics haptics;
    platform::ScopedHapticPerformer installed(haptics);
    float current = 0.4f;
    std::vector<float> reported;
    for (float target : {0.47f, 0.49f, 0.52f}) {
        const float v = valueAt(10 + target * 180, 200, 20);
        reported.push_back(v);
        if (v != current) {
            detentHaptic(v);
            current = v;
        }
    }
    EXPECT_NEAR(reported[0], 0.47f, 1e-5);
    EXPECT_FLOAT_EQ(reported[1], 0.5f);
    EXPECT_FLOAT_EQ(reported[2], 0.5f);
    EXPECT_EQ(haptics.performed.size(), 1u);
}

TEST(VolumeTrackTest, TheDetentTickPlaysOnlyOnExactDetents) {
    // Without a performer (this machine has no actuator) the tick is simply dropped.
    detentHaptic(0.5f);
    platform::CountingHaptics haptics;
    platform::ScopedHapticPerformer installed(haptics);
    for (float v : {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f})
        detentHaptic(v);
    EXPECT_EQ(haptics.performed.size(), 6u);
    for (float v : {0.1000001f, 0.3f, 0.99f})
        detentHaptic(v);
    EXPECT_EQ(haptics.performed.size(), 6u);
}

TEST(VolumeTrackTest, AccessibilityStepsByFiveHundredthsClampedAndUnsnapped) {
    EXPECT_FLOAT_EQ(adjusted(0.98f, +1), 1.0f);
    EXPECT_FLOAT_EQ(adjusted(0.03f, -1), 0.0f);
    EXPECT_FLOAT_EQ(adjusted(0.5f, +1), 0.55f);
    EXPECT_FLOAT_EQ(adjusted(0.23f, +1), 0.28f) << "no pull onto 0.25";
}

TEST(VolumeTrackTest, ThePercentageText) {
    struct Row {
        float value;
        bool hidesFull, hasTint;
        const char* text;
    };
    const Row rows[] = {
        {0.5f, false, false, "50%"},  {0.005f, false, false, "1%"}, {0.995f, true, false, "100%"},
        {0.0f, true, false, "0%"},    {1.0f, true, false, ""},      {1.0f, true, true, "100%"},
        {1.0f, false, false, "100%"}, {0.004f, false, false, "0%"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(valueLabelText(row.value, row.hidesFull, row.hasTint), QLatin1String(row.text))
            << row.value << " hidesFull " << row.hidesFull << " tint " << row.hasTint;
}

} // namespace
} // namespace mufflin::volumetrack
