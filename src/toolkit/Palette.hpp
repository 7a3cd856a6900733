#pragma once
// Palette: the interface's fixed colours, in one place: the three asset colours (quiet,
// the violet accent's soft fill, warning), the nine hues that each mark one feature area
// everywhere (its settings page, its panel buttons, its icons), one grey, and the text
// colours of the look. Each adaptive colour has one value for the dark look and one for
// the light one; views resolve them for the look they draw in (Look). Pure functions of
// constant tables; any thread.

#include <QColor>
#include <QString>

#include <array>

namespace mufflin {

enum class ColorScheme { light, dark };

// A colour with one value per look.
struct AdaptiveColor {
    QColor dark;
    QColor light;

    QColor resolved(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark : light; }
    friend bool operator==(const AdaptiveColor&, const AdaptiveColor&) = default;
};

// sRGB components 0...1 with an opacity; the form every colour table here is written in.
QColor srgb(double red, double green, double blue, double opacity = 1.0);

class Palette {
public:
    Palette() = delete;

    enum class Hue { violet, red, blue, green, yellow, orange, teal, pink, lime };
    static constexpr std::array<Hue, 9> hues{Hue::violet, Hue::red,  Hue::blue, Hue::green, Hue::yellow,
                                             Hue::orange, Hue::teal, Hue::pink, Hue::lime};

    static const AdaptiveColor& hue(Hue hue);
    // The QML name of a hue ("violet", "red", ...).
    static QString hueName(Hue hue);

    // Asset colours: dimmed states, the violet accent's soft fill, warnings.
    static const AdaptiveColor& quiet();
    static const AdaptiveColor& accentTint();
    static const AdaptiveColor& warning();
    // The same in both looks: help, advanced and about.
    static QColor grey();

    // The violet accent itself (the asset "AccentColor").
    static const AdaptiveColor& accentColor();

    // Text and hairline colours of the look: primary is near-black in the light look and
    // near-white in the dark one; secondary and tertiary are the same, fainter.
    static QColor primary(ColorScheme scheme);
    static QColor secondary(ColorScheme scheme);
    static QColor tertiary(ColorScheme scheme);
    // The plain window background behind settings pages.
    static QColor windowBackground(ColorScheme scheme);
};

// The primary colour at a given opacity, the way fills and hairlines use it.
QColor withOpacity(const QColor& color, double opacity);

// The contrast ratio of two opaque colours, 1 (the same) to 21 (black and white), from
// their relative luminance.
double contrastRatio(const QColor& a, const QColor& b);
// Text or a mark on a filled control: white or near-black, whichever stands out more.
QColor inkOn(const QColor& fill);

} // namespace mufflin
