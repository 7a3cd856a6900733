// End to end on sway with native Wayland windows: the program, on its desktop's sound (a
// PipeWire of the test's own), knows the app in front as the window with the keyboard moves
// between the tests' typist and a terminal (and an X11 window where XWayland runs), with its
// own windows on XWayland and on Wayland.
#include "support/ChildLifetime.hpp"
#include "support/PrivatePipeWire.hpp"
#include "support/SwayDesktop.hpp"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace mufflin::test {
namespace {

class FrontAppSwayTest : public testing::TestWithParam<SwayDesktop::XWayland> {};

TEST_P(FrontAppSwayTest, TheAppInFrontFollowsTheKeyboardBetweenNativeWindows) {
    for (const char* program : {"foot", "xmessage"})
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            GTEST_SKIP() << "no " << program;
    // First: it points this process's environment at its server, which the desktop's
    // programs inherit (the program's own desktop entries among them).
    PrivatePipeWire pipewire;
    ASSERT_TRUE(pipewire.isReady());
    // The typist's window names its app by an entry of its own, which starts its program.
    QFile entry(pipewire.folder() + QStringLiteral("/data/applications/mufflin-test-typist.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Typist\nExec=mufflin_test_typist\n");
    entry.close();

    SwayDesktop desktop(SwayDesktop::Bar::none, GetParam());
    if (!desktop.start()) {
        if (!desktop.skipReason.isEmpty()) GTEST_SKIP() << desktop.skipReason.toStdString();
        FAIL() << desktop.failure.toStdString();
    }
    Program& program = desktop.program;
    program.joinWaylandSession(desktop.waylandSocket(), desktop.x11Display(), QString(),
                               desktop.bus.address());
    program.environment.insert(QStringLiteral("MUFFLIN_AUDIO"), QStringLiteral("pipewire"));
    program.environment.insert(QStringLiteral("MUFFLIN_LOG"), QStringLiteral("debug"));
    program.start();
    ASSERT_TRUE(desktop.waitForLog(QStringLiteral("The compositor tells which window is active")))
        << program.log.toStdString();

    const auto windowOf = [&](const QString& appId) -> std::optional<SwayDesktop::Window> {
        for (const SwayDesktop::Window& window : desktop.windows())
            if (window.appId == appId) return window;
        return std::nullopt;
    };
    const auto typist = windowOf(QStringLiteral("mufflin-test-typist"));
    ASSERT_TRUE(typist && typist->focused);
    // Named by app, not by process: the same programs may run for other tests beside this one,
    // and a window of this protocol names no process.
    const QString typistInFront = QStringLiteral("The app in front: mufflin-test-typist (pid ");
    EXPECT_TRUE(desktop.waitForLog(typistInFront)) << program.log.toStdString();

    // A terminal opens and takes the keyboard.
    QProcess terminal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), desktop.waylandSocket());
    terminal.setProcessEnvironment(environment);
    endWithTest(terminal);
    terminal.start(QStringLiteral("foot"), {QStringLiteral("sleep"), QStringLiteral("600")});
    ASSERT_TRUE(terminal.waitForStarted());
    std::optional<SwayDesktop::Window> foot;
    ASSERT_TRUE(desktop.waitUntil([&] {
        foot = windowOf(QStringLiteral("foot"));
        return foot && foot->focused;
    }));
    const QString footInFront = QStringLiteral("The app in front: foot (pid ");
    qsizetype from = program.log.size();
    EXPECT_TRUE(desktop.waitForLog(footInFront, kPatienceMs, from)) << program.log.mid(from).toStdString();

    // The keyboard goes back and forth. A busy machine may let sway's answer come late: the
    // window's focus in sway's tree tells whether it went.
    const auto focus = [&](const QString& appId) {
        return desktop.waitUntil([&] {
            desktop.swaymsg(QStringLiteral("[app_id=\"%1\"] focus").arg(appId));
            const auto window = windowOf(appId);
            return window && window->focused;
        });
    };
    from = program.log.size();
    ASSERT_TRUE(focus(QStringLiteral("mufflin-test-typist")));
    EXPECT_TRUE(desktop.waitForLog(typistInFront, kPatienceMs, from)) << program.log.mid(from).toStdString();
    from = program.log.size();
    ASSERT_TRUE(focus(QStringLiteral("foot")));
    EXPECT_TRUE(desktop.waitForLog(footInFront, kPatienceMs, from)) << program.log.mid(from).toStdString();

    // With XWayland, an X11 window is in sway's list too, under its class.
    QProcess x11Window;
    if (!desktop.x11Display().isEmpty()) {
        QProcessEnvironment x11 = QProcessEnvironment::systemEnvironment();
        x11.insert(QStringLiteral("DISPLAY"), desktop.x11Display());
        x11Window.setProcessEnvironment(x11);
        endWithTest(x11Window);
        from = program.log.size();
        x11Window.start(QStringLiteral("xmessage"), {QStringLiteral("an X11 window")});
        ASSERT_TRUE(x11Window.waitForStarted());
        EXPECT_TRUE(desktop.waitForLog(QStringLiteral("The app in front: Xmessage (pid "), kPatienceMs, from))
            << program.log.mid(from).toStdString();
        from = program.log.size();
        x11Window.terminate();
        x11Window.waitForFinished(5000);
        EXPECT_TRUE(desktop.waitForLog(footInFront, kPatienceMs, from))
            << program.log.mid(from).toStdString();
    }

    // The terminal closes: the typist has the keyboard again.
    from = program.log.size();
    terminal.terminate();
    terminal.waitForFinished(5000);
    EXPECT_TRUE(desktop.waitForLog(typistInFront, kPatienceMs, from)) << program.log.mid(from).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sway, FrontAppSwayTest,
                         testing::Values(SwayDesktop::XWayland::without, SwayDesktop::XWayland::with),
                         [](const testing::TestParamInfo<SwayDesktop::XWayland>& info) {
                             return info.param == SwayDesktop::XWayland::with ? "ProgramOnXWayland"
                                                                              : "ProgramOnWayland";
                         });

} // namespace
} // namespace mufflin::test
