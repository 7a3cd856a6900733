// End to end on GNOME Shell with the AppIndicator extension, with XWayland and without: the real
// program's icon arrives in the top bar, where it can be found and clicked, and the extension's
// activation opens the panel. These hold the desktop fixture itself: what the program does
// there beyond showing up is for the tests of each behaviour.
#include "support/GnomeDesktop.hpp"

#include <QDir>

#include <gtest/gtest.h>

#include <iostream>

namespace mufflin::test {
namespace {

struct GnomeVariant {
    GnomeDesktop::XWayland xwayland;
    const char* name;
};

class GnomeDesktopTest : public testing::TestWithParam<GnomeVariant> {};

QString gnomeScreenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral(MUFFLIN_SCREENSHOT_DIR));
    return QStringLiteral(MUFFLIN_SCREENSHOT_DIR "/%1.png").arg(name);
}

// Off until the desktop leaves the shell's opening overview before the program starts: over the
// overview the bar is drawn faintly and the icon is not found every time.
TEST_P(GnomeDesktopTest, DISABLED_TheIconArrivesInTheTopBarAndActivatingItOpensThePanel) {
    const GnomeVariant variant = GetParam();
    GnomeDesktop desktop(variant.xwayland);
    if (!desktop.start()) {
        if (!desktop.skipReason.isEmpty()) GTEST_SKIP() << desktop.skipReason.toStdString();
        FAIL() << desktop.failure.toStdString();
    }
    std::cout << "GNOME Shell " << variant.name << " came up in " << desktop.startupMs() << " ms"
              << std::endl;
    ASSERT_TRUE(desktop.startProgram()) << desktop.failure.toStdString();

    const std::optional<QRect> icon = desktop.trayIcon();
    if (!icon) {
        desktop.countInLog(QString());
        desktop.screenshot().save(
            gnomeScreenshotPath(QStringLiteral("e2e-gnome-%1-no-icon").arg(QLatin1String(variant.name))));
    }
    ASSERT_TRUE(icon.has_value()) << "no icon on the top bar (the screen is in e2e-gnome-" << variant.name
                                  << "-no-icon.png); the program's log:\n"
                                  << desktop.program.log.toStdString();
    const QRect bar = desktop.topBar();
    EXPECT_TRUE(bar.contains(*icon)) << icon->x() << "," << icon->y() << " outside the top bar";
    EXPECT_LE(icon->width(), 48);
    QImage shot = desktop.screenshot();
    ASSERT_FALSE(shot.isNull());
    // The bar's right end, four times as large: the icon as the shell draws it.
    const QRect end = bar.adjusted(bar.width() - 160, 0, 0, 0);
    shot.copy(end)
        .scaled(end.size() * 4)
        .save(gnomeScreenshotPath(QStringLiteral("e2e-gnome-%1-tray").arg(QLatin1String(variant.name))));

    // The extension activates an item that has a menu on a double click.
    const qsizetype from = desktop.program.log.size();
    ASSERT_TRUE(desktop.hand().click(icon->center(), Qt::LeftButton, 2));
    ASSERT_TRUE(desktop.waitForLog("Showing panel", kPatienceMs, from))
        << desktop.program.log.mid(from).toStdString();
    desktop.waitUntil([] { return false; }, 500);
    shot = desktop.screenshot();
    if (!shot.isNull())
        shot.save(gnomeScreenshotPath(QStringLiteral("e2e-gnome-%1-panel").arg(QLatin1String(variant.name))));
}

INSTANTIATE_TEST_SUITE_P(Sessions, GnomeDesktopTest,
                         testing::Values(GnomeVariant{GnomeDesktop::XWayland::without, "wayland"},
                                         GnomeVariant{GnomeDesktop::XWayland::with, "xwayland"}),
                         [](const testing::TestParamInfo<GnomeVariant>& info) { return info.param.name; });

} // namespace
} // namespace mufflin::test
