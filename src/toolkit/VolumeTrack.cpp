/*
 * Maps levels to places on the track and back, and derives the steps, texts and haptics from a
 * level. The knob travels length − thickness, so valueAt undoes knobCentre apart from clamping and
 * snapping.
 */
#include "toolkit/VolumeTrack.hpp"

#include "platform/touch/HapticPerformer.hpp"

#include <algorithm>
#include <cmath>

namespace mufflin::volumetrack {

double fillLength(float value, double length, double thickness) {
    return double(value) * (length - thickness) + thickness;
}

// With length 120 and thickness 20, level 0.5 gives 10 + 0.5 × 100 = 60; valueAt(60) computes 50 /
// 100 and returns 0.5.
double knobCentre(float value, double length, double thickness) {
    return thickness / 2 + double(value) * (length - thickness);
}

float valueAt(double position, double length, double thickness) {
    double v = position - thickness / 2;
    // A track no longer than it is thick has no travel to divide by.
    if (length - thickness > 1) v /= length - thickness;
    // Written as a negation so that NaN becomes 0 too.
    if (!(v > 0)) v = 0;
    if (v > 1) v = 1;
    return snapped(float(v));
}

float snapped(float value) {
    for (float detent : volumeDetents)
        if (std::abs(value - detent) <= snapDistance) return detent;
    return value;
}

float adjusted(float value, int direction) {
    const float next = value + (direction > 0 ? accessibilityStep : -accessibilityStep);
    return std::clamp(next, 0.0f, 1.0f);
}

QString percentText(float value) {
    // In single precision, as the level is kept: 0.005 × 100 is exactly 0.5 there.
    return QStringLiteral("%1%").arg(std::lround(value * 100.0f));
}

QString valueLabelText(float value, bool hidesFull, bool hasTint) {
    if (hidesFull && !hasTint && value == 1.0f) return {};
    return percentText(value);
}

bool isDetent(float value) {
    // Exact comparison works because snapped returns the detent constant itself, not a value near
    // it.
    return std::find(volumeDetents.begin(), volumeDetents.end(), value) != volumeDetents.end();
}

void detentHaptic(float value) {
    if (isDetent(value)) platform::HapticPerformer::performNow(platform::HapticPerformer::Pattern::alignment);
}

} // namespace mufflin::volumetrack
