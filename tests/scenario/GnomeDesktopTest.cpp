// End to end on GNOME Shell with the AppIndicator extension, with XWayland and without: the real
// program's icon arrives in the top bar, where a click opens the item's menu, whose first entry
// opens the panel, which takes the keyboard, so Esc closes it, and the extension's activation on
// a double click opens it again.
#include "support/GnomeDesktop.hpp"
#include "support/Pictures.hpp"

#include <QDir>
#include <QHash>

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

// The first line of text in a menu, in the picture's coordinates: the first band of rows, from
// the menu's top, with pixels on them much lighter than the menu's own colour (its most common
// one), as its light text is and its rounded frame and shadow are not.
QRect firstLine(const QImage& image, const QRect& menu) {
    QHash<QRgb, int> counts;
    for (int y = menu.top(); y <= menu.bottom(); ++y)
        for (int x = menu.left(); x <= menu.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count)
        if (count.value() > counts.value(background)) background = count.key();
    QRect line;
    for (int y = menu.top(); y <= menu.bottom(); ++y) {
        QRect row;
        for (int x = menu.left(); x <= menu.right(); ++x)
            if (qGray(image.pixel(x, y)) - qGray(background) > 80) row |= QRect(x, y, 1, 1);
        if (row.isEmpty() && !line.isEmpty()) break;
        line |= row;
    }
    return line;
}

// The icon shows on the top bar; a single click opens its menu, and only the menu, whose first
// entry opens the panel; a double click, which the extension takes for activation, closes it.
TEST_P(GnomeDesktopTest, AClickOnTheIconOpensItsMenuWhoseFirstEntryOpensThePanel) {
    const GnomeVariant variant = GetParam();
    const QString name = QLatin1String(variant.name);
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
        desktop.screenshot().save(gnomeScreenshotPath(QStringLiteral("e2e-gnome-%1-no-icon").arg(name)));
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
        .save(gnomeScreenshotPath(QStringLiteral("e2e-gnome-%1-tray").arg(name)));

    // All below the bar, before the menu or the panel shows.
    const QRect belowBar(0, bar.bottom() + 1, bar.width(), 1080 - bar.bottom() - 1);
    const QImage bare = desktop.screenshot(belowBar);

    // A single click opens the menu below the icon, and only the menu.
    // The strip below the bar's right end, where the shell's own banners do not show.
    const QRect below(bar.width() * 2 / 3, bar.bottom() + 1, bar.width() / 3, 400);
    const QImage before = desktop.screenshot(below);
    ASSERT_FALSE(before.isNull());
    qsizetype from = desktop.program.log.size();
    ASSERT_TRUE(desktop.hand().click(icon->center()));
    QImage after;
    QRect menu;
    EXPECT_TRUE(desktop.waitUntil([&] {
        after = desktop.screenshot(below);
        menu = changedArea(before, after);
        return menu.width() > 100 && menu.height() > 60;
    })) << "no menu below the icon; what changed there: "
        << menu.x() << "," << menu.y() << " " << menu.width() << "x" << menu.height();
    if (!after.isNull())
        after.copy(menu.adjusted(-20, 0, 20, 20))
            .scaled(menu.adjusted(-20, 0, 20, 20).size() * 2)
            .save(gnomeScreenshotPath(QStringLiteral("e2e-gnome-%1-menu").arg(name)));
    ASSERT_FALSE(menu.isEmpty());
    desktop.countInLog(QString());
    EXPECT_FALSE(desktop.program.log.indexOf(QLatin1String("Showing panel"), from) >= 0)
        << "a single click activated the item";

    // Its first entry, "Open Mufflin", opens the panel.
    const QRect line = firstLine(after, menu);
    ASSERT_FALSE(line.isEmpty()) << "no text in the menu";
    from = desktop.program.log.size();
    ASSERT_TRUE(desktop.hand().click(line.center() + below.topLeft()));
    ASSERT_TRUE(desktop.waitForLog("Showing panel", kPatienceMs, from))
        << desktop.program.log.mid(from).toStdString();
    // The shell maps and draws it a while later on a busy machine (a second or two without
    // XWayland, where it also decides the place): wait until a panel's worth of the screen
    // below the bar has changed. The shell's own banners are far smaller.
    QRect panel;
    EXPECT_TRUE(desktop.waitUntil([&] {
        shot = desktop.screenshot(belowBar);
        panel = changedArea(bare, shot);
        return panel.width() > 250 && panel.height() > 300;
    })) << "no panel on the screen; what changed: "
        << panel.x() << "," << panel.y() << " " << panel.width() << "x" << panel.height();
    if (!shot.isNull()) shot.save(gnomeScreenshotPath(QStringLiteral("e2e-gnome-%1-panel").arg(name)));

    // It takes the keyboard once the shell gives it the focus, a moment after it shows: Esc
    // closes it. Pressed again until it does, as one that comes before the focus reaches nothing.
    from = desktop.program.log.size();
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        ASSERT_TRUE(desktop.hand().key(QStringLiteral("Escape")));
        closed = desktop.waitForLog("Panel closed", 5000, from);
    }
    EXPECT_TRUE(closed) << desktop.program.log.mid(from).toStdString();

    // A double click, which the extension takes for activation, opens it again, once past the
    // moment after a close in which a click on the icon is the one that closed it.
    desktop.waitUntil([] { return false; }, 1000);
    from = desktop.program.log.size();
    ASSERT_TRUE(desktop.hand().click(icon->center(), Qt::LeftButton, 2));
    EXPECT_TRUE(desktop.waitForLog("Showing panel", kPatienceMs, from))
        << desktop.program.log.mid(from).toStdString();
    desktop.waitUntil([] { return false; }, 1000);
    EXPECT_EQ(desktop.countInLog(QStringLiteral("Panel closed")), 1)
        << "the double click closed what it opened";
}

INSTANTIATE_TEST_SUITE_P(Sessions, GnomeDesktopTest,
                         testing::Values(GnomeVariant{GnomeDesktop::XWayland::without, "wayland"},
                                         GnomeVariant{GnomeDesktop::XWayland::with, "xwayland"}),
                         [](const testing::TestParamInfo<GnomeVariant>& info) { return info.param.name; });

} // namespace
} // namespace mufflin::test
