// End to end on KWin with Plasma's desktop portal (xdg-desktop-portal with the KDE backend
// alone), as a user meets it: the program's built-in shortcut that opens its panel is bound
// through the portal and a key press reaches the program; then the portal restarts, as a crash
// or an upgrade does, or starts a few seconds after the program, as at a slow login, and the
// same key reaches the program again soon after, without the desktop asking anything. How
// soon is recorded, not asserted.
#include "support/DesktopSession.hpp"
#include "support/PlasmaPortal.hpp"
#include "support/WaylandDesktop.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>

namespace mufflin::test {
namespace {

#define START_OR_SKIP(desktop, portal, when)                                                                 \
    if (!(desktop).start()) {                                                                                \
        if (!(desktop).skipReason.isEmpty()) GTEST_SKIP() << (desktop).skipReason.toStdString();             \
        FAIL() << (desktop).failure.toStdString();                                                           \
    }                                                                                                        \
    if (!(portal).start(when)) {                                                                             \
        if (!(portal).skipReason.isEmpty()) GTEST_SKIP() << (portal).skipReason.toStdString();               \
        FAIL() << (portal).failure.toStdString();                                                            \
    }                                                                                                        \
    ASSERT_TRUE((desktop).startProgram()) << (desktop).failure.toStdString()

// Presses the panel's shortcut (Ctrl+Alt+Super+S, as the typist's keyboard gives it) until
// the program logs `line` once more ("Showing panel", "Panel closed"); how long that took,
// none when it never did.
std::optional<qint64> pressUntil(WaylandDesktop& desktop, const QString& line) {
    const int before = desktop.countInLog(line);
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < kPatienceMs) {
        desktop.typist.key(QStringLiteral("ctrl+alt+super+s"));
        if (DesktopSession::waitUntil([&] { return desktop.countInLog(line) > before; }, 200))
            return since.elapsed();
    }
    return std::nullopt;
}

const QString opened = QStringLiteral("Showing panel");
const QString closed = QStringLiteral("Panel closed");

QString screenshotPath(const char* name) {
    QDir().mkpath(QStringLiteral(MUFFLIN_SCREENSHOT_DIR));
    return QStringLiteral(MUFFLIN_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name));
}

constexpr char boundAgain[] = "The desktop portal came back: global shortcuts are bound again";

struct PortalShortcutsDesktopTest : ::testing::TestWithParam<WaylandDesktop::XWayland> {};

TEST_P(PortalShortcutsDesktopTest,
       AfterThePortalRestartsThePanelsShortcutReachesTheProgramAgainAndNothingIsAsked) {
    WaylandDesktop desktop(GetParam());
    PlasmaPortal portal(desktop);
    START_OR_SKIP(desktop, portal, PlasmaPortal::Portal::now);
    ASSERT_TRUE(desktop.waitForLog("The desktop bound 4 of 4 global shortcuts", kPatienceMs))
        << desktop.program.log.toStdString();
    ASSERT_TRUE(pressUntil(desktop, opened)) << desktop.program.log.toStdString();
    ASSERT_TRUE(pressUntil(desktop, closed)) << desktop.program.log.toStdString();

    ASSERT_TRUE(portal.stopPortal()) << portal.failure.toStdString();
    const qsizetype stopped = desktop.program.log.size();
    ASSERT_TRUE(desktop.waitForLog("The desktop portal went away", kPatienceMs, stopped))
        << desktop.program.log.mid(stopped).toStdString();
    QElapsedTimer restart;
    restart.start();
    ASSERT_TRUE(portal.startPortal()) << portal.failure.toStdString();
    RecordProperty("ms_until_portal_up", int(restart.elapsed()));
    ASSERT_TRUE(desktop.waitForLog(boundAgain, kPatienceMs, stopped))
        << desktop.program.log.mid(stopped).toStdString();
    RecordProperty("ms_until_bound_again", int(restart.elapsed()));
    ASSERT_TRUE(pressUntil(desktop, opened)) << desktop.program.log.mid(stopped).toStdString();
    RecordProperty("ms_until_shortcut_again", int(restart.elapsed()));
    // Once it has opened: what the user sees after the key.
    DesktopSession::waitUntil([] { return false; }, 1000);
    if (const QImage shot = desktop.screenshot(); !shot.isNull())
        shot.save(screenshotPath(GetParam() == WaylandDesktop::XWayland::with ? "e2e-portal-shortcut-xwayland"
                                                                              : "e2e-portal-shortcut"));

    EXPECT_EQ(desktop.countInLog(boundAgain), 1) << desktop.program.log.mid(stopped).toStdString();
    EXPECT_EQ(desktop.countInLog("The desktop bound 4 of 4 global shortcuts"), 2);
    EXPECT_EQ(portal.calls(QStringLiteral("CreateSession")), 2);
    EXPECT_EQ(portal.calls(QStringLiteral("BindShortcuts")), 0) << "the desktop asked about the shortcuts";
}

INSTANTIATE_TEST_SUITE_P(Compositors, PortalShortcutsDesktopTest,
                         ::testing::Values(WaylandDesktop::XWayland::without, WaylandDesktop::XWayland::with),
                         [](const auto& info) {
                             return info.param == WaylandDesktop::XWayland::with ? "WithXWayland"
                                                                                 : "WithoutXWayland";
                         });

TEST(PortalShortcutsLateDesktopTest, APortalThatStartsAfterTheProgramTakesItsShortcutsOnceItIsUp) {
    WaylandDesktop desktop(WaylandDesktop::XWayland::without);
    PlasmaPortal portal(desktop);
    START_OR_SKIP(desktop, portal, PlasmaPortal::Portal::later);
    ASSERT_TRUE(desktop.waitForLog(
        "Global shortcuts are taken from XWayland until the desktop portal answers again", kPatienceMs))
        << desktop.program.log.toStdString();
    // A slow login: the portal comes a few seconds later.
    DesktopSession::waitUntil([] { return false; }, 3000);
    QElapsedTimer late;
    late.start();
    ASSERT_TRUE(portal.startPortal()) << portal.failure.toStdString();
    ASSERT_TRUE(desktop.waitForLog(boundAgain, kPatienceMs)) << desktop.program.log.toStdString();
    RecordProperty("ms_until_bound_after_portal_start", int(late.elapsed()));
    ASSERT_TRUE(pressUntil(desktop, opened)) << desktop.program.log.toStdString();
    RecordProperty("ms_until_shortcut_after_portal_start", int(late.elapsed()));

    EXPECT_EQ(desktop.countInLog(boundAgain), 1) << desktop.program.log.toStdString();
    EXPECT_EQ(portal.calls(QStringLiteral("BindShortcuts")), 0) << "the desktop asked about the shortcuts";
}

} // namespace
} // namespace mufflin::test
