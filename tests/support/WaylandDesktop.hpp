#pragma once
// WaylandDesktop: a Wayland desktop of the test's own, for end-to-end tests of the real
// program under a Wayland session. It starts
//   - a private session bus (SessionBus) with the tests' tray on it (TrayHost),
//   - KWin's compositor on a virtual screen (kwin_wayland --virtual: no GPU, no seat of the
//     machine's), with XWayland when asked for, in a runtime folder and home of its own,
//     its permission checks off so the tests may type and take screenshots; it ends with
//     the test process, even one that is killed,
//   - the typist (Typist): a window of the tests' own that holds the keyboard, types into
//     itself through the compositor and counts the keys it gets,
// and gives the program (Program, not yet started) that desktop: the compositor's socket,
// XWayland's display when there is one, the bus, QT_QPA_PLATFORM=wayland as a user sets it,
// the simulated demo scene with the info log and no welcome window. Everything ends with the
// object, the compositor (and its XWayland) last. Waits are bounded and run the event loop,
// as the tray answers from this process.
//
//   WaylandDesktop desktop(WaylandDesktop::XWayland::without);
//   if (!desktop.start()) GTEST_SKIP() << desktop.skipReason.toStdString();
//   ASSERT_TRUE(desktop.startProgram());
//   desktop.tray->wheelUp(desktop.item());
//   const auto typing = desktop.type(40, 10);
//
// Main thread.

#include "support/Patience.hpp"
#include "support/Program.hpp"
#include "support/SessionBus.hpp"
#include "support/TrayHost.hpp"
#include "support/Typist.hpp"

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QTemporaryDir>

#include <sys/types.h>

#include <memory>

namespace mufflin::test {

class WaylandDesktop {
public:
    enum class XWayland { without, with };
    explicit WaylandDesktop(XWayland xwayland, QSize screen = QSize(1280, 800));
    ~WaylandDesktop();
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    // The bus, the tray, the compositor and the typist, with the keyboard. False with
    // skipReason (the compositor is not installed) or failure set.
    bool start();
    QString skipReason;
    QString failure;

    // Starts the program and waits until its tray item has registered.
    bool startProgram();
    QString item() const { return tray ? tray->lastItem() : QString(); }
    bool waitForLog(const QString& text, int ms = 10000, qsizetype from = 0);
    int countInLog(const QString& text);

    // XWayland's display (":2"), empty without it.
    QString x11Display() const { return x11Display_; }
    // The environment a service of this desktop runs in (a portal and its backend): the
    // compositor's runtime folder, home and bus, its Wayland socket, Qt on Wayland, and
    // Plasma's name for the desktop.
    QProcessEnvironment serviceEnvironment() const;
    QSize screenSize() const { return screen_; }

    // Types `keys` letters into the typist's window, one every `gapMs`, and tells what came
    // back: the keys its window got, and how often it has lost the keyboard since it first
    // had it.
    using Typing = Typist::Typing;
    Typing type(int keys, int gapMs) { return typist.type(keys, gapMs); }

    // How often the typist's window has lost the keyboard since it first had it.
    int focusLost() { return typist.focusLost(); }
    // Presses Return or Esc for the window that has the keyboard; clicks at a point of the
    // screen.
    void pressReturn() { typist.key(QStringLiteral("Return")); }
    void pressEscape() { typist.key(QStringLiteral("Escape")); }
    void click(QPoint point) { typist.click(point); }

    // The whole screen as the compositor shows it; null when it would not say.
    QImage screenshot();

    SessionBus bus;
    std::unique_ptr<TrayHost> tray;
    Program program;
    Typist typist;

private:
    bool startCompositor();
    // The compositor's own: its runtime folder, home and bus, and no display of the test's.
    QProcessEnvironment sessionEnvironment() const;

    XWayland xwayland_;
    QSize screen_;
    QTemporaryDir folder_;
    QProcess compositor_;
    pid_t compositorGroup_ = 0;
    QString socket_;
    QString x11Display_;
};

} // namespace mufflin::test
