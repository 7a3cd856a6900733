/*
 * Supplies the colours from constant tables and computes opacity and contrast. The adaptive
 * colours are function statics, built on first use and returned by reference, so a reference stays
 * good while the program runs. The text and background colours are made anew for the given scheme
 * on each call.
 */
#include "toolkit/Palette.hpp"

#include <algorithm>
#include <cmath>

namespace mufflin {

QColor srgb(double red, double green, double blue, double opacity) {
    return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity));
}

QColor withOpacity(const QColor& color, double opacity) {
    QColor result = color;
    // Multiplies the opacity the colour already has: the dark look's primary, 0.88, at 0.5 ends at
    // 0.44.
    result.setAlphaF(float(color.alphaF() * opacity));
    return result;
}

// Undoes the sRGB curve of each component, weighs them into a luminance and divides the lighter by
// the darker, so the order of the arguments does not matter. The 0.05 keeps black from dividing by
// zero: white on black is 1.05 / 0.05 = 21. Opacity is ignored.
double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& color) {
        const auto linear = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        const QColor c = color.toRgb();
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor inkOn(const QColor& fill) {
    const QColor dark = srgb(0.1, 0.1, 0.11);
    const QColor white(Qt::white);
    // On the dark look's yellow the dark ink has a contrast of about 10.4 and white about 1.7, so
    // dark is chosen; a tie gives white.
    return contrastRatio(fill, dark) > contrastRatio(fill, white) ? dark : white;
}

const AdaptiveColor& Palette::hue(Hue hue) {
    // Indexed by the enum's value, so the rows must keep the order of Hue, and a new hue needs a
    // row here, a name in hueName and an entry in hues. Within a row the dark look's colour comes
    // first, as in AdaptiveColor.
    static const std::array<AdaptiveColor, 9> table{{
        {srgb(0.46, 0.35, 0.95), srgb(0.37, 0.25, 0.83)}, // violet: appearance
        {srgb(0.92, 0.36, 0.33), srgb(0.82, 0.24, 0.24)}, // red: apps
        {srgb(0.23, 0.51, 0.96), srgb(0.15, 0.42, 0.88)}, // blue: controls
        {srgb(0.16, 0.63, 0.43), srgb(0.10, 0.52, 0.34)}, // green: breaks
        {srgb(0.95, 0.76, 0.10), srgb(0.72, 0.56, 0.0)},  // yellow: calls
        {srgb(0.95, 0.55, 0.13), srgb(0.80, 0.42, 0.0)},  // orange: boost
        {srgb(0.09, 0.64, 0.75), srgb(0.03, 0.50, 0.60)}, // teal: equaliser
        {srgb(0.86, 0.33, 0.67), srgb(0.72, 0.20, 0.55)}, // pink: outputs
        {srgb(0.58, 0.72, 0.20), srgb(0.40, 0.50, 0.05)}, // lime: presets
    }};
    return table[std::size_t(hue)];
}

QString Palette::hueName(Hue hue) {
    static const std::array<const char*, 9> names{"violet", "red",  "blue", "green", "yellow",
                                                  "orange", "teal", "pink", "lime"};
    return QLatin1String(names[std::size_t(hue)]);
}

const AdaptiveColor& Palette::quiet() {
    // Dark enough in the light look that a muted symbol shows on its own grey circle.
    static const AdaptiveColor color{srgb(0.53, 0.53, 0.57), srgb(0.42, 0.42, 0.46)};
    return color;
}

const AdaptiveColor& Palette::accentTint() {
    static const AdaptiveColor color{srgb(0.24, 0.20, 0.38), srgb(0.92, 0.90, 0.99)};
    return color;
}

const AdaptiveColor& Palette::warning() {
    static const AdaptiveColor color{srgb(1.0, 0.72, 0.22), srgb(0.80, 0.48, 0.0)};
    return color;
}

QColor Palette::grey() {
    return srgb(0.56, 0.56, 0.6);
}

const AdaptiveColor& Palette::accentColor() {
    static const AdaptiveColor color{srgb(0.60, 0.50, 1.0), srgb(0.42, 0.29, 0.90)};
    return color;
}

QColor Palette::primary(ColorScheme scheme) {
    // The look's text colours are white or black with an opacity, so what lies behind shows
    // through a little; secondary and tertiary differ from this one only in opacity.
    return scheme == ColorScheme::dark ? srgb(1, 1, 1, 0.88) : srgb(0, 0, 0, 0.86);
}

QColor Palette::secondary(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? srgb(1, 1, 1, 0.55) : srgb(0, 0, 0, 0.5);
}

QColor Palette::tertiary(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? srgb(1, 1, 1, 0.25) : srgb(0, 0, 0, 0.26);
}

QColor Palette::windowBackground(ColorScheme scheme) {
    // Opaque, unlike the text colours, since srgb's opacity defaults to 1.
    return scheme == ColorScheme::dark ? srgb(0.118, 0.118, 0.125) : srgb(0.925, 0.925, 0.93);
}

} // namespace mufflin
