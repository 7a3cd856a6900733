// End to end on sway with its own bar or waybar, with XWayland and without: the real program's
// icon arrives in the bar's tray, where a click opens the panel floating in the tray's corner
// with the keyboard (also as the only window on the screen, and after sway has stalled), the
// overlay and the first run's bubble show below the bar by the tray, and the program's windows
// are its desktop entry's. The tests' hand types into the window that has the keyboard, clicks
// and scrolls over the icon.
#include "support/SwayDesktop.hpp"
#include "support/Pictures.hpp"
#include "support/SceneBuilder.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

namespace mufflin::test {
namespace {

struct SwayVariant {
    SwayDesktop::Bar bar;
    SwayDesktop::XWayland xwayland;
    const char* name;
};

class SwayDesktopTest : public testing::TestWithParam<SwayVariant> {};

std::string variantName(const testing::TestParamInfo<SwayVariant>& info) {
    QString name = QString::fromLatin1(info.param.name);
    return name.remove(QLatin1Char('-')).toStdString();
}

QString swayScreenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral(MUFFLIN_SCREENSHOT_DIR));
    return QStringLiteral(MUFFLIN_SCREENSHOT_DIR "/%1.png").arg(name);
}

// The windows as a failure's message tells them.
QString describe(const QList<SwayDesktop::Window>& windows) {
    QStringList said;
    for (const SwayDesktop::Window& window : windows)
        said << QStringLiteral("%1 (pid %2, %3 at %4,%5%6)")
                    .arg(window.appId.isEmpty() ? window.x11Class : window.appId)
                    .arg(window.pid)
                    .arg(window.visible ? QStringLiteral("visible") : QStringLiteral("hidden"))
                    .arg(window.frame.x())
                    .arg(window.frame.y())
                    .arg(window.floating ? QStringLiteral(", floating") : QString());
    return said.join(QStringLiteral(", "));
}

// The program's windows are its desktop entry's: the entry's name as the Wayland app id, its
// StartupWMClass as the X11 class.
void expectTheEntrys(const SwayDesktop::Window& window, const char* which) {
    if (window.xwayland)
        EXPECT_EQ(window.x11Class, QStringLiteral("Mufflin")) << which;
    else
        EXPECT_EQ(window.appId, QStringLiteral("app.mufflin.Mufflin")) << which;
}

// What stands out, within `within`, from each row's colour at `plainX` (a column that shows only
// the windows' plain backgrounds and sway's title bar).
QRect standingOut(const QImage& image, const QRect& within, int plainX) {
    QRect found;
    const QRect area = within & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb plain = image.pixel(plainX, y);
        for (int x = area.left(); x <= area.right(); ++x)
            if (pixelsDiffer(plain, image.pixel(x, y))) found |= QRect(x, y, 1, 1);
    }
    return found;
}

// Waits until the panel, the one window `panels` gives, floats with the keyboard on the screen
// below the bar at its right end, by the tray, and has kept its frame there for a while: sway
// maps it a moment before the program moves it into place, which may take a step or two.
// `seen` is what `panels` gave last.
bool panelSettlesByTheTray(SwayDesktop& desktop, const std::function<QList<SwayDesktop::Window>()>& panels,
                           QList<SwayDesktop::Window>& seen) {
    const QRect bar = desktop.barArea();
    const QRect screen(QPoint(0, 0), desktop.screenSize());
    const auto placed = [&](const SwayDesktop::Window& panel) {
        const QRect visible = panel.frame.marginsRemoved(QMargins(24, 4, 24, 32));
        return panel.visible && panel.floating && panel.focused && screen.contains(visible) &&
               visible.top() >= bar.bottom() && visible.right() > screen.width() - 120;
    };
    QRect lastFrame;
    QElapsedTimer kept;
    kept.start();
    return desktop.waitUntil([&] {
        seen = panels();
        if (seen.size() != 1) return false;
        if (seen.first().frame != lastFrame) {
            lastFrame = seen.first().frame;
            kept.restart();
        }
        return kept.elapsed() >= 400 && placed(seen.first());
    });
}

#define START_SWAY_OR_SKIP(desktop)                                                                          \
    do {                                                                                                     \
        if (!(desktop).start()) {                                                                            \
            if (!(desktop).skipReason.isEmpty()) GTEST_SKIP() << (desktop).skipReason.toStdString();         \
            FAIL() << (desktop).failure.toStdString();                                                       \
        }                                                                                                    \
    } while (false)

// The settings window opens as the program starts and takes the keyboard; then a click on the
// icon opens the panel over it, floating at its own size in the tray's corner with the
// keyboard, and Esc closes it; then a wheel notch over the icon shows the overlay by the tray.
TEST_P(SwayDesktopTest, AClickOnTheIconOpensThePanelInTheTraysCornerWithTheKeyboardAndEscClosesIt) {
    const SwayVariant variant = GetParam();
    const QString name = QLatin1String(variant.name);
    SwayDesktop desktop(variant.bar, variant.xwayland);
    START_SWAY_OR_SKIP(desktop);
    std::cout << "sway with " << variant.name << " came up in " << desktop.startupMs() << " ms" << std::endl;
    desktop.program.environment.insert(QStringLiteral("MUFFLIN_TEST_OPEN_SETTINGS"), QStringLiteral("1"));
    ASSERT_TRUE(desktop.startProgram()) << desktop.failure.toStdString();

    QList<SwayDesktop::Window> windows;
    EXPECT_TRUE(desktop.waitUntil([&] {
        windows = desktop.windowsOf(desktop.program);
        return !windows.isEmpty() && windows.first().focused;
    })) << "no settings window with the keyboard among "
        << describe(desktop.windows()).toStdString() << "; the program's log:\n"
        << desktop.program.log.toStdString();
    // It stays: closing it just before the panel opens is for another test.
    if (!windows.isEmpty()) expectTheEntrys(windows.first(), "the settings window");
    const QString settingsTitle = windows.value(0).title;
    const auto panels = [&] {
        QList<SwayDesktop::Window> found = desktop.windowsOf(desktop.program);
        found.removeIf([&](const SwayDesktop::Window& window) { return window.title == settingsTitle; });
        return found;
    };

    const std::optional<QRect> icon = desktop.trayIcon();
    if (!icon) {
        desktop.countInLog(QString());
        desktop.screenshot().save(swayScreenshotPath(QStringLiteral("e2e-sway-%1-no-icon").arg(name)));
    }
    ASSERT_TRUE(icon.has_value()) << "no icon on the bar (the screen is in e2e-sway-" << variant.name
                                  << "-no-icon.png); the program's log:\n"
                                  << desktop.program.log.toStdString() << "\nsway's log:\n"
                                  << desktop.compositorLog().toStdString();
    const QRect bar = desktop.barArea();
    const QRect screen(QPoint(0, 0), desktop.screenSize());
    EXPECT_TRUE(bar.contains(*icon)) << icon->x() << "," << icon->y() << " outside the bar";
    EXPECT_GT(icon->center().x(), bar.width() / 2) << "the tray is at the bar's right end";
    QImage shot = desktop.screenshot();
    ASSERT_FALSE(shot.isNull());
    // The bar's right end, four times as large: the icon as the bar draws it.
    const QRect end = bar.adjusted(bar.width() - 160, 0, 0, 0);
    shot.copy(end)
        .scaled(end.size() * 4)
        .save(swayScreenshotPath(QStringLiteral("e2e-sway-%1-tray").arg(name)));

    qsizetype from = desktop.program.log.size();
    ASSERT_TRUE(desktop.typist.click(icon->center()));
    ASSERT_TRUE(desktop.waitForLog("Showing panel", kPatienceMs, from))
        << desktop.program.log.mid(from).toStdString();
    // The panel is the program's other window, on XWayland when there is one.
    const bool settled = panelSettlesByTheTray(desktop, panels, windows);
    desktop.countInLog(QString());
    EXPECT_TRUE(settled) << "the panel is not floating with the keyboard in the tray's corner: "
                         << describe(desktop.windows()).toStdString() << "; the log:\n"
                         << desktop.program.log.mid(from).toStdString();
    ASSERT_EQ(windows.size(), 1);
    const SwayDesktop::Window panel = windows.first();
    std::cout << "the panel at " << panel.frame.x() << "," << panel.frame.y() << " " << panel.frame.width()
              << "x" << panel.frame.height() << ", the bar " << bar.height() << " high" << std::endl;
    EXPECT_EQ(panel.xwayland, variant.xwayland == SwayDesktop::XWayland::with);
    expectTheEntrys(panel, "the panel");
    EXPECT_TRUE(panel.floating);
    EXPECT_TRUE(panel.focused);
    // Its own size, which no tiled window in a workspace this large has.
    EXPECT_GT(panel.frame.height(), 200);
    EXPECT_LT(panel.frame.height(), screen.height() - bar.height() - 100);
    EXPECT_LT(panel.frame.width(), 600);
    // The pointer off the icon, where the bar would show its tooltip over the panel.
    ASSERT_TRUE(desktop.typist.move(QPoint(bar.left() + 1, bar.center().y())));
    desktop.waitUntil([] { return false; }, 300);
    EXPECT_TRUE(panels().value(0).focused);
    shot = desktop.screenshot();
    if (!shot.isNull()) shot.save(swayScreenshotPath(QStringLiteral("e2e-sway-%1-panel").arg(name)));

    // It has the keyboard: Esc closes it.
    from = desktop.program.log.size();
    ASSERT_TRUE(desktop.typist.key(QStringLiteral("Escape")));
    EXPECT_TRUE(desktop.waitForLog("Panel closed", kPatienceMs, from))
        << desktop.program.log.mid(from).toStdString();
    EXPECT_TRUE(desktop.waitUntil([&] { return panels().isEmpty(); }))
        << describe(desktop.windows()).toStdString();

    // A notch over the icon: the overlay shows below the bar, by the tray. The pointer waits at the
    // bar's other end, where it neither shows in the pictures' strip nor lingers for a tooltip.
    const QPoint aside(bar.left() + 1, bar.center().y());
    const QRect strip(0, 0, screen.width(), bar.height() + 160);
    const QRect belowBar = strip.adjusted(0, bar.height(), 0, 0);
    ASSERT_TRUE(desktop.typist.move(aside));
    desktop.waitUntil([] { return false; }, 300);
    const QImage before = desktop.screenshot(strip);
    ASSERT_FALSE(before.isNull());
    from = desktop.program.log.size();
    ASSERT_TRUE(desktop.typist.wheel(icon->center(), Hand::Wheel::up));
    ASSERT_TRUE(desktop.typist.move(aside));
    EXPECT_TRUE(desktop.waitForLog("Default output now at volume", kPatienceMs, from))
        << desktop.program.log.mid(from).toStdString();
    QRect overlay;
    QImage after;
    EXPECT_TRUE(desktop.waitUntil([&] {
        after = desktop.screenshot(strip);
        overlay = changedArea(before, after, belowBar);
        return overlay.width() > 150 && overlay.height() > 30;
    })) << "no overlay below the bar; what changed there: "
        << overlay.x() << "," << overlay.y() << " " << overlay.width() << "x" << overlay.height();
    if (!after.isNull()) after.save(swayScreenshotPath(QStringLiteral("e2e-sway-%1-overlay").arg(name)));
    std::cout << "the overlay at " << overlay.x() << "," << overlay.y() << " " << overlay.width() << "x"
              << overlay.height() << ", the icon at " << icon->x() << "," << icon->y() << std::endl;
    EXPECT_GT(overlay.left(), screen.width() / 2) << "the overlay is not by the tray";
    EXPECT_GT(overlay.top(), bar.bottom());
}

// On a first run, once the welcome window (the desktop entry's too) is done with, the bubble
// that introduces the icon shows below the bar, whose zone it keeps clear.
TEST_P(SwayDesktopTest, OnAFirstRunTheBubbleShowsBelowTheBar) {
    const SwayVariant variant = GetParam();
    SwayDesktop desktop(variant.bar, variant.xwayland);
    {
        // A fresh install: nothing stored, so the welcome window opens.
        QFile settings(desktop.program.settingsFile());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("{}");
    }
    START_SWAY_OR_SKIP(desktop);
    const QRect bar = desktop.barArea();
    // The bubble shows at the top in the middle: the tray has not said where the icon is. Sway
    // draws a title bar on the typist's window once the welcome window has been beside it, so
    // the bubble is what stands out from the plain colours of its rows.
    const int width = desktop.screenSize().width();
    const QRect strip(0, 0, width, bar.height() + 200);
    const QRect middle(width / 4, bar.height(), width / 2, 200);
    ASSERT_TRUE(desktop.startProgram()) << desktop.failure.toStdString();

    QList<SwayDesktop::Window> windows;
    ASSERT_TRUE(desktop.waitUntil([&] {
        windows = desktop.windowsOf(desktop.program);
        return !windows.isEmpty() && windows.first().focused;
    })) << "no welcome window with the keyboard among "
        << describe(desktop.windows()).toStdString() << "; the program's log:\n"
        << desktop.program.log.toStdString();
    expectTheEntrys(windows.first(), "the welcome window");
    // Return presses "Get Started".
    const qsizetype from = desktop.program.log.size();
    ASSERT_TRUE(desktop.typist.key(QStringLiteral("Return")));
    ASSERT_TRUE(desktop.waitForLog("Introducing the icon", kPatienceMs, from))
        << desktop.program.log.mid(from).toStdString();
    QRect bubble;
    QImage after;
    EXPECT_TRUE(desktop.waitUntil([&] {
        if (!desktop.windowsOf(desktop.program).isEmpty()) return false;
        after = desktop.screenshot(strip);
        bubble = after.isNull() ? QRect() : standingOut(after, middle, middle.left());
        return bubble.width() > 200 && bubble.height() > 60;
    })) << "no bubble below the bar; what stands out there: "
        << bubble.x() << "," << bubble.y() << " " << bubble.width() << "x" << bubble.height();
    desktop.waitUntil([] { return false; }, 400);
    after = desktop.screenshot(strip);
    if (!after.isNull())
        after.save(swayScreenshotPath(QStringLiteral("e2e-sway-%1-bubble").arg(QLatin1String(variant.name))));
    std::cout << "the bubble at " << bubble.x() << "," << bubble.y() << " " << bubble.width() << "x"
              << bubble.height() << ", the bar " << bar.height() << " high" << std::endl;
    // Clear of the bar: not against it, as one laid over it would be.
    EXPECT_GT(bubble.left(), middle.left());
    EXPECT_LT(bubble.right(), middle.right());
    EXPECT_GT(bubble.top(), bar.bottom() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Bars, SwayDesktopTest,
    testing::Values(SwayVariant{SwayDesktop::Bar::swaybar, SwayDesktop::XWayland::without, "swaybar"},
                    SwayVariant{SwayDesktop::Bar::swaybar, SwayDesktop::XWayland::with, "swaybar-xwayland"},
                    SwayVariant{SwayDesktop::Bar::waybar, SwayDesktop::XWayland::without, "waybar"},
                    SwayVariant{SwayDesktop::Bar::waybar, SwayDesktop::XWayland::with, "waybar-xwayland"}),
    variantName);

// Starts the program with one app playing, and waits until it lists the app as playing, as it is
// by a person's first click: the panel then shows at its final size. The demo's panel grows a
// little once it shows, and that growth's animation carried a panel that sway had been told to
// float in the top-left corner to the tray, as if it had been there all along.
void startWithOneAppPlaying(SwayDesktop& desktop) {
    const QString scene = desktop.program.folder.filePath(QStringLiteral("scene.json"));
    QFile file(scene);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SceneBuilder::musicPlaying().toJson());
    file.close();
    desktop.program.environment.insert(QStringLiteral("MUFFLIN_SCENE"), scene);
    ASSERT_TRUE(desktop.startProgram()) << desktop.failure.toStdString();
    ASSERT_TRUE(desktop.waitForLog("Playing: Music", kPatienceMs)) << desktop.program.log.toStdString();
}

// Judges where the panel, the program's one window, floats; `which` names it in a failure's
// message, with the log from `from` on.
void expectThePanelByTheIcon(SwayDesktop& desktop, const char* which, qsizetype from) {
    QList<SwayDesktop::Window> panels;
    const bool settled = panelSettlesByTheTray(
        desktop, [&] { return desktop.windowsOf(desktop.program); }, panels);
    desktop.countInLog(QString());
    EXPECT_TRUE(settled) << which << " is not by the icon: " << describe(panels).toStdString()
                         << "; the log:\n"
                         << desktop.program.log.mid(from).toStdString();
}

// Opens the panel with a click on the icon and judges where it floats.
void expectAClickToFloatThePanelByTheIcon(SwayDesktop& desktop, QRect icon, const char* which) {
    const qsizetype from = desktop.program.log.size();
    ASSERT_TRUE(desktop.typist.click(icon.center())) << which;
    ASSERT_TRUE(desktop.waitForLog("Showing panel", kPatienceMs, from))
        << which << ": " << desktop.program.log.mid(from).toStdString();
    expectThePanelByTheIcon(desktop, which, from);
}

// Esc closes the panel that has the keyboard. A person's next click comes a while later: the
// program takes a click right after a close for the one that closed the panel.
void closeThePanel(SwayDesktop& desktop) {
    const qsizetype from = desktop.program.log.size();
    ASSERT_TRUE(desktop.typist.key(QStringLiteral("Escape")));
    ASSERT_TRUE(desktop.waitForLog("Panel closed", kPatienceMs, from))
        << desktop.program.log.mid(from).toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] { return desktop.windowsOf(desktop.program).isEmpty(); }))
        << describe(desktop.windows()).toStdString();
    desktop.waitUntil([] { return false; }, 500);
}

// As a new user meets it: swaybar without XWayland, one app playing, and nothing on the screen
// but the panel (no window that takes the keyboard, no settings window). Every click floats it
// by the icon, the second too, which finds the window's frame where the first left it.
TEST(SwayDesktopFirstWindowTest, AClickOnSwaybarsIconFloatsThePanelByTheIconAsTheOnlyWindow) {
    SwayDesktop desktop(SwayDesktop::Bar::swaybar, SwayDesktop::XWayland::without, Typist::Window::none);
    START_SWAY_OR_SKIP(desktop);
    startWithOneAppPlaying(desktop);
    const std::optional<QRect> icon = desktop.trayIcon();
    ASSERT_TRUE(icon.has_value()) << desktop.program.log.toStdString();

    expectAClickToFloatThePanelByTheIcon(desktop, *icon, "the panel of the first click");
    const QImage shot = desktop.screenshot();
    if (!shot.isNull()) shot.save(swayScreenshotPath(QStringLiteral("e2e-sway-only-window-panel")));
    closeThePanel(desktop);
    expectAClickToFloatThePanelByTheIcon(desktop, *icon, "the panel of the second click");
}

class SwayStallTest : public testing::TestWithParam<SwayVariant> {};

// sway stops for 2.5 s (a monitor change, a resume) while the program is asked to open its
// panel, which it then places through sway's IPC. The program's main thread waits for sway once;
// the panel floats by the icon once sway runs again, and at every click after.
TEST_P(SwayStallTest, AfterSwayStallsThePanelFloatsByTheIconAgain) {
    const SwayVariant variant = GetParam();
    SwayDesktop desktop(variant.bar, variant.xwayland, Typist::Window::none);
    START_SWAY_OR_SKIP(desktop);
    startWithOneAppPlaying(desktop);
    const std::optional<QRect> icon = desktop.trayIcon();
    ASSERT_TRUE(icon.has_value()) << desktop.program.log.toStdString();
    expectAClickToFloatThePanelByTheIcon(desktop, *icon, "the panel before the stall");
    closeThePanel(desktop);

    const qsizetype from = desktop.program.log.size();
    ASSERT_TRUE(desktop.stopCompositor());
    desktop.activateItem(icon->center());
    // The program's main thread answers the bus: how long it keeps an answer waiting is how long
    // it is held.
    qint64 longestWait = 0;
    QElapsedTimer stalled;
    stalled.start();
    while (stalled.elapsed() < 2500)
        longestWait = std::max(longestWait, desktop.itemAnswerMs());
    ASSERT_TRUE(desktop.continueCompositor());
    std::cout << "while sway was stopped, the program's main thread kept the bus waiting " << longestWait
              << " ms at the most" << std::endl;
    RecordProperty("longest_main_thread_wait_ms", int(longestWait));
    EXPECT_GE(longestWait, 0) << "the program stopped answering";

    expectThePanelByTheIcon(desktop, "the panel asked for while sway was stopped", from);
    closeThePanel(desktop);
    expectAClickToFloatThePanelByTheIcon(desktop, *icon, "the panel after the stall");
}

INSTANTIATE_TEST_SUITE_P(
    Bars, SwayStallTest,
    testing::Values(SwayVariant{SwayDesktop::Bar::swaybar, SwayDesktop::XWayland::without, "swaybar"},
                    SwayVariant{SwayDesktop::Bar::waybar, SwayDesktop::XWayland::with, "waybar-xwayland"}),
    variantName);

// On native Wayland, after sway closes the settings window (as a person's shortcut for it
// does), Qt may still take that window for the one with the keyboard when the icon is
// clicked: asking for the keyboard its own way then crashed the program about one time in
// five on a busy machine.
TEST(SwayDesktopSettingsTest, AfterSwayClosesTheSettingsWindowAClickOnTheIconStillOpensThePanel) {
    SwayDesktop desktop(SwayDesktop::Bar::swaybar, SwayDesktop::XWayland::without);
    START_SWAY_OR_SKIP(desktop);
    desktop.program.environment.insert(QStringLiteral("MUFFLIN_TEST_OPEN_SETTINGS"), QStringLiteral("1"));
    ASSERT_TRUE(desktop.startProgram()) << desktop.failure.toStdString();
    ASSERT_TRUE(desktop.waitUntil([&] {
        const QList<SwayDesktop::Window> windows = desktop.windowsOf(desktop.program);
        return !windows.isEmpty() && windows.first().focused;
    }));
    ASSERT_TRUE(desktop.swaymsg(QStringLiteral("kill")));
    ASSERT_TRUE(desktop.waitUntil([&] { return desktop.windowsOf(desktop.program).isEmpty(); }));
    const std::optional<QRect> icon = desktop.trayIcon();
    ASSERT_TRUE(icon.has_value());
    const qsizetype from = desktop.program.log.size();
    ASSERT_TRUE(desktop.typist.click(icon->center()));
    ASSERT_TRUE(desktop.waitForLog("Showing panel", kPatienceMs, from));
    // The panel shows, with the keyboard, in a program that still runs.
    EXPECT_TRUE(desktop.waitUntil([&] {
        const QList<SwayDesktop::Window> windows = desktop.windowsOf(desktop.program);
        return !windows.isEmpty() && windows.first().focused;
    })) << desktop.program.log.mid(from).toStdString();
    EXPECT_EQ(desktop.program.process.state(), QProcess::Running)
        << desktop.program.log.mid(from).toStdString();
}

// The hand: keys reach the window that has the keyboard, and a wheel notch over the icon
// reaches the program through the bar, the right way round.
TEST(SwayDesktopHandTest, KeysReachTheFocusedWindowAndANotchUpOverTheIconRaisesTheOutput) {
    SwayDesktop desktop(SwayDesktop::Bar::swaybar, SwayDesktop::XWayland::without);
    if (!desktop.start()) {
        if (!desktop.skipReason.isEmpty()) GTEST_SKIP() << desktop.skipReason.toStdString();
        FAIL() << desktop.failure.toStdString();
    }
    const Typist::Typing typing = desktop.typist.type(20, 10);
    EXPECT_EQ(typing.typed, 20) << typing.transcript.toStdString();
    EXPECT_EQ(typing.received, 20) << typing.transcript.toStdString();
    EXPECT_EQ(typing.focusLost, 0) << typing.transcript.toStdString();
    const QList<SwayDesktop::Window> windows = desktop.windows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first().appId, QStringLiteral("mufflin-test-typist"));
    EXPECT_TRUE(windows.first().focused);

    ASSERT_TRUE(desktop.startProgram()) << desktop.failure.toStdString();
    const std::optional<QRect> icon = desktop.trayIcon();
    ASSERT_TRUE(icon.has_value());
    // swaybar counts a wheel turned up as GTK does, negative: the output still goes up a
    // notch, from 50 % to 52 %, and back down with the next.
    qsizetype from = desktop.program.log.size();
    ASSERT_TRUE(desktop.typist.wheel(icon->center(), Hand::Wheel::up));
    EXPECT_TRUE(desktop.waitForLog("Default output now at volume 52%", kPatienceMs, from))
        << desktop.program.log.mid(from).toStdString();
    EXPECT_TRUE(desktop.program.log.contains(
        "The wheel over the icon comes from swaybar, which counts a wheel turned up as negative"))
        << desktop.program.log.mid(from).toStdString();
    from = desktop.program.log.size();
    ASSERT_TRUE(desktop.typist.wheel(icon->center(), Hand::Wheel::down));
    EXPECT_TRUE(desktop.waitForLog("Default output now at volume 50%", kPatienceMs, from))
        << desktop.program.log.mid(from).toStdString();
}

} // namespace
} // namespace mufflin::test
