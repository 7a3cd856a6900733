#pragma once
// SwayDesktop: sway, the tiling Wayland compositor of the wlroots family, run headless as a
// desktop of the test's own, for end-to-end tests of the real program on it. It starts
//   - a private session bus (SessionBus) that the desktop's own user may join,
//   - sway on a headless output (no GPU, no input device of the machine's, the software
//     renderer) at 1920x1080 on a plain background (swaybg), with XWayland or without, and a
//     bar along the top: none, swaybar with its tray, or waybar with the configuration and style
//     Debian ships (its tray at the right end). The bar is the tray's watcher and host on the
//     bus. Everything is in a folder of its own (runtime folder, home, configuration); as root,
//     sway (which refuses root) and all it starts run as the unprivileged user 65534, XWayland
//     lets root in, and the program and the tests' helpers stay root,
//   - the typist (Typist): the tests' hand (the wlroots virtual keyboard with a fixed US keymap,
//     and virtual pointer) and, unless asked not to, its window, which takes the keyboard and
//     fills the workspace as a person's window does,
// and gives the program (Program, not yet started) that desktop: the compositor's socket,
// XWayland's display when there is one, the bus, XDG_CURRENT_DESKTOP=sway and
// XDG_SESSION_TYPE=wayland and SWAYSOCK as a session sets them, QT_QPA_PLATFORM=wayland as a
// user sets it, the simulated demo scene with the info log and no welcome window (unless the
// test wrote the program's settings file first).
//
// Look at it with windows() (sway's tree: app id or X11 class, frame, floating, focus),
// trayIcon() (where the program's icon sits on the bar, from a screenshot) and screenshot()
// (grim); drive it through typist (keys, pointer moves, clicks, wheel notches), swaymsg(),
// the program's tray item over the bus (activateItem) and stopping sway for a while
// (stopCompositor). Everything ends with the object; a test that is killed takes sway with it (the
// kernel's parent-death signal), and what sway started ends with its display.
//
//   SwayDesktop desktop(SwayDesktop::Bar::waybar, SwayDesktop::XWayland::with);
//   if (!desktop.start()) GTEST_SKIP() << desktop.skipReason.toStdString();
//   ASSERT_TRUE(desktop.startProgram()) << desktop.failure.toStdString();
//   const std::optional<QRect> icon = desktop.trayIcon();
//   desktop.typist.click(icon->center());
//   desktop.waitUntil([&] { return !desktop.windowsOf(desktop.program).isEmpty(); });
//
// Main thread; waits are bounded and run the event loop.

#include "support/Patience.hpp"
#include "support/Program.hpp"
#include "support/SessionBus.hpp"
#include "support/Typist.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QTemporaryDir>

#include <sys/types.h>

#include <functional>
#include <optional>

namespace mufflin::test {

class SwayDesktop {
public:
    enum class Bar { none, swaybar, waybar };
    enum class XWayland { without, with };
    explicit SwayDesktop(Bar bar, XWayland xwayland, Typist::Window typistWindow = Typist::Window::shown,
                         QSize screen = QSize(1920, 1080));
    ~SwayDesktop();
    SwayDesktop(const SwayDesktop&) = delete;
    SwayDesktop& operator=(const SwayDesktop&) = delete;

    // The bus, sway with its bar (whose tray is up) and the typist. False with skipReason (a
    // package is missing) or failure set.
    bool start();
    QString skipReason;
    QString failure;
    // How long start() took, in milliseconds.
    qint64 startupMs() const { return startupMs_; }

    // Starts the program and waits until the bar's tray has its item (without a bar: until it
    // says it has no tray).
    bool startProgram();
    bool waitForLog(const QString& text, int ms = 10000, qsizetype from = 0);
    int countInLog(const QString& text);

    // A window as sway's tree tells it. The frame is the window's content in screen
    // coordinates, without the border sway draws around it.
    struct Window {
        QString appId;    // Wayland's app id; empty on XWayland
        QString x11Class; // on XWayland
        QString title;
        qint64 pid = 0;
        QRect frame;
        bool floating = false;
        bool focused = false;
        bool visible = false;
        bool xwayland = false;
    };
    QList<Window> windows();
    QList<Window> windowsOf(const Program& program);
    // Runs a sway command ("floating enable", "[app_id=x] focus"); false when sway refused it.
    bool swaymsg(const QString& command);
    // Stops sway as a compositor that stalls (a monitor change, a resume) and lets it run again.
    bool stopCompositor();
    bool continueCompositor();

    // Asks the program's tray item to activate at a point of the screen, over the bus as the bar
    // does on a click, without waiting for the program's answer.
    void activateItem(QPoint point);
    // How long the program's tray item takes to answer a question over the bus, which its main
    // thread answers; -1 when no answer comes in the patience.
    qint64 itemAnswerMs();

    // Where the program's icon sits on the bar, found in screenshots: waits until it has been
    // drawn and stays put. Empty without a bar or when it does not show in `ms`. A pointer that
    // the typist left near the tray is moved to the bar's left end first, as it would hide it.
    std::optional<QRect> trayIcon(int ms = kPatienceMs);
    // The strip the bar keeps for itself along the top of the screen.
    QRect barArea();

    // The screen, or an area of it, as the compositor shows it; null when it would not say.
    QImage screenshot(const QRect& area = QRect());

    QString x11Display() const { return x11Display_; }
    QString waylandSocket() const { return socket_; }
    QSize screenSize() const { return screen_; }
    // Sway's and the bar's log so far, for a failure's message.
    QString compositorLog() const;

    static bool waitUntil(const std::function<bool()>& condition, int ms = kPatienceMs);

    SessionBus bus;
    Program program;
    Typist typist;
    Hand& hand() { return typist; }

private:
    bool startCompositor();
    bool waitForTray();
    // Runs a short command and gives its output; `ok` tells whether it ran and exited with 0
    // within `ms`.
    QString run(const QStringList& command, bool* ok = nullptr, int ms = kPatienceMs);
    QStringList asDesktopUser(const QStringList& command) const;
    QDBusMessage itemCall(const QString& interface, const QString& method) const;

    Bar bar_;
    XWayland xwayland_;
    Typist::Window typistWindow_;
    QSize screen_;
    QTemporaryDir folder_;
    QProcess compositor_;
    pid_t compositorPid_ = 0;
    std::optional<QDBusConnection> tools_; // this process on the bus
    QString socket_;
    QString ipcSocket_;
    QString x11Display_;
    QString item_; // the program's tray item: bus name and object path
    QElapsedTimer clock_;
    qint64 startupMs_ = 0;
};

} // namespace mufflin::test
