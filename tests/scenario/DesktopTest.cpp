// End to end on a desktop of the test's own: the real program on the demo scene, its tray
// icon in the tests' tray on a private session bus, its windows on a private X display,
// driven as a person drives it (the tray's clicks, the keyboard and pointer through XTest).
#include "support/DesktopSession.hpp"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace mufflin::test {
namespace {

// Where the tray says the user clicked: near the right end of a top bar.
constexpr int clickX = 900;
constexpr int clickY = 12;

QString screenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral(MUFFLIN_SCREENSHOT_DIR));
    return QStringLiteral(MUFFLIN_SCREENSHOT_DIR "/%1.png").arg(name);
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!session.start()) {
            if (!session.skipReason.isEmpty()) GTEST_SKIP() << session.skipReason.toStdString();
            FAIL() << session.failure.toStdString();
        }
    }

    // Clicks the icon and waits for the panel's window to show.
    void openPanel() {
        const qsizetype from = session.program.log.size();
        session.tray->activate(session.item(), clickX, clickY);
        ASSERT_TRUE(session.waitForLog("Showing panel", kPatienceMs, from))
            << session.program.log.toStdString();
        // Keys go to it once it holds the keyboard, a moment after it is mapped.
        ASSERT_TRUE(session.waitUntil([&] {
            const auto panel = session.panelWindow();
            return panel && session.display.xdotool({"getwindowfocus", "-f"}) == QString::number(*panel);
        })) << "no panel window with the keyboard";
    }
    bool panelCloses() {
        return session.waitUntil([&] { return !session.panelWindow().has_value(); });
    }
    // Longer than the guard against the click that closed the panel.
    static void pauseAfterClose() {
        DesktopSession::waitUntil([] { return false; }, 400);
    }

    DesktopSession session;
};

TEST_F(DesktopTest, TheIconRegistersAndAClickOpensThePanelUnderIt) {
    EXPECT_EQ(session.tray->property(session.item(), "Title").toString(), "Mufflin");
    const QImage icon = session.tray->largestPixmap(session.item());
    EXPECT_EQ(icon.width(), 44);

    ASSERT_NO_FATAL_FAILURE(openPanel());
    // The click's point stands for a 22-point icon: the panel's left edge lines up with the
    // icon's, its top 6 points under it; the window adds its shadow margins.
    const auto frame = session.panelFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->x(), clickX - 11 - 24);
    EXPECT_EQ(frame->y(), clickY + 11 + 6 - 4);

    // A window of its own kind: above others, on every workspace, in no taskbar.
    const QStringList states = session.display.atomsOf(*session.panelWindow(), "_NET_WM_STATE");
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                              "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(states.contains(QLatin1String(state))) << state;

    // No compositing manager runs, so the window is cut to the panel's shape: the desktop
    // shows in its rounded corners and margins, never black.
    const QRect panel = frame->adjusted(24, 4, -24, -32);
    const QColor desktop(58, 90, 120);
    QImage screen;
    // A sanitizer build on a busy machine may take a while to draw the mapped window.
    EXPECT_TRUE(session.waitUntil([&] {
        screen = session.display.screenshot();
        return screen.pixelColor(panel.center()) != desktop;
    })) << "the panel was never drawn";
    session.waitUntil([] { return false; }, 400); // let it settle
    screen = session.display.screenshot();
    screen.save(screenshotPath("e2e-panel-open"));
    EXPECT_EQ(screen.pixelColor(panel.topLeft()), desktop);
    EXPECT_EQ(screen.pixelColor(frame->bottomLeft() - QPoint(-2, 2)), desktop);
    EXPECT_NE(screen.pixelColor(panel.center()), desktop);
    EXPECT_NE(screen.pixelColor(panel.center()), QColor(Qt::black));
}

TEST_F(DesktopTest, EscAClickOutsideAndTheIconCloseThePanelAndTheClickThatClosedItDoesNotReopenIt) {
    ASSERT_NO_FATAL_FAILURE(openPanel());
    session.display.xdotool({"key", "Escape"});
    EXPECT_TRUE(panelCloses()) << "Esc";

    pauseAfterClose();
    ASSERT_NO_FATAL_FAILURE(openPanel());
    qsizetype from = session.program.log.size();
    session.display.xdotool({"mousemove", "200", "700", "click", "1"});
    EXPECT_TRUE(session.waitForLog("Closing panel: clicked outside", kPatienceMs, from));
    EXPECT_TRUE(panelCloses());

    // Two clicks on the icon at once: the first closes the panel, the second comes within
    // 0.3 s of that close and does nothing.
    pauseAfterClose();
    ASSERT_NO_FATAL_FAILURE(openPanel());
    from = session.program.log.size();
    session.tray->activateTimes(session.item(), clickX, clickY, 2);
    EXPECT_TRUE(session.waitForLog("Ignoring icon click that just closed the panel", kPatienceMs, from))
        << session.program.log.mid(from).toStdString();
    EXPECT_TRUE(session.program.log.mid(from).contains("Closing panel: icon clicked"));
    EXPECT_TRUE(panelCloses());
}

// The stored volumes of the outputs, as the program last wrote them.
QVariantMap storedOutputVolumes(const Program& program) {
    QFile file(program.settingsFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("outputVolumes").toObject().toVariantMap();
}

TEST_F(DesktopTest, TheOpenPanelShortcutOpensThePanelAndTheWheelOnTheIconSetsTheOutputWithTheOverlay) {
    // The program grabbed its shortcut at start: pressed on the keyboard, it opens the panel.
    // The tray may see the icon a moment before the grabs are in place: press until it opens.
    bool opened = false;
    for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
        const qsizetype from = session.program.log.size();
        session.display.xdotool({"key", "ctrl+alt+super+s"});
        opened = session.waitForLog("Showing panel", 5000, from);
    }
    ASSERT_TRUE(opened) << session.program.log.toStdString();
    ASSERT_TRUE(session.waitUntil([&] { return session.panelWindow().has_value(); }));
    session.display.xdotool({"key", "ctrl+alt+super+s"});
    EXPECT_TRUE(panelCloses());

    // A notch of the wheel on the icon: the output gets louder and the overlay shows under
    // the icon, without taking the focus.
    const QVariantMap before = storedOutputVolumes(session.program);
    session.tray->wheelUp(session.item());
    std::optional<QRect> overlay;
    EXPECT_TRUE(session.waitUntil([&] {
        for (const quint32 window : session.display.windowsOf(session.program.process.processId()))
            if (const auto frame = session.display.geometryOf(window);
                frame && frame->size() == QSize(240, 56))
                overlay = frame;
        return overlay.has_value();
    })) << session.program.log.toStdString();
    EXPECT_TRUE(session.waitUntil([&] {
        const QVariantMap now = storedOutputVolumes(session.program);
        return !now.isEmpty() && now != before;
    }));
    if (overlay) {
        session.waitUntil([] { return false; }, 300); // let it draw
        session.display.screenshot()
            .copy(overlay->adjusted(-20, -20, 20, 20))
            .save(screenshotPath("e2e-overlay"));
    }
}

TEST(DesktopFirstRunTest, AfterGetStartedTheIconIntroducesItselfWithABubbleUnderIt) {
    DesktopSession session;
    {
        // A fresh install: nothing stored, so the welcome window opens.
        QFile settings(session.program.settingsFile());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("{}");
    }
    if (!session.start()) {
        if (!session.skipReason.isEmpty()) GTEST_SKIP() << session.skipReason.toStdString();
        FAIL() << session.failure.toStdString();
    }
    std::optional<quint32> welcome;
    ASSERT_TRUE(session.waitUntil([&] {
        for (const quint32 window : session.display.windowsOf(session.program.process.processId()))
            if (session.display.xdotool({"getwindowname", QString::number(window)}) == "Welcome to Mufflin")
                welcome = window;
        return welcome.has_value();
    })) << session.program.log.toStdString();

    // The tray tells where the icon is when it is clicked: a click opens the panel, Esc
    // closes it.
    qsizetype from = session.program.log.size();
    session.tray->activate(session.item(), clickX, clickY);
    ASSERT_TRUE(session.waitForLog("Showing panel", kPatienceMs, from)) << session.program.log.toStdString();
    // The panel's views are made on its first show: Esc once it is there beside the welcome
    // and holds the keyboard (a loaded machine maps it a moment before it takes the focus).
    std::optional<quint32> panel;
    ASSERT_TRUE(session.waitUntil([&] {
        for (const quint32 window : session.display.windowsOf(session.program.process.processId()))
            if (window != *welcome) panel = window;
        return panel && session.display.xdotool({"getwindowfocus", "-f"}) == QString::number(*panel);
    })) << "no panel window with the keyboard";
    session.display.xdotool({"key", "Escape"});
    ASSERT_TRUE(session.waitForLog("Panel closed", kPatienceMs, from)) << session.program.log.toStdString();

    // Return presses "Get Started", and a moment later the bubble points up at the icon.
    from = session.program.log.size();
    session.display.xdotool({"windowfocus", "--sync", QString::number(*welcome)});
    session.display.xdotool({"key", "Return"});
    ASSERT_TRUE(session.waitForLog("Introducing the icon", kPatienceMs, from))
        << session.program.log.toStdString();
    std::optional<QRect> bubble;
    EXPECT_TRUE(session.waitUntil([&] {
        for (const quint32 window : session.display.windowsOf(session.program.process.processId()))
            if (const auto frame = session.display.geometryOf(window);
                frame && frame->size() == QSize(260, 81))
                bubble = frame;
        return bubble.has_value();
    })) << session.program.log.toStdString();
    if (!bubble) return;
    // Its arrow under the middle of the 22-point icon, its tip just below the icon.
    EXPECT_NEAR(bubble->center().x(), clickX, 1);
    EXPECT_GE(bubble->top(), clickY + 11);
    EXPECT_LE(bubble->top(), clickY + 11 + 4);
    session.waitUntil([] { return false; }, 400); // let it fade in
    session.display.screenshot().copy(bubble->adjusted(-40, -30, 40, 20)).save(screenshotPath("e2e-pointer"));
}

} // namespace
} // namespace mufflin::test
