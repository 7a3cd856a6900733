#pragma once
// The volume track's decisions: where a level puts the fill and the knob, which level a
// press at a point means (clamped to 0...1 and pulled onto the nearest detent within
// 0.025), the accessibility steps, the percentage text, and the detent tick. A level v
// puts the knob's centre at half the thickness plus v × (length − thickness) from the
// start, and pressing there gives v back. The track draws and reports; its owner compares
// a reported level with the one it drew, plays detentHaptic and writes the model. Pure
// functions except detentHaptic; any thread (the haptic on the main thread).

#include <QString>

#include <array>

namespace mufflin::volumetrack {

// The six levels a drag snaps to and the tick marks.
inline constexpr std::array<float, 6> volumeDetents{0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f};
inline constexpr float snapDistance = 0.025f;
inline constexpr float accessibilityStep = 0.05f;

// The length of the fill: a circle at 0, the whole track at 1.
double fillLength(float value, double length, double thickness);
// The knob's centre along the track.
double knobCentre(float value, double length, double thickness);
// Position along the axis (from the start; up from the bottom on a vertical track) to level.
float valueAt(double position, double length, double thickness);
// The first detent within snapDistance, else the value itself.
float snapped(float value);
// The accessibility increment (+1) or decrement (−1): a step of 0.05, clamped, unsnapped.
float adjusted(float value, int direction);

// N% with N = value × 100 rounded half away from zero.
QString percentText(float value);
// The ValueLabel's text: empty only when it hides full, has no tint and value is exactly 1.
QString valueLabelText(float value, bool hidesFull, bool hasTint);

bool isDetent(float value);
// Plays the alignment tick when value is exactly one of the detents; nothing otherwise.
void detentHaptic(float value);

} // namespace mufflin::volumetrack
