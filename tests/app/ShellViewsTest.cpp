// The panel window's frame and the tray icon, drawn offscreen for a person to look at
// (build/screenshots), with a few pixel facts: the panel's surface per look, the desktop
// showing in the rounded corners, the shadow under the panel, the icon's ink and badge.
#include "app/ShellViews.hpp"
#include "app/PanelBackdrop.hpp"
#include "toolkit/AppLook.hpp"
#include "toolkit/Marshmallow.hpp"
#include "toolkit/Palette.hpp"
#include "toolkit/TrayIconImages.hpp"

#include "support/TestPlatform.hpp"
#include "support/ViewHarness.hpp"

#include <QDir>
#include <QPainter>

#include <algorithm>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using test::near;
using test::pixel;

// A desktop colour behind the panel, so its shadow and corners show.
const QColor desktop(58, 90, 120);
// Where the panel lies in the picture: the frame at (26, 20), the panel 24 and 4 inside.
constexpr double frameX = 26, frameY = 20;
constexpr double panelX = frameX + 24, panelY = frameY + 4, panelWidth = 360;

struct ShellViewsTest : ::testing::Test {
    test::TestPlatform platform;
    AppLook look;
    ScopedAppLook installedLook{look};
    test::ViewHarness harness{platform.defaults, platform.services()};

    ShellViewsTest() { shellviews::prepareEngine(harness.engine(), platform.defaults, platform.services()); }

    // The frame around the stand-in root view with three apps, as the panel shows it.
    QImage shootFrame(const QString& name, const QString& background) {
        harness.setBackground(desktop);
        EXPECT_TRUE(harness.load(R"(
import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel
import Mufflin.App
Item {
    width: 460; height: frame.height + 40
    PanelFrame {
        id: frame
        x: 26; y: 20
        width: 408; height: content.implicitHeight + 36
        style: PanelFrameStyle { background: ")" +
                                 background +
                                 R"(" }
    }
    PanelPlaceholder {
        id: content
        parent: frame.contentHolder
        width: 360
        controller: ({ playingApps: [{ name: "Music Player" }, { name: "Web Browser" }, { name: "Space Game" }] })
    }
}
)"));
        return harness.shoot(name);
    }
    double panelHeight() const { return harness.root()->height() - 40 - 36; }
};

TEST_F(ShellViewsTest, TheFrameInTheLightLook) {
    look.setAppearance(AppLook::Appearance::light);
    const QImage image = shootFrame("panel-frame-light", "frosted");
    EXPECT_COLOR_NEAR(pixel(image, {panelX + 300, panelY + 20}), PanelBackdrop::surfaceFill(false), 2);
    // The desktop shows in the rounded corner; the shadow falls under the panel, not above.
    const QColor corner = pixel(image, {panelX + 1, panelY + 1});
    EXPECT_FALSE(near(corner, PanelBackdrop::surfaceFill(false), 20));
    const QColor below = pixel(image, {panelX + 180, panelY + panelHeight() + 8});
    const QColor above = pixel(image, {panelX + 180, panelY - 3});
    EXPECT_LT(below.value(), desktop.value() - 8);
    EXPECT_GT(above.value(), below.value());
}

TEST_F(ShellViewsTest, TheFrameInTheDarkLook) {
    look.setAppearance(AppLook::Appearance::dark);
    const QImage image = shootFrame("panel-frame-dark", "frosted");
    EXPECT_COLOR_NEAR(pixel(image, {panelX + 300, panelY + 20}), PanelBackdrop::surfaceFill(true), 2);
}

TEST_F(ShellViewsTest, TheMarshmallowFrameKeepsItsOwnBase) {
    platform.defaults.set("theme", "marshmallow");
    platform.runPending();
    const QImage image = shootFrame("panel-frame-marshmallow", "marshmallow");
    const QColor inside = pixel(image, {panelX + panelWidth / 2, panelY + panelHeight() - 6});
    EXPECT_GT(inside.red(), inside.blue());
    EXPECT_GT(inside.red(), 200);
    EXPECT_FALSE(near(pixel(image, {panelX + 1, panelY + 1}), MarshmallowPalette::base(), 30));
}

TEST(PanelBackdrop, WithoutGlassEveryBackgroundButMarshmallowIsThePopoverSurface) {
    for (PanelBackground background : panelbackground::all)
        EXPECT_EQ(PanelBackdrop::kindFor(background), background == PanelBackground::marshmallow
                                                          ? PanelBackdrop::Kind::marshmallowStage
                                                          : PanelBackdrop::Kind::popoverSurface);
}

TEST(TrayIcon, EveryIconStateAtBothSizes) {
    using trayicon::IconState;
    const QList<IconState> states{
        {TrayIconStyle::wave, {}, false},
        {TrayIconStyle::faders, {}, false},
        {TrayIconStyle::speaker, "speaker.fill", false},
        {TrayIconStyle::speaker, "speaker.wave.1.fill", false},
        {TrayIconStyle::speaker, "speaker.wave.2.fill", false},
        {TrayIconStyle::speaker, "speaker.wave.3.fill", false},
        {TrayIconStyle::speaker, "speaker.slash.fill", false},
        {TrayIconStyle::wave, {}, true},
        {TrayIconStyle::speaker, "speaker.wave.2.fill", true},
    };
    // A light bar and a dark bar, each with the icons at 22 and at 44 pixels.
    constexpr int cell = 56;
    QImage sheet(cell * int(states.size()) + 16, 4 * cell, QImage::Format_ARGB32);
    QPainter p(&sheet);
    for (int bar = 0; bar < 2; ++bar) {
        const bool dark = bar == 1;
        p.fillRect(QRect(0, bar * 2 * cell, sheet.width(), 2 * cell),
                   dark ? QColor(30, 30, 32) : QColor(236, 236, 238));
        for (int i = 0; i < states.size(); ++i) {
            IconState state = states[i];
            state.ink = dark ? trayicon::lightInk() : trayicon::darkInk();
            const QImage small = trayicon::render(state, 22);
            const QImage large = trayicon::render(state, 44);
            p.drawImage(QPoint(8 + i * cell + 17, bar * 2 * cell + 17), small);
            p.drawImage(QPoint(8 + i * cell + 6, bar * 2 * cell + cell + 6), large);
            // The ink follows the bar's look; the badge is the warning dot, top right.
            const QColor ink = large.pixelColor(large.width() / 2, large.height() / 2);
            if (ink.alpha() == 255) {
                EXPECT_EQ(ink.value() > 128, dark) << i;
            }
            if (state.badge) {
                EXPECT_GT(large.pixelColor(34, 12).red(), 150) << i;
            }
        }
    }
    p.end();
    QDir().mkpath(QFileInfo(test::ViewHarness::screenshotPath("tray-icons")).path());
    EXPECT_TRUE(sheet.save(test::ViewHarness::screenshotPath("tray-icons")));

    // The waves come and go beside a speaker body that stays put.
    const auto leftmostInk = [](const QImage& image) {
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y).alpha() > 128) return x;
        return -1;
    };
    const int body = leftmostInk(trayicon::render(states[5], 44));
    EXPECT_NEAR(leftmostInk(trayicon::render(states[2], 44)), body, 1);
    EXPECT_NEAR(leftmostInk(trayicon::render(states[3], 44)), body, 1);
}

// How the icon reads on a bar: the picture laid over the bar's colour, measured as WCAG
// contrast against the bar: the fill's (over the pixels the glyph covers fully) and the
// rim's (over the pixels the rim covers mostly and the glyph hardly), each the median of its
// pixels, 1 where there are none; and how many pixels stand out by 3:1 or more, as a share of the pixels
// the glyph itself covers (a thin rim alone outlines the glyph with about as many).
struct Reading {
    double fill = 1;
    double rim = 1;
    double standsOut = 0;
};

Reading readOn(const QImage& picture, const QImage& bare, const QColor& bar) {
    QImage laid(picture.size(), QImage::Format_ARGB32);
    laid.fill(bar);
    QPainter p(&laid);
    p.drawImage(0, 0, picture);
    p.end();
    QList<double> fill, rim;
    int glyph = 0, standing = 0;
    for (int y = 0; y < laid.height(); ++y)
        for (int x = 0; x < laid.width(); ++x) {
            const double contrast = contrastRatio(laid.pixelColor(x, y), bar);
            const int own = qAlpha(bare.pixel(x, y));
            if (own >= 128) ++glyph;
            if (contrast >= 3) ++standing;
            if (own == 255) fill << contrast;
            if (own < 64 && qAlpha(picture.pixel(x, y)) >= 192) rim << contrast;
        }
    const auto median = [](QList<double> values) {
        if (values.isEmpty()) return 1.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {median(fill), median(rim), glyph ? double(standing) / glyph : 0};
}

// Where nothing tells what the icon sits on, it stands out by 3:1 from the bars it meets
// there, in either ink: swaybar's and GNOME's black bars, waybar's blue tray box, a white
// panel, and GNOME's top bar behind an open, hovered indicator. Today's ink without a rim,
// dark on a black bar, is the fault this guards against.
TEST(TrayIcon, WithARimItStandsOutFromDarkAndLightBarsAlike) {
    struct Bar {
        const char* name;
        QColor colour;
    };
    const Bar bars[] = {{"black", QColor(0, 0, 0)},
                        {"waybar tray", QColor(0x29, 0x80, 0xb9)},
                        {"white", QColor(255, 255, 255)},
                        {"GNOME indicator open", QColor(0x3c, 0x3c, 0x3c)}};
    using trayicon::IconState;
    const QList<IconState> states{{TrayIconStyle::wave, {}, false},
                                  {TrayIconStyle::faders, {}, false},
                                  {TrayIconStyle::speaker, "speaker.wave.3.fill", false},
                                  {TrayIconStyle::wave, {}, true}};
    const QColor inks[] = {trayicon::lightInk(), trayicon::darkInk()};

    constexpr int cell = 56;
    const int columns = int(states.size()) * 2;
    QImage sheet(cell * columns + 16, cell * 2 * int(std::size(bars)), QImage::Format_ARGB32);
    QPainter p(&sheet);
    for (int b = 0; b < int(std::size(bars)); ++b) {
        const Bar& bar = bars[b];
        p.fillRect(QRect(0, b * 2 * cell, sheet.width(), 2 * cell), bar.colour);
        for (int i = 0; i < states.size(); ++i)
            for (int k = 0; k < 2; ++k) {
                IconState state = states[i];
                state.ink = inks[k];
                state.rim = trayicon::rimFor({}, state.ink);
                IconState bare = state;
                bare.rim.reset();
                const int column = i * 2 + k;
                for (int pixels : trayicon::pixelSizes) {
                    const QImage picture = trayicon::render(state, pixels);
                    const Reading reading = readOn(picture, trayicon::render(bare, pixels), bar.colour);
                    SCOPED_TRACE(
                        QStringLiteral("%1, icon %2, %3 ink, %4 px: fill %5:1, rim %6:1, %7 of the glyph")
                            .arg(bar.name)
                            .arg(i)
                            .arg(k == 0 ? "light" : "dark")
                            .arg(pixels)
                            .arg(reading.fill, 0, 'f', 2)
                            .arg(reading.rim, 0, 'f', 2)
                            .arg(reading.standsOut, 0, 'f', 2)
                            .toStdString());
                    EXPECT_GE(std::max(reading.fill, reading.rim), 3);
                    EXPECT_GE(reading.standsOut, 0.6);
                    const int y = b * 2 * cell + (pixels == 22 ? 17 : cell + 6);
                    p.drawImage(QPoint(8 + column * cell + (cell - pixels) / 2, y), picture);
                }
            }
    }
    p.end();
    const QString path = test::ViewHarness::screenshotPath("tray-icon-rimmed-on-bars");
    QDir().mkpath(QFileInfo(path).path());
    EXPECT_TRUE(sheet.save(path));
    EXPECT_TRUE(sheet.scaled(sheet.size() * 3)
                    .save(test::ViewHarness::screenshotPath("tray-icon-rimmed-on-bars-zoomed")));

    // The fault: the dark ink alone on a black bar.
    IconState dark{TrayIconStyle::wave, {}, false};
    const QImage unrimmed = trayicon::render(dark, 44);
    const Reading reading = readOn(unrimmed, unrimmed, Qt::black);
    EXPECT_LT(reading.fill, 1.5);
    EXPECT_EQ(reading.standsOut, 0);
}

} // namespace
} // namespace mufflin
