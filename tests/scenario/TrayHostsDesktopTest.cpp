// End to end, the icon in the desktops' own trays. LXQt's panel under Xvfb, a tray that counts
// the wheel as Qt does: its right click shows the icon's own menu, whose first entry opens
// the panel, and its second the settings window; the wheel turned up over the icon raises the
// output and down lowers it; the menu's last entry quits the program.
#include "support/ChildLifetime.hpp"
#include "support/DesktopSession.hpp"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace mufflin::test {
namespace {

// LXQt's panel along the top of the session's display, on its bus, with its
// StatusNotifierItem tray alone (the tray's watcher and host), in a folder of its own.
class LxqtPanel {
public:
    explicit LxqtPanel(const DesktopSession& session) {
        QDir(folder.path()).mkpath(QStringLiteral("config/lxqt"));
        QDir(folder.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile config(folder.filePath(QStringLiteral("config/lxqt/panel.conf")));
        if (config.open(QIODevice::WriteOnly))
            config.write("panels=panel1\n\n[panel1]\nplugins=statusnotifier\nposition=Top\npanelSize=32\n"
                         "iconSize=22\n\n[statusnotifier]\nalignment=Right\ntype=statusnotifier\n");
        config.close();
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        environment.insert(QStringLiteral("HOME"), folder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("DISPLAY"), session.display.name());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithTest(process);
        process.start(QStringLiteral("lxqt-panel"), {});
    }
    ~LxqtPanel() {
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished(5000);
    }

    static bool isInstalled() {
        return !QStandardPaths::findExecutable(QStringLiteral("lxqt-panel")).isEmpty();
    }

    // Where the program's icon shows on the panel: the light pixels along its top 32 rows
    // (the panel is black without a theme, and the icon's ink light on it).
    static std::optional<QRect> icon(const DesktopSession& session) {
        const QImage shot = session.display.screenshot();
        QRect found;
        for (int y = 0; y < 32 && y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixelColor(x, y).lightness() > 128) found |= QRect(x, y, 1, 1);
        return found.isEmpty() ? std::nullopt : std::optional(found);
    }

    // The frame of a menu the panel shows: a window of its own below the panel's row.
    std::optional<QRect> menu(const DesktopSession& session) const {
        for (const quint32 window : session.display.windowsOf(process.processId()))
            if (const auto frame = session.display.geometryOf(window); frame && frame->top() > 16)
                return frame;
        return std::nullopt;
    }

    QTemporaryDir folder;
    QProcess process;
};

QString point(int value) {
    return QString::number(value);
}

TEST(TrayHostsDesktopTest, InLxqtsPanelTheWheelTurnedUpRaisesTheOutputAndTheRightClickShowsTheMenu) {
    if (!LxqtPanel::isInstalled()) GTEST_SKIP() << "no lxqt-panel";
    DesktopSession session;
    if (!session.start(false)) {
        if (!session.skipReason.isEmpty()) GTEST_SKIP() << session.skipReason.toStdString();
        FAIL() << session.failure.toStdString();
    }
    LxqtPanel panel(session);
    ASSERT_TRUE(session.waitForLog("The tray took the icon as")) << session.program.log.toStdString();
    EXPECT_TRUE(session.program.log.contains("Showing the icon in the tray of lxqt-panel"));
    std::optional<QRect> icon;
    ASSERT_TRUE(session.waitUntil([&] { return (icon = LxqtPanel::icon(session)).has_value(); }));
    const QPoint centre = icon->center();

    // The right click shows the icon's own menu, in a window of the panel's.
    session.display.xdotool({"mousemove", point(centre.x()), point(centre.y()), "click", "3"});
    std::optional<QRect> menu;
    ASSERT_TRUE(session.waitUntil([&] { return (menu = panel.menu(session)).has_value(); })) << "no menu";
    session.waitUntil([] { return false; }, 300); // let it draw
    const QImage shot = session.display.screenshot().copy(menu->united(*icon).adjusted(-8, -4, 8, 8));
    QDir().mkpath(QStringLiteral(MUFFLIN_SCREENSHOT_DIR));
    shot.scaled(shot.size() * 2).save(QStringLiteral(MUFFLIN_SCREENSHOT_DIR "/e2e-lxqt-tray-menu.png"));

    // Its first entry opens the panel.
    qsizetype from = session.program.log.size();
    session.display.xdotool({"mousemove", point(menu->left() + 40), point(menu->top() + 14), "click", "1"});
    EXPECT_TRUE(session.waitForLog("Showing panel", kPatienceMs, from))
        << session.program.log.mid(from).toStdString();
    EXPECT_TRUE(session.waitUntil([&] { return session.panelWindow().has_value(); }));

    // Esc closes it (once more, should the first come before the panel has the keyboard),
    // and the panel lets go of the pointer for the next click on the tray.
    for (int attempt = 0; attempt < 5 && session.panelWindow(); ++attempt) {
        session.display.xdotool({"key", "Escape"});
        session.waitUntil([&] { return !session.panelWindow(); }, 2000);
    }
    ASSERT_FALSE(session.panelWindow().has_value());

    // Its second opens the settings window, chosen with the keyboard this time.
    session.display.xdotool({"mousemove", point(centre.x()), point(centre.y()), "click", "3"});
    ASSERT_TRUE(session.waitUntil([&] { return panel.menu(session).has_value(); })) << "no menu";
    session.display.xdotool({"key", "Down", "Down", "Return"});
    EXPECT_TRUE(session.waitUntil([&] {
        return !session.display.xdotool({"search", "--onlyvisible", "--name", "^Mufflin Settings$"})
                    .isEmpty();
    })) << session.program.log.toStdString();

    // A notch up, then one down: the output goes from 50 % to 52 % and back.
    from = session.program.log.size();
    session.display.xdotool({"mousemove", point(centre.x()), point(centre.y()), "click", "4"});
    EXPECT_TRUE(session.waitForLog("Default output now at volume 52%", kPatienceMs, from))
        << session.program.log.mid(from).toStdString();
    EXPECT_TRUE(session.program.log.contains(
        "The wheel over the icon comes from lxqt-panel, which counts a wheel turned up as positive"));
    from = session.program.log.size();
    session.display.xdotool({"click", "5"});
    EXPECT_TRUE(session.waitForLog("Default output now at volume 50%", kPatienceMs, from))
        << session.program.log.mid(from).toStdString();

    // The menu's last entry quits the program, through the end of main.
    session.display.xdotool({"mousemove", point(centre.x()), point(centre.y()), "click", "3"});
    ASSERT_TRUE(session.waitUntil([&] { return (menu = panel.menu(session)).has_value(); })) << "no menu";
    session.display.xdotool(
        {"mousemove", point(menu->left() + 40), point(menu->bottom() - 12), "click", "1"});
    EXPECT_TRUE(session.program.process.waitForFinished(kPatienceMs)) << session.program.log.toStdString();
    EXPECT_EQ(session.program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(session.program.process.exitCode(), 0);
}

} // namespace
} // namespace mufflin::test
