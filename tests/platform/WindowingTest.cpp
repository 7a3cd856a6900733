// Where the floating windows go, in design coordinates, and the one conversion to
// Qt's; the window manager's hints of a window's kind; which window system the windows
// use; the program's notification hub.
#include "platform/NotificationCenter.hpp"
#include "platform/windowing/DesignGeometry.hpp"
#include "platform/windowing/DesktopMap.hpp"
#include "platform/windowing/WindowHints.hpp"
#include "platform/windowing/WindowSystem.hpp"

#include <gtest/gtest.h>

namespace mufflin::platform {

void PrintTo(const DesignRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << " × " << r.height << ")";
}

namespace {

using placement::panelContent;

// A 1440 × 900 screen with a 24-point top bar: the visible area ends at 876.
const DesignRect screen{0, 0, 1440, 900};
const DesignRect belowBar{0, 0, 1440, 876};
// A 22 × 24 icon in the bar.
DesignRect iconAt(double x) {
    return {x, 876, 22, 24};
}

struct PlacementCase {
    const char* what;
    DesignRect icon;
    DesignRect frame;
    DesignRect visible;
    QSizeF size;
    DesignRect expected;
};

class PanelPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PanelPlacement, PutsTheContentWhereTheRuleSays) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(panelContent(c.icon, c.frame, c.visible, c.size), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PanelPlacement,
    ::testing::Values(
        // The left edge lines up with the icon's; the top hangs 6 points under it.
        PlacementCase{
            "under the icon", iconAt(700), screen, belowBar, {360, 300}, {700, 876 - 6 - 300, 360, 300}},
        // At the right end of a 1440-point visible area: x = 1440 − 12 − 360 = 1068.
        PlacementCase{"at the right end", iconAt(1400), screen, belowBar, {360, 300}, {1068, 570, 360, 300}},
        // Wider than the visible area minus 24: 12 points from its left edge.
        PlacementCase{
            "wider than the screen", iconAt(1400), screen, belowBar, {1430, 300}, {12, 570, 1430, 300}},
        // A hidden bar: the icon lies above the visible area, the top 6 points under its top.
        PlacementCase{
            "hidden bar", {1000, 900, 22, 24}, screen, {0, 0, 1440, 850}, {360, 300}, {1000, 544, 360, 300}},
        // No icon at all: under the top of the visible area, at the tray corner.
        PlacementCase{"no icon frame", {}, screen, belowBar, {360, 300}, {1068, 570, 360, 300}},
        // A tray at the bottom (a 40-point panel there): the panel opens above the icon.
        PlacementCase{"tray at the bottom",
                      {1000, 8, 22, 24},
                      screen,
                      {0, 40, 1440, 860},
                      {360, 300},
                      {1000, 40 + 6, 360, 300}},
        // Opening upward, a panel taller than the room above keeps its top in the visible area.
        PlacementCase{"bottom tray, tall panel",
                      {1000, 8, 22, 24},
                      screen,
                      {0, 40, 1440, 860},
                      {360, 880},
                      {1000, 900 - 880, 360, 880}},
        // However odd the icon's place, the window's top stays 12 points inside the visible
        // area's bottom edge.
        PlacementCase{"top kept inside",
                      {1000, 550, 22, 24},
                      screen,
                      {0, 600, 1440, 400},
                      {360, 300},
                      {1000, 612 - 300, 360, 300}}));

TEST(PanelPlacement, TheWindowIsTheContentGrownByItsShadowMargins) {
    const EdgeInsets margins{4, 24, 32, 24};
    const DesignRect content = panelContent(iconAt(1400), screen, belowBar, {360, 300});
    const DesignRect window = placement::grown(content, margins);
    EXPECT_EQ(window.x, 1044);
    EXPECT_EQ(window, (DesignRect{1044, 538, 408, 336}));
    EXPECT_EQ(placement::inset(window, margins), content);
    // A window smaller than its margins holds an empty panel, never a negative one.
    EXPECT_EQ(placement::inset({0, 0, 30, 20}, margins), (DesignRect{24, 32, 0, 0}));
}

TEST(PanelPlacement, TheScreenIsTheOneUnderTheIconElseTheIconsWindowsElseTheMainOne) {
    const std::vector<ScreenArea> screens{{{0, 0, 1440, 900}, belowBar},
                                          {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1050}}};
    EXPECT_EQ(placement::screenFor({2000, 1050, 22, 30}, screens, std::nullopt, 0), 1u);
    EXPECT_EQ(placement::screenFor({5000, 50, 22, 30}, screens, 1, 0), 1u);
    EXPECT_EQ(placement::screenFor({5000, 50, 22, 30}, screens, std::nullopt, 0), 0u);
    // The zero frame stands for no icon: the main screen, whatever lies at its origin.
    EXPECT_EQ(placement::screenFor({}, screens, 1, 0), 0u);
    EXPECT_EQ(placement::screenFor({}, {}, std::nullopt, std::nullopt), std::nullopt);
}

TEST(DesktopMap, FlipsAgainstTheVirtualDesktopAndScalesDevicePixelsPerScreen) {
    // A 1440 × 900 screen beside a taller one at twice the pixel density, its top at 0.
    const DesktopMap map({{QRectF(0, 0, 1440, 900), QRectF(0, 30, 1440, 870), 1.0},
                          {QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1040), 2.0}},
                         0);
    // The virtual desktop's bottom edge (y 1080 in Qt) is y 0 in design coordinates.
    EXPECT_EQ(map.toDesign(QRectF(0, 0, 1440, 900)), (DesignRect{0, 180, 1440, 900}));
    EXPECT_EQ(map.screens()[0].visible, (DesignRect{0, 180, 1440, 870}));
    EXPECT_EQ(map.toDesign(QPointF(100, 1080)), (DesignPoint{100, 0}));
    const DesignRect r{300, 400, 50, 60};
    EXPECT_EQ(map.toDesign(map.toLogical(r)), r);
    // Device pixels: the first screen as they are, the second halved from its own origin.
    EXPECT_EQ(map.nativeToLogical(QPointF(700, 20)), QPointF(700, 20));
    EXPECT_EQ(map.nativeToLogical(QPointF(1440 + 1000, 400)), QPointF(1440 + 500, 200));
    EXPECT_EQ(map.primary(), 0u);
}

TEST(WindowHints, ThePanelsLevelAndFlagsBecomeEwmhHints) {
    // The panel: the pop-up menu level, every workspace, transient, over full-screen windows.
    const EwmhHints panel = ewmhHints({WindowLevel::popUpMenu, true, true, true});
    EXPECT_TRUE(panel.staysOnTop);
    EXPECT_EQ(panel.extraStates, (QStringList{"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                              "_NET_WM_STATE_SKIP_PAGER"}));
    EXPECT_EQ(panel.desktop, 0xFFFFFFFFu);
    EXPECT_EQ(panel.windowType, "_NET_WM_WINDOW_TYPE_UTILITY");
    // Kept open, it floats: still above the others.
    EXPECT_TRUE(ewmhHints({WindowLevel::floating, true, true, true}).staysOnTop);
    // A plain window asks for nothing.
    const EwmhHints plain = ewmhHints({});
    EXPECT_FALSE(plain.staysOnTop);
    EXPECT_TRUE(plain.extraStates.isEmpty());
    EXPECT_EQ(plain.desktop, std::nullopt);
}

TEST(WindowSystem, X11WhereverAnXServerRunsEvenWhenWaylandIsAskedForAndNativeWaylandOnlyWithoutOne) {
    struct Case {
        const char* what;
        QByteArray asked;
        bool x11;
        bool wayland;
        QByteArray platform;
        bool noted;
    };
    for (const Case& c : {
             Case{"X11 session", "", true, false, "xcb", false},
             Case{"Wayland session with XWayland", "", true, true, "xcb", false},
             Case{"Wayland asked for, XWayland there", "wayland", true, true, "xcb", true},
             Case{"a list that starts with Wayland", "wayland-egl;xcb", true, true, "xcb", true},
             Case{"Wayland asked for, no XWayland", "wayland", false, true, "wayland", false},
             Case{"Wayland without XWayland, nothing asked", "", false, true, "wayland", false},
             Case{"X11 asked for", "xcb", true, true, "xcb", false},
             Case{"a list that starts with X11", "xcb;wayland", true, true, "xcb;wayland", false},
             Case{"offscreen asked for", "offscreen", true, true, "offscreen", false},
             Case{"no display at all", "", false, false, "offscreen", true},
         }) {
        const WindowSystemChoice choice = chooseWindowSystem(c.asked, c.x11, c.wayland);
        EXPECT_EQ(choice.platform, c.platform) << c.what;
        EXPECT_EQ(!choice.notice.isEmpty(), c.noted) << c.what;
    }
}

TEST(NotificationCenter, DeliversANotificationToTheObserversOfItsNameWhileTheirContextLives) {
    auto& center = NotificationCenter::defaultCenter();
    QList<QVariant> heard;
    {
        QObject context;
        center.observe("MufflinPanelPreview", &context, [&](const QVariant& object) { heard << object; });
        center.post("MufflinPanelPreview", true);
        center.post("HotKeysFailedDidChange");
        center.post("MufflinPanelPreview");
    }
    center.post("MufflinPanelPreview", false);
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[0], QVariant(true));
    EXPECT_FALSE(heard[1].isValid());
}

} // namespace
} // namespace mufflin::platform
