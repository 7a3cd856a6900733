// End to end under a Wayland session of the test's own (KWin on a virtual screen), with
// QT_QPA_PLATFORM=wayland as many users set it for every Qt program: the overlay that a
// scroll on the tray icon shows never takes the keyboard from the window being typed into,
// wherever the program's windows end up, nothing floods the log, the first-run bubble still
// takes its click, and with XWayland the panel opens by the icon.
#include "support/WaylandDesktop.hpp"
#include "overlay/VolumeOverlay.hpp"
#include "support/DesktopSession.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace mufflin::test {
namespace {

constexpr char opacityWarning[] = "does not support setting window opacity";

QString waylandScreenshotPath(const QString& name) {
    QDir().mkpath(QStringLiteral(MUFFLIN_SCREENSHOT_DIR));
    return QStringLiteral(MUFFLIN_SCREENSHOT_DIR "/%1.png").arg(name);
}

#define START_OR_SKIP(desktop)                                                                               \
    if (!(desktop).start()) {                                                                                \
        if (!(desktop).skipReason.isEmpty()) GTEST_SKIP() << (desktop).skipReason.toStdString();             \
        FAIL() << (desktop).failure.toStdString();                                                           \
    }                                                                                                        \
    ASSERT_TRUE((desktop).startProgram()) << (desktop).failure.toStdString()

TEST(WaylandDesktopTest, WithoutXWaylandTheOverlayIsALayerSurfaceUnderTheTrayCornerAndEveryKeyArrives) {
    WaylandDesktop desktop(WaylandDesktop::XWayland::without);
    START_OR_SKIP(desktop);
    ASSERT_TRUE(desktop.waitForLog("Windows on wayland")) << desktop.program.log.toStdString();

    // The tray may hand on a notch a moment before the program listens for it (a slow,
    // sanitized start on a busy machine): scroll until the overlay is made.
    const qsizetype from = desktop.program.log.size();
    bool made = false;
    for (int attempt = 0; attempt < 4 && !made; ++attempt) {
        desktop.tray->wheelUp(desktop.item());
        made = desktop.waitForLog("The compositor offers the layer shell", 5000, from);
    }
    ASSERT_TRUE(made) << desktop.program.log.toStdString();

    // No click has told where the icon is: the overlay hangs from the tray corner.
    const QSize screen = desktop.screenSize();
    const platform::DesignRect area{0, 0, double(screen.width()), double(screen.height())};
    const platform::DesignRect frame =
        VolumeOverlay::frameFor(VolumeOverlay::width, {}, {platform::ScreenArea{area, area}}, 0);
    const QRect overlay(int(frame.x), int(screen.height() - frame.y - frame.height), int(frame.width),
                        int(frame.height));
    const QColor desktopColour(Qt::black); // the compositor's bare background
    QImage shot;
    EXPECT_TRUE(DesktopSession::waitUntil([&] {
        shot = desktop.screenshot();
        return !shot.isNull() && shot.pixelColor(overlay.center()) != desktopColour;
    })) << "no overlay drawn at "
        << overlay.x() << "," << overlay.y();
    // Once it has faded in.
    DesktopSession::waitUntil([] { return false; }, 400);
    shot = desktop.screenshot();
    if (!shot.isNull()) {
        shot.copy(overlay.adjusted(-20, -20, 20, 20)).save(waylandScreenshotPath("e2e-wayland-overlay"));
        EXPECT_EQ(shot.pixelColor(overlay.topLeft() - QPoint(4, 4)), desktopColour);
        EXPECT_EQ(shot.pixelColor(overlay.bottomRight() + QPoint(4, 4)), desktopColour);
    }

    // A second notch keeps it up while the keys go to the other window.
    desktop.tray->wheelUp(desktop.item());
    const WaylandDesktop::Typing typing = desktop.type(30, 10);
    EXPECT_EQ(typing.typed, 30) << typing.transcript.toStdString();
    EXPECT_EQ(typing.received, 30) << typing.transcript.toStdString();
    EXPECT_EQ(typing.focusLost, 0) << typing.transcript.toStdString();
    EXPECT_EQ(desktop.countInLog(opacityWarning), 0);

    // It quits through the end of main, its layer surfaces gone before Qt's connection.
    EXPECT_TRUE(desktop.program.endWith(SIGTERM)) << desktop.program.log.toStdString();
}

// The first-run bubble is a layer surface too, and takes the click that opens the panel, which
// has the keyboard.
TEST(WaylandDesktopTest,
     WithoutXWaylandTheFirstRunBubbleShowsAtTheTopAndAClickOnItOpensThePanelWhichEscCloses) {
    WaylandDesktop desktop(WaylandDesktop::XWayland::without);
    {
        // A fresh install: nothing stored, so the welcome window opens.
        QFile settings(desktop.program.settingsFile());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("{}");
    }
    START_OR_SKIP(desktop);
    // The welcome window takes the keyboard as it opens; Return presses "Get Started". The tests'
    // tray holds the icon but says not where, so the bubble says it lives in the tray, at the top
    // of the screen.
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return desktop.focusLost() > 0; })) << "no welcome window";
    qsizetype from = desktop.program.log.size();
    desktop.pressReturn();
    ASSERT_TRUE(
        desktop.waitForLog("Introducing the icon in a tray that does not say where", kPatienceMs, from))
        << desktop.program.log.toStdString();
    const QSize screen = desktop.screenSize();
    const QRect bubble(screen.width() / 2 - 170, 2, 340, 113);
    QImage shot;
    EXPECT_TRUE(DesktopSession::waitUntil([&] {
        shot = desktop.screenshot();
        return !shot.isNull() && shot.pixelColor(bubble.center()) != QColor(Qt::black);
    }));
    DesktopSession::waitUntil([] { return false; }, 400);
    shot = desktop.screenshot();
    if (!shot.isNull())
        shot.copy(bubble.adjusted(-20, 0, 20, 20)).save(waylandScreenshotPath("e2e-wayland-bubble"));

    from = desktop.program.log.size();
    desktop.click(bubble.center());
    ASSERT_TRUE(desktop.waitForLog("Showing panel", kPatienceMs, from))
        << desktop.program.log.mid(from).toStdString();
    // The panel has the keyboard: Esc closes it.
    from = desktop.program.log.size();
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        desktop.pressEscape();
        closed = desktop.waitForLog("Panel closed", 5000, from);
    }
    EXPECT_TRUE(closed) << desktop.program.log.mid(from).toStdString();
}

// xdotool on XWayland's display; its output, trimmed.
QString xdotool(const QString& display, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The visible X windows of the program, with their frames.
QList<QRect> windowFrames(const WaylandDesktop& desktop) {
    QList<QRect> frames;
    const QString pid = QString::number(desktop.program.process.processId());
    for (const QString& id : xdotool(desktop.x11Display(), {"search", "--onlyvisible", "--pid", pid})
                                 .split(u'\n', Qt::SkipEmptyParts)) {
        QRect frame;
        for (const QString& line :
             xdotool(desktop.x11Display(), {"getwindowgeometry", "--shell", id}).split(u'\n')) {
            const QStringList pair = line.split(u'=');
            if (pair[0] == "X") frame.moveLeft(pair.value(1).toInt());
            if (pair[0] == "Y") frame.moveTop(pair.value(1).toInt());
            if (pair[0] == "WIDTH") frame.setWidth(pair.value(1).toInt());
            if (pair[0] == "HEIGHT") frame.setHeight(pair.value(1).toInt());
        }
        frames << frame;
    }
    return frames;
}

TEST(WaylandDesktopTest,
     WithXWaylandTheWindowsGoThereTheOverlayTakesNoKeyAndThePanelOpensByTheIconWithTheKeyboard) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
    WaylandDesktop desktop(WaylandDesktop::XWayland::with);
    START_OR_SKIP(desktop);
    ASSERT_TRUE(desktop.waitForLog("Windows on xcb")) << desktop.program.log.toStdString();
    EXPECT_EQ(desktop.countInLog("but Mufflin's windows use XWayland"), 1);

    desktop.tray->wheelUp(desktop.item());
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return windowFrames(desktop).size() == 1; }))
        << desktop.program.log.toStdString();
    const QList<QRect> frames = windowFrames(desktop);
    if (!frames.isEmpty()) {
        EXPECT_EQ(frames.first().size(), QSize(240, 56));
    }
    desktop.tray->wheelUp(desktop.item());
    const WaylandDesktop::Typing typing = desktop.type(30, 10);
    EXPECT_EQ(typing.typed, 30) << typing.transcript.toStdString();
    EXPECT_EQ(typing.received, 30) << typing.transcript.toStdString();
    EXPECT_EQ(typing.focusLost, 0) << typing.transcript.toStdString();

    // A click on the icon: the panel opens under it, as on X11 (its window adds the shadow's
    // margins, and a 22-point icon is taken around the click).
    const qsizetype from = desktop.program.log.size();
    desktop.tray->activate(desktop.item(), 900, 12);
    ASSERT_TRUE(desktop.waitForLog("Showing panel", kPatienceMs, from)) << desktop.program.log.toStdString();
    std::optional<QRect> panel;
    EXPECT_TRUE(DesktopSession::waitUntil([&] {
        for (const QRect& frame : windowFrames(desktop))
            if (frame.height() > 200) panel = frame;
        return panel.has_value();
    }));
    if (panel) {
        EXPECT_EQ(panel->topLeft(), QPoint(900 - 11 - 24, 12 + 11 + 6 - 4));
    }
    // It has the keyboard: Esc closes it.
    const qsizetype shown = desktop.program.log.size();
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        desktop.pressEscape();
        closed = desktop.waitForLog("Panel closed", 5000, shown);
    }
    EXPECT_TRUE(closed) << desktop.program.log.mid(shown).toStdString();
    EXPECT_EQ(desktop.countInLog(opacityWarning), 0);
}

} // namespace
} // namespace mufflin::test
