#pragma once
// The value slider's decisions: the text of a number (formattedValue, also used for the
// accessibility texts of other number views), where a drag lands (snapped to whole steps),
// and what a typed number stores: the text cleaned of everything but digits, "." and "-"
// (a "," counts as "."), parsed strictly, rounded to the shown decimals, brought back to
// stored units and clamped to the range. Every rounding is to the nearest, halves away from
// zero. Pure functions; any thread.

#include <QString>

#include <optional>

namespace mufflin::valueslider {

// value rounded to `decimals` places, halves away from zero.
double rounded(double value, int decimals);

// The number rounded to `decimals` places: a whole result without decimals ("40", not
// "40.0"), else exactly `decimals` of them with a full stop; "+" before a positive result
// when isSigned. A result of zero has no sign ("-0.04" at one decimal reads "0").
QString formattedValue(double value, int decimals, bool isSigned);

// A slider position on whole multiples of step (halves away from zero); the position
// itself for a step of zero or less.
double snapped(double position, double step);

// A slider's value at a pointer position along its track: the knob's centre runs from
// half the knob in from one end to half the knob in from the other; clamped to the range.
double valueAt(double position, double length, double knob, double minimum, double maximum);
// The knob's centre for a value (clamped to the range).
double knobCentre(double value, double length, double knob, double minimum, double maximum);

// "," as ".", then only the characters of "0123456789.-", in their order.
QString cleanedText(const QString& typed);
// A cleaned text as a number: at least one digit, at most one ".", at most one "-" and
// only in front; anything else none.
std::optional<double> parsedNumber(const QString& cleaned);
// What typing `typed` over a number shown at `scale` with `decimals` stores; none when
// the text holds no number (the value then stays as it was). Not snapped to a step.
std::optional<double> typedValue(const QString& typed, int decimals, double scale, double minimum,
                                 double maximum);

} // namespace mufflin::valueslider
