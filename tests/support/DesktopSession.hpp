#pragma once
// DesktopSession: the real program on a desktop of the test's own, for end-to-end tests of
// what a person sees and does. It starts
//   - an X display (XvfbDisplay: Xvfb on a free number, no window manager, no compositing),
//   - a private session bus (SessionBus) with the tests' tray on it (TrayHost: the
//     StatusNotifierWatcher and host, which records the program's item and clicks,
//     middle-clicks and scrolls it as a tray would),
//   - the mufflin program (Program: its own settings file and runtime folder) on the
//     simulated demo scene, with the info log; as a later run ("hasSeenWelcome"), unless
//     the test has written program.settingsFile() itself before start(),
// and ends them in reverse order. Drive it with the tray (tray->activate(item(), x, y)), the
// keyboard and pointer (display.xdotool({"key", "Escape"})), look at it with
// display.screenshot() and the window helpers, and wait with waitUntil() / waitForLog():
// the one place where tests wait in real time, because the program runs on its own event
// loop; every wait is bounded.
//
//   DesktopSession session;
//   if (!session.start()) GTEST_SKIP() << session.skipReason;
//   session.tray->activate(session.item(), 900, 10);
//   ASSERT_TRUE(session.waitForLog("Showing panel"));
//   const auto panel = session.panelWindow();
//
// Later end-to-end tests (the panel's cards, the shortcuts, the settings and welcome
// windows) build on the same session. Main thread.

#include "support/Patience.hpp"
#include "support/Program.hpp"
#include "support/SessionBus.hpp"
#include "support/TrayHost.hpp"
#include "support/XvfbDisplay.hpp"

#include <QRect>

#include <functional>
#include <memory>
#include <optional>

namespace mufflin::test {

class DesktopSession {
public:
    explicit DesktopSession(QSize screen = QSize(1280, 800));
    ~DesktopSession();

    // Starts the program (after setting program.environment as the test wishes) and waits
    // until its tray icon has registered. False, with skipReason or failure set, when
    // something is missing or it did not come up.
    bool start(bool withTray = true);
    QString skipReason;
    QString failure;

    // The bus name of the program's tray item.
    QString item() const { return tray ? tray->lastItem() : QString(); }

    // Runs the event loop until the condition holds, at most `ms` of real time.
    static bool waitUntil(const std::function<bool()>& condition, int ms = kPatienceMs);
    // Waits until the program's log (standard error so far) holds `text` after `from`
    // characters; the log keeps growing in program.log.
    bool waitForLog(const QString& text, int ms = 10000, qsizetype from = 0);
    // How many times the log holds `text`.
    int countInLog(const QString& text);
    void readLog();

    // The program's one visible window, when exactly one shows (the panel), and its frame.
    std::optional<quint32> panelWindow() const;
    std::optional<QRect> panelFrame() const;

    XvfbDisplay display;
    SessionBus bus;
    std::unique_ptr<TrayHost> tray;
    Program program;
};

} // namespace mufflin::test
