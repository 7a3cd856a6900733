// End to end on sway with its own bar or waybar, with XWayland and without: the real program's
// icon arrives in the bar's tray, where it can be found and clicked, and the click opens the
// panel; the tests' hand types into the window that has the keyboard and scrolls over the icon.
// These hold the desktop fixture itself: what the program does there beyond showing up is for
// the tests of each behaviour.
#include "support/SwayDesktop.hpp"

#include <QDir>

#include <gtest/gtest.h>

#include <iostream>

namespace mufflin::test {
namespace {

struct SwayVariant {
    SwayDesktop::Bar bar;
    SwayDesktop::XWayland xwayland;
    const char* name;
};

class SwayDesktopTest : public testing::TestWithParam<SwayVariant> {};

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

TEST_P(SwayDesktopTest, TheIconArrivesInTheBarAndAClickOnItOpensThePanel) {
    const SwayVariant variant = GetParam();
    SwayDesktop desktop(variant.bar, variant.xwayland);
    if (!desktop.start()) {
        if (!desktop.skipReason.isEmpty()) GTEST_SKIP() << desktop.skipReason.toStdString();
        FAIL() << desktop.failure.toStdString();
    }
    std::cout << "sway with " << variant.name << " came up in " << desktop.startupMs() << " ms" << std::endl;
    ASSERT_TRUE(desktop.startProgram()) << desktop.failure.toStdString();

    const std::optional<QRect> icon = desktop.trayIcon();
    if (!icon) {
        desktop.countInLog(QString());
        desktop.screenshot().save(
            swayScreenshotPath(QStringLiteral("e2e-sway-%1-no-icon").arg(QLatin1String(variant.name))));
    }
    ASSERT_TRUE(icon.has_value()) << "no icon on the bar (the screen is in e2e-sway-" << variant.name
                                  << "-no-icon.png); the program's log:\n"
                                  << desktop.program.log.toStdString() << "\nsway's log:\n"
                                  << desktop.compositorLog().toStdString();
    const QRect bar = desktop.barArea();
    EXPECT_TRUE(bar.contains(*icon)) << icon->x() << "," << icon->y() << " outside the bar";
    EXPECT_GT(icon->center().x(), bar.width() / 2) << "the tray is at the bar's right end";
    QImage shot = desktop.screenshot();
    ASSERT_FALSE(shot.isNull());
    // The bar's right end, four times as large: the icon as the bar draws it.
    const QRect end = bar.adjusted(bar.width() - 160, 0, 0, 0);
    shot.copy(end)
        .scaled(end.size() * 4)
        .save(swayScreenshotPath(QStringLiteral("e2e-sway-%1-tray").arg(QLatin1String(variant.name))));

    const qsizetype from = desktop.program.log.size();
    ASSERT_TRUE(desktop.typist.click(icon->center()));
    ASSERT_TRUE(desktop.waitForLog("Showing panel", 10000, from))
        << desktop.program.log.mid(from).toStdString();
    // The panel is a window of the program's in sway's tree, on XWayland when there is one.
    QList<SwayDesktop::Window> panel;
    EXPECT_TRUE(desktop.waitUntil(
        [&] {
            panel = desktop.windowsOf(desktop.program);
            return !panel.isEmpty() && panel.first().visible;
        },
        30000))
        << "no window of pid " << desktop.program.process.processId() << " among "
        << describe(desktop.windows()).toStdString() << "; its log:\n"
        << desktop.program.log.mid(from).toStdString();
    if (!panel.isEmpty()) {
        EXPECT_EQ(panel.first().xwayland, variant.xwayland == SwayDesktop::XWayland::with);
        EXPECT_GT(panel.first().frame.height(), 200);
    }
    desktop.waitUntil([] { return false; }, 500);
    shot = desktop.screenshot();
    if (!shot.isNull())
        shot.save(swayScreenshotPath(QStringLiteral("e2e-sway-%1-panel").arg(QLatin1String(variant.name))));
}

INSTANTIATE_TEST_SUITE_P(
    Bars, SwayDesktopTest,
    testing::Values(SwayVariant{SwayDesktop::Bar::swaybar, SwayDesktop::XWayland::without, "swaybar"},
                    SwayVariant{SwayDesktop::Bar::swaybar, SwayDesktop::XWayland::with, "swaybar-xwayland"},
                    SwayVariant{SwayDesktop::Bar::waybar, SwayDesktop::XWayland::without, "waybar"},
                    SwayVariant{SwayDesktop::Bar::waybar, SwayDesktop::XWayland::with, "waybar-xwayland"}),
    [](const testing::TestParamInfo<SwayVariant>& info) {
        QString name = QString::fromLatin1(info.param.name);
        return name.remove(QLatin1Char('-')).toStdString();
    });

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
    EXPECT_TRUE(desktop.waitForLog("Default output now at volume 52%", 10000, from))
        << desktop.program.log.mid(from).toStdString();
    EXPECT_TRUE(desktop.program.log.contains(
        "The wheel over the icon comes from swaybar, which counts a wheel turned up as negative"))
        << desktop.program.log.mid(from).toStdString();
    from = desktop.program.log.size();
    ASSERT_TRUE(desktop.typist.wheel(icon->center(), Hand::Wheel::down));
    EXPECT_TRUE(desktop.waitForLog("Default output now at volume 50%", 10000, from))
        << desktop.program.log.mid(from).toStdString();
}

} // namespace
} // namespace mufflin::test
