#pragma once
// GnomeDesktop: GNOME Shell run headless as a desktop of the test's own, for end-to-end tests of
// the real program on it. It starts
//   - a private session bus and a private system bus (SessionBus; the shell stops at start
//     without a system bus), neither of which starts a service of the machine's,
//   - GNOME Shell as its own Wayland compositor on a virtual monitor (no GPU, no seat of the
//     machine's) at 1920x1080, with XWayland or without, in a folder of its own (runtime
//     folder, home, configuration), its settings in a key file that enables the AppIndicator
//     extension: the top bar's tray, the watcher and host on the bus,
//   - a remote desktop session of its compositor as the tests' hand (RemoteDesktopHand),
//   - the typist's window (Typist), when asked for, which takes the keyboard and counts the
//     keys it gets,
// and gives the program (Program, not yet started) that desktop: the compositor's socket,
// XWayland's display and authority file when there is one, the bus, XDG_CURRENT_DESKTOP=GNOME
// and XDG_SESSION_TYPE=wayland as a session sets them, QT_QPA_PLATFORM=wayland as a user sets
// it, the simulated demo scene with the info log and no welcome window.
//
// Look at it with windows() (the shell's list: app id, X11 class, title, size, focus),
// trayIcon() (where the program's icon sits on the top bar, from screenshots) and screenshot()
// (the shell's own, which lets this process in by its bus name); drive it with hand(). The
// shell and everything it started end with the object; a test that is killed takes the shell
// with it (the kernel's parent-death signal), and its XWayland ends with its display.
//
//   GnomeDesktop desktop(GnomeDesktop::XWayland::without);
//   if (!desktop.start()) GTEST_SKIP() << desktop.skipReason.toStdString();
//   ASSERT_TRUE(desktop.startProgram()) << desktop.failure.toStdString();
//   const std::optional<QRect> icon = desktop.trayIcon();
//   desktop.hand().click(icon->center(), Qt::LeftButton, 2);
//
// Main thread; waits are bounded and run the event loop.

#include "support/Patience.hpp"
#include "support/Program.hpp"
#include "support/RemoteDesktopHand.hpp"
#include "support/SessionBus.hpp"
#include "support/Typist.hpp"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>

namespace mufflin::test {

class GnomeDesktop {
public:
    enum class XWayland { without, with };
    explicit GnomeDesktop(XWayland xwayland, Typist::Window typistWindow = Typist::Window::none,
                          QSize screen = QSize(1920, 1080));
    ~GnomeDesktop();
    GnomeDesktop(const GnomeDesktop&) = delete;
    GnomeDesktop& operator=(const GnomeDesktop&) = delete;

    // The buses, the shell with its tray up, the hand and the typist. False with skipReason (a
    // package is missing) or failure set.
    bool start();
    QString skipReason;
    QString failure;
    // How long start() took, in milliseconds.
    qint64 startupMs() const { return startupMs_; }

    // Starts the program and waits until the tray has its item.
    bool startProgram();
    bool waitForLog(const QString& text, int ms = 10000, qsizetype from = 0);
    int countInLog(const QString& text);

    // A window as the shell tells it.
    struct Window {
        QString appId;
        QString x11Class; // on XWayland
        QString title;
        QSize size;
        bool focused = false;
        bool hidden = false;
        bool xwayland = false;
    };
    QList<Window> windows();
    QString windowsFailure; // why the last windows() found none, when the shell would not say

    // Where the program's icon sits on the top bar: what the program's start added to the bar's
    // right end, from screenshots; waits until it has been drawn and stays put. Empty when it
    // does not show in `ms`. A pointer that the hand left near the tray is moved to the bar's
    // left end first, as it would hide it.
    std::optional<QRect> trayIcon(int ms = kPatienceMs);
    // The top bar's strip.
    QRect topBar() const;

    // The screen, or an area of it, as the shell shows it; null when it would not say.
    QImage screenshot(const QRect& area = QRect());

    Hand& hand() { return *hand_; }
    QString x11Display() const { return x11Display_; }
    QString xauthority() const { return xauthority_; }
    QString waylandSocket() const { return socket_; }
    QSize screenSize() const { return screen_; }
    // The shell's log so far, for a failure's message.
    QString compositorLog() const;

    static bool waitUntil(const std::function<bool()>& condition, int ms = kPatienceMs);

    SessionBus bus;
    SessionBus systemBus;
    Program program;
    Typist typist;

private:
    bool startShell();
    bool waitForShell();
    // The shell opens on its overview, over which the top bar is drawn faintly and no window
    // is at hand; a person leaves it before anything else.
    bool leaveOverview();
    // The top bar once two pictures of it in a row are the same.
    QImage settledBar();

    XWayland xwayland_;
    Typist::Window typistWindow_;
    QSize screen_;
    QTemporaryDir folder_;
    QProcess shell_;
    pid_t shellGroup_ = 0;
    QString socket_;
    QString x11Display_;
    QString xauthority_;
    // This process on the bus, as the desktop's screenshot tool and portal.
    std::optional<QDBusConnection> tools_;
    std::unique_ptr<RemoteDesktopHand> hand_;
    QImage barBeforeProgram_;
    QElapsedTimer clock_;
    qint64 startupMs_ = 0;
};

} // namespace mufflin::test
