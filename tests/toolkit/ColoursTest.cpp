// The colour tables: the palette's hues and asset colours, the accents' roles in both
// looks, the muted colour, and the looks of the round icon and the platter built on them.
#include "toolkit/Accent.hpp"
#include "toolkit/Look.hpp"
#include "toolkit/Palette.hpp"
#include "toolkit/Styles.hpp"
#include "toolkit/Toolkit.hpp"

#include "support/ViewHarness.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using test::describe;

::testing::AssertionResult sameColor(const QColor& actual, double r, double g, double b, double a = 1) {
    // The channels are fractions, and many fall between two 8-bit steps (0.46 × 255 is 117.3), so
    // colours are compared through test::near with a tolerance of 1 instead of by equality.
    const QColor expected = srgb(r, g, b, a);
    if (test::near(actual, expected, 1)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(actual) << " is not " << describe(expected);
}

TEST(PaletteTest, EveryHueHasItsDarkAndLightValue) {
    struct Row {
        Palette::Hue hue;
        double dark[3];
        double light[3];
    };
    // Each row gives the dark triple first, then the light one. The loop below visits these rows,
    // not the enum, so a hue added to the palette goes unchecked until it gets a row here.
    const Row rows[] = {
        {Palette::Hue::violet, {0.46, 0.35, 0.95}, {0.37, 0.25, 0.83}},
        {Palette::Hue::red, {0.92, 0.36, 0.33}, {0.82, 0.24, 0.24}},
        {Palette::Hue::blue, {0.23, 0.51, 0.96}, {0.15, 0.42, 0.88}},
        {Palette::Hue::green, {0.16, 0.63, 0.43}, {0.10, 0.52, 0.34}},
        {Palette::Hue::yellow, {0.95, 0.76, 0.10}, {0.72, 0.56, 0.0}},
        {Palette::Hue::orange, {0.95, 0.55, 0.13}, {0.80, 0.42, 0.0}},
        {Palette::Hue::teal, {0.09, 0.64, 0.75}, {0.03, 0.50, 0.60}},
        {Palette::Hue::pink, {0.86, 0.33, 0.67}, {0.72, 0.20, 0.55}},
        {Palette::Hue::lime, {0.58, 0.72, 0.20}, {0.40, 0.50, 0.05}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Palette::hueName(row.hue).toStdString());
        const AdaptiveColor& c = Palette::hue(row.hue);
        EXPECT_TRUE(sameColor(c.resolved(ColorScheme::dark), row.dark[0], row.dark[1], row.dark[2]));
        EXPECT_TRUE(sameColor(c.resolved(ColorScheme::light), row.light[0], row.light[1], row.light[2]));
    }
    // The light yellow and orange carry no blue at all.
    EXPECT_EQ(Palette::hue(Palette::Hue::yellow).light.blue(), 0);
    // Both blue checks are exact, while the table allows a tolerance of 1, so a trace of blue that
    // the rows might let through fails here.
    EXPECT_EQ(Palette::hue(Palette::Hue::orange).light.blue(), 0);
    EXPECT_TRUE(sameColor(Palette::grey(), 0.56, 0.56, 0.6));
}

TEST(AccentTest, EveryRoleOfEveryAccentInBothLooks) {
    using accent::Role;
    // The fourth number is the alpha. It matters for the track colours, which are black at 0.3 or
    // 0.2 in the dark look and wholly transparent in the light one.
    struct Row {
        Accent accent;
        Role role;
        double dark[4];
        double light[4];
    };
    // Five roles each for graphite and bubblegum. Violet has no rows because it borrows its
    // colours from the palette; the checks after the loop compare it with the palette's entries,
    // not with numbers.
    const Row rows[] = {
        {Accent::graphite, Role::color, {0.922, 0.914, 0.933, 1}, {0.165, 0.153, 0.188, 1}},
        {Accent::graphite, Role::softFill, {0.235, 0.235, 0.25, 1}, {0.886, 0.878, 0.902, 1}},
        {Accent::graphite, Role::tint, {0.58, 0.57, 0.6, 1}, {0.165, 0.153, 0.188, 1}},
        {Accent::graphite, Role::iconColor, {0.353, 0.349, 0.376, 1}, {0.227, 0.216, 0.251, 1}},
        {Accent::graphite, Role::trackColor, {0, 0, 0, 0.3}, {0, 0, 0, 0}},
        {Accent::bubblegum, Role::color, {1.0, 0.663, 0.835, 1}, {0.937, 0.38, 0.651, 1}},
        {Accent::bubblegum, Role::softFill, {0.329, 0.18, 0.259, 1}, {0.988, 0.886, 0.937, 1}},
        {Accent::bubblegum, Role::tint, {0.871, 0.384, 0.627, 1}, {0.91, 0.333, 0.62, 1}},
        {Accent::bubblegum, Role::iconColor, {0.871, 0.384, 0.627, 1}, {0.91, 0.333, 0.62, 1}},
        {Accent::bubblegum, Role::trackColor, {0, 0, 0, 0.2}, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(accent::rawValue(row.accent).toStdString() + " role " + std::to_string(int(row.role)));
        const AdaptiveColor& c = accent::color(row.accent, row.role);
        EXPECT_TRUE(sameColor(c.dark, row.dark[0], row.dark[1], row.dark[2], row.dark[3]));
        EXPECT_TRUE(sameColor(c.light, row.light[0], row.light[1], row.light[2], row.light[3]));
    }
    // Violet draws its colour, tint and icon from one asset colour, its soft fill from the
    // palette's accent tint, and no hairline.
    for (Role role : {Role::color, Role::tint, Role::iconColor})
        EXPECT_EQ(accent::color(Accent::violet, role), Palette::accentColor());
    // Both sides are whole adaptive colours, so one comparison covers the dark and the light value
    // together.
    EXPECT_EQ(accent::color(Accent::violet, Role::softFill), Palette::accentTint());
    // Only the alpha is checked, because at alpha 0 the red, green and blue make no visible
    // difference.
    EXPECT_EQ(accent::color(Accent::violet, Role::trackColor).dark.alpha(), 0);
    EXPECT_EQ(accent::color(Accent::violet, Role::trackColor).light.alpha(), 0);
}

// By the WCAG contrast formula, graphite's fill in the dark look gives about 5.6:1 against the
// near-black ink and 3.1:1 against white, so it takes the dark ink. Its fill in the light look
// gives over 14:1 against white and takes white.
TEST(AccentTest, TextOnAnAccentFillTakesTheInkThatStandsOutMore) {
    // The inks are compared exactly, with no tolerance, so this has to be the very colour that
    // labelColorOn returns.
    const QColor dark = QColor::fromRgbF(0.1f, 0.1f, 0.11f);
    const struct {
        QColor fill;
        QColor ink;
    } rows[] = {
        {Qt::white, dark},
        {Qt::black, Qt::white},
        {QColor::fromRgbF(0.58f, 0.57f, 0.6f), dark},          // graphite's fill in the dark look
        {QColor::fromRgbF(0.165f, 0.153f, 0.188f), Qt::white}, // graphite's fill in the light look
        {accent::color(Accent::violet, accent::Role::tint).light, Qt::white},
        {accent::color(Accent::violet, accent::Role::tint).dark, dark}, // the light lavender
    };
    for (const auto& row : rows)
        EXPECT_EQ(Toolkit::labelColorOn(row.fill), row.ink) << row.fill.name().toStdString();
}

TEST(LookTest, ASwitchThatIsOnStandsApartFromOneThatIsOffAndItsKnobShows) {
    for (Accent which : accent::all)
        for (bool dark : {false, true}) {
            Look look;
            look.setAccent(which);
            look.setDark(dark);
            SCOPED_TRACE(look.accentName().toStdString() + (dark ? " dark" : " light"));
            // The track of a switch that is off is a 14 percent wash of the primary. It is laid
            // over the window background first, because the contrast of a translucent colour
            // depends on what lies beneath it.
            const QColor off = test::over(withOpacity(look.primary(), 0.14), look.windowBackground());
            EXPECT_GE(contrastRatio(look.switchOnKnob(), look.switchOn()), 3);
            // Graphite has to reach a ratio of 7 between on and off. The other accents fill the
            // switch with their tint, and no lightness contrast with the off track is asked of
            // them.
            if (which == Accent::graphite) {
                // Without a hue, only lightness tells on from off.
                EXPECT_EQ(look.switchOn(), look.accentColor());
                EXPECT_GE(contrastRatio(look.switchOn(), off), 7);
            } else {
                EXPECT_EQ(look.switchOn(), look.accentTint());
                EXPECT_EQ(look.switchOnKnob(), QColor(Qt::white));
            }
        }
}

TEST(AccentTest, OnlyTheThreeRawValuesNameAnAccent) {
    EXPECT_EQ(accent::fromStored("violet"), Accent::violet);
    EXPECT_EQ(accent::fromStored("bubblegum"), Accent::bubblegum);
    // Matching is exact: a change of case or a leading space is enough to miss. "graphite" gives
    // the same answer whether recognised or not, since it is also the fallback; the round trip
    // below covers its raw value.
    for (const char* other : {"", "VIOLET", "Violet", " violet", "graphite", "pink"})
        EXPECT_EQ(accent::fromStored(QString::fromLatin1(other)), Accent::graphite) << other;
    for (Accent a : accent::all)
        EXPECT_EQ(accent::fromRaw(accent::rawValue(a)), a);
}

TEST(AccentTest, BubblegumMutesInRedTheOthersInTheQuietGrey) {
    EXPECT_TRUE(sameColor(accent::muted(Accent::bubblegum).dark, 1.0, 0.33, 0.30));
    EXPECT_TRUE(sameColor(accent::muted(Accent::bubblegum).light, 0.82, 0.16, 0.16));
    EXPECT_EQ(accent::muted(Accent::graphite), Palette::quiet());
    EXPECT_EQ(accent::muted(Accent::violet), Palette::quiet());
}

TEST(LookTest, ResolvesForItsLookAndSignalsOnlyRealChanges) {
    Look look;
    QSignalSpy changed(&look, &Look::changed);
    // A new Look starts out light and with graphite, before any setter has run.
    EXPECT_EQ(look.accentColor(), accent::color(Accent::graphite, accent::Role::color).light);
    look.setAccentName("bubblegum");
    look.setDark(true);
    EXPECT_EQ(look.accentColor(), accent::color(Accent::bubblegum, accent::Role::color).dark);
    EXPECT_EQ(look.pink(), Palette::hue(Palette::Hue::pink).dark);
    // One signal for the accent and one for the dark look. Setting the same two values again below
    // must leave the count at 2.
    EXPECT_EQ(changed.count(), 2);
    look.setDark(true);
    look.setAccentName("bubblegum");
    EXPECT_EQ(changed.count(), 2);
    // An unknown accent falls back to graphite.
    look.setAccentName("VIOLET");
    // The accent before this was bubblegum, so the fallback replaces the current accent; an
    // unknown name does not simply leave it in place.
    EXPECT_EQ(look.accentName(), "graphite");

    // The track's groove: a primary wash, or the accent's under marshmallow.
    EXPECT_EQ(look.trackGroove(), withOpacity(Palette::primary(ColorScheme::dark), 0.1));
    look.setMarshmallow(true);
    EXPECT_EQ(look.trackGroove(), withOpacity(look.accentColor(), 0.18));
    EXPECT_EQ(look.trackFillMuted(), withOpacity(look.primary(), 0.24));
}

TEST(RoundIconStyleTest, SymbolAndCircleColoursByTintAndHover) {
    Look look;
    // Bubblegum's muted colour is a red of its own, so the On and Muted rows below expect
    // different colours.
    look.setAccent(Accent::bubblegum);
    RoundIconStyle style;
    style.setLook(&look);
    // The feature colour is passed as a plain colour, read here while the look is light.
    const QColor orange = look.orange();
    style.setFeatureColor(orange);
    struct Row {
        RoundIconStyle::Tint tint;
        QColor symbol;
        double circle, hoveredCircle;
        QColor circleBase;
    };
    // Off is the one row whose symbol and circle use different colours: a secondary symbol on a
    // faint primary circle. The other three draw both from a single colour, with a stronger
    // circle.
    const Row rows[] = {
        {RoundIconStyle::Off, look.secondary(), 0.07, 0.12, look.primary()},
        {RoundIconStyle::On, look.accentColor(), 0.18, 0.26, look.accentColor()},
        {RoundIconStyle::Muted, look.muted(), 0.18, 0.26, look.muted()},
        {RoundIconStyle::Feature, orange, 0.18, 0.26, orange},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.tint));
        style.setTint(row.tint);
        // The previous row left the style hovered, so the resting state has to be restored before
        // the resting colours are read.
        style.setHovered(false);
        EXPECT_EQ(style.symbolColor(), row.symbol);
        EXPECT_EQ(style.circleColor(), withOpacity(row.circleBase, row.circle));
        style.setHovered(true);
        EXPECT_EQ(style.circleColor(), withOpacity(row.circleBase, row.hoveredCircle));
    }
    // A muted face is grey on its own grey: it still stands out 3:1 on a card, in both looks.
    for (bool dark : {false, true}) {
        Look plain;
        plain.setDark(dark);
        style.setLook(&plain);
        style.setTint(RoundIconStyle::Muted);
        style.setHovered(false);
        // Two layers are flattened in order: the card's 6 percent wash over the window, then the
        // icon's circle over that card. The symbol is measured against the result, which is what
        // lies behind it.
        const QColor card = test::over(withOpacity(plain.primary(), 0.06), plain.windowBackground());
        EXPECT_GE(contrastRatio(style.symbolColor(), test::over(style.circleColor(), card)), 3)
            << (dark ? "dark" : "light");
    }
    // The looks made in the loop no longer exist, and the signal check below needs the style tied
    // to the look it is about to change.
    style.setLook(&look);

    // A new look reaches the style.
    QSignalSpy changed(&style, &RoundIconStyle::changed);
    look.setDark(true);
    EXPECT_EQ(changed.count(), 1);
}

TEST(PlatterStyleTest, StandardWashAndMarshmallowCard) {
    Look look;
    PlatterStyle style;
    style.setLook(&look);
    style.setOpacity(0);
    // No wash still leaves the hairline.
    EXPECT_EQ(style.fill().alpha(), 0);
    EXPECT_EQ(style.border(), withOpacity(look.primary(), 0.08));
    EXPECT_EQ(style.shadowColor().alpha(), 0);
    EXPECT_EQ(style.highlight().alpha(), 0);

    look.setMarshmallow(true);
    // This fill is read while the opacity is still 0, so the comparison after setting 0.1 shows
    // that the wash is ignored.
    const QColor quietFill = style.fill();
    style.setOpacity(0.1); // the wash plays no part under marshmallow
    EXPECT_EQ(style.fill(), quietFill);
    EXPECT_TRUE(sameColor(style.fill(), 1, 1, 1, 0.6));
    EXPECT_TRUE(sameColor(style.shadowColor(), 0.6, 0.12, 0.36, 0.06));
    // Prominence makes the white fill opaque, from 0.6 to 1, and raises the shadow's alpha from
    // 0.06 to 0.1 without changing its hue.
    style.setProminent(true);
    EXPECT_TRUE(sameColor(style.fill(), 1, 1, 1, 1.0));
    EXPECT_TRUE(sameColor(style.shadowColor(), 0.6, 0.12, 0.36, 0.1));
    EXPECT_TRUE(sameColor(style.border(), 0, 0, 0, 0.14));
    EXPECT_TRUE(sameColor(style.highlight(), 1, 1, 1, 0.7));
}

TEST(GlassSurfaceTest, ATintFillsAtItsOwnOpacityElseThePrimaryAtTheFallbackOpacity) {
    const QColor primary = Palette::primary(ColorScheme::light);
    // The tint's alpha of 0.35 differs from the fallback opacity of 0.5, so a fill that applied
    // the fallback to a tint would show up as unequal.
    const QColor tint = srgb(0.2, 0.4, 0.9, 0.35);
    EXPECT_EQ(Toolkit::glassFill(tint, 0.5, primary), tint);
    // Qt::transparent is a valid colour with alpha 0, while a default QColor is invalid. Both
    // count as having no tint and give the primary.
    EXPECT_EQ(Toolkit::glassFill(QColor(Qt::transparent), 0.5, primary), withOpacity(primary, 0.5));
    EXPECT_EQ(Toolkit::glassFill(QColor(), 0.06, primary), withOpacity(primary, 0.06));
}

} // namespace
} // namespace mufflin
