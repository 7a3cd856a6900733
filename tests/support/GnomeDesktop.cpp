/*
 * Runs GNOME Shell headless on private buses, and drives and observes it mostly over D-Bus.
 * start() launches the shell, waits for its tray, opens the hand, leaves the opening overview and
 * then starts the typist if its window is wanted. startProgram() has to follow it, since it uses
 * the socket, the XWayland details and the bus connection that start() fills in. The program's
 * icon is found by comparing screenshots with barBeforeProgram_, taken just before the program is
 * launched.
 */
#include "support/GnomeDesktop.hpp"

#include "support/ChildLifetime.hpp"
#include "support/DesktopSession.hpp"
#include "support/Patience.hpp"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>
#include <unistd.h>

namespace mufflin::test {

namespace {

constexpr char socketName[] = "gnome-desktop";

// The settings a person's session would have, in the key file the shell reads instead of
// dconf: the AppIndicator extension on, as distributions that ship it turn it on. The hot
// corner is off: a pointer that passes the top-left corner would open the overview.
constexpr char settings[] = R"([org/gnome/shell]
enabled-extensions=['ubuntu-appindicators@ubuntu.com']

[org/gnome/desktop/interface]
enable-hot-corners=false
)";

// The shell lets a screenshot tool of the desktop's own take pictures: this process takes its
// bus name.
constexpr char screenshotTool[] = "org.gnome.Screenshot";
// And tells its windows to the desktop's portal alone.
constexpr char portal[] = "org.freedesktop.impl.portal.desktop.gnome";

// Sums the differences of the three colour channels and ignores alpha, so faint changes do not
// count. Grey 100 against grey 107 gives 21 and is the same; against grey 108 it gives 24 and
// differs.
bool differs(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) >=
           24;
}

using WindowProperties = QMap<QString, QVariant>;
using WindowList = QMap<quint64, WindowProperties>;

} // namespace

GnomeDesktop::GnomeDesktop(XWayland xwayland, Typist::Window typistWindow, QSize screen)
    : systemBus(SessionBus::systemConfigFile()), xwayland_(xwayland), typistWindow_(typistWindow),
      screen_(screen) {}

GnomeDesktop::~GnomeDesktop() {
    // The shell's clients go first: the program, the typist and the hand all depend on a running
    // compositor. The shell itself then gets ten seconds to end on request before it is killed.
    if (program.process.state() != QProcess::NotRunning) program.endWith(SIGTERM, 10000);
    typist.end();
    hand_.reset();
    if (shell_.state() != QProcess::NotRunning) {
        shell_.terminate();
        if (!shell_.waitForFinished(10000)) {
            shell_.kill();
            shell_.waitForFinished(5000);
        }
    }
    // Its XWayland is in its process group.
    if (shellGroup_ > 0 && ::kill(-shellGroup_, 0) == 0) ::kill(-shellGroup_, SIGKILL);
}

bool GnomeDesktop::waitUntil(const std::function<bool()>& condition, int ms) {
    return DesktopSession::waitUntil(condition, ms);
}

bool GnomeDesktop::start() {
    clock_.start();
    QStringList needed{QStringLiteral("gnome-shell")};
    if (xwayland_ == XWayland::with) needed << QStringLiteral("Xwayland");
    for (const QString& name : needed)
        if (QStandardPaths::findExecutable(name).isEmpty()) {
            skipReason = QStringLiteral("no %1 (Debian's gnome-shell, gnome-shell-extension-appindicator and "
                                        "xwayland make the desktop)")
                             .arg(name);
            return false;
        }
    if (!QFile::exists(QStringLiteral("/usr/share/gnome-shell/extensions/ubuntu-appindicators@ubuntu.com"))) {
        skipReason =
            QStringLiteral("no AppIndicator extension (Debian's gnome-shell-extension-appindicator)");
        return false;
    }
    if (!bus.isRunning() || !systemBus.isRunning()) {
        skipReason = QStringLiteral("no dbus-daemon");
        return false;
    }
    if (!folder_.isValid()) {
        failure = QStringLiteral("no folder for the desktop");
        return false;
    }
    // This connection takes its bus names before the shell starts, so they are already held when
    // settledBar() asks for the first screenshot below.
    tools_ = bus.connect(QStringLiteral("gnome-desktop"));
    tools_->registerService(QLatin1String(screenshotTool));
    tools_->registerService(QLatin1String(portal));
    if (!startShell() || !waitForShell()) return false;

    // The hand is a session of the compositor's, so it can open only once the shell is up.
    hand_ = std::make_unique<RemoteDesktopHand>(bus.connect(QStringLiteral("gnome-hand")), screen_);
    if (!hand_->isOpen()) {
        failure = hand_->failure;
        return false;
    }
    if (!leaveOverview()) return false;
    // The picture is not needed here; the call waits for the bar to stop changing after the
    // overview has gone.
    settledBar();
    if (typistWindow_ == Typist::Window::shown) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        // socket_ is an absolute path, which Wayland clients use as it stands, so the typist finds
        // the compositor without sharing the shell's XDG_RUNTIME_DIR.
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
        if (!typist.start(environment, typistWindow_, screen_)) {
            failure = typist.failure;
            return false;
        }
    }
    startupMs_ = clock_.elapsed();
    return true;
}

bool GnomeDesktop::startShell() {
    const QString runtime = folder_.filePath(QStringLiteral("runtime"));
    const QString home = folder_.filePath(QStringLiteral("home"));
    for (const QString& path : {runtime, home + QStringLiteral("/.config/glib-2.0/settings"),
                                home + QStringLiteral("/.local/share"), home + QStringLiteral("/.cache")})
        QDir().mkpath(path);
    // A runtime folder has to belong to its user alone, so group and others get no access.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        // The inner block closes the file, and so writes it out, before the shell is launched and
        // reads it.
        QFile keyfile(home + QStringLiteral("/.config/glib-2.0/settings/keyfile"));
        keyfile.open(QIODevice::WriteOnly);
        keyfile.write(settings);
    }
    socket_ = runtime + QLatin1Char('/') + QLatin1String(socketName);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited values would tie the shell to the desktop the tests are run from. The two bus
    // addresses are set again below, to the private buses.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XAUTHORITY",
                             "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // The key file backend looks under XDG_CONFIG_HOME for glib-2.0/settings/keyfile, which is the
    // path written above; the two have to stay in step.
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
    shell_.setProcessEnvironment(environment);
    shell_.setWorkingDirectory(home);
    const QString log = folder_.filePath(QStringLiteral("shell.log"));
    // Both streams go to one file rather than to pipes, so nothing has to be drained while the
    // shell runs and compositorLog() can read it at any time.
    shell_.setStandardOutputFile(log);
    shell_.setStandardErrorFile(log, QIODevice::Append);
    // It ends with the test even when the test is killed, and its XWayland with it (in its
    // process group, which the destructor ends as a whole).
    const pid_t test = ::getpid();
    // This runs in the child between fork and exec, where only simple system calls are fit to use.
    // setpgid(0, 0) makes the shell the leader of a new group, whose id is therefore the shell's
    // own process id. The parent-death signal follows the thread that started the child, so that
    // thread has to outlive the shell.
    shell_.setChildProcessModifier([test] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl() took effect, no signal would come any more. The child
        // then has another parent than the id captured before the fork, and gives up.
        if (::getppid() != test) ::_exit(127);
    });
    // The socket name is fixed here so that it matches socket_, which is known before the shell
    // runs. The monitor's size is passed as text such as 1920x1080.
    QStringList arguments{QStringLiteral("--headless"),
                          QStringLiteral("--wayland"),
                          QStringLiteral("--virtual-monitor"),
                          QStringLiteral("%1x%2").arg(screen_.width()).arg(screen_.height()),
                          QStringLiteral("--wayland-display=") + QLatin1String(socketName),
                          QStringLiteral("--sm-disable")};
    if (xwayland_ == XWayland::without) arguments << QStringLiteral("--no-x11");
    shell_.start(QStringLiteral("gnome-shell"), arguments);
    if (!shell_.waitForStarted(kPatienceMs)) {
        failure = QStringLiteral("gnome-shell did not start: ") + shell_.errorString();
        return false;
    }
    // The group's id equals the shell's process id because of setpgid() in the child. It is kept
    // because the destructor needs it after the shell has ended, when processId() no longer gives
    // it.
    shellGroup_ = pid_t(shell_.processId());
    return true;
}

// Polls for signs of readiness, cheapest first: the socket, the screenshot service, a tray host,
// and with XWayland its display and authority file. Each poll starts again from the top, so all of
// them hold in the same round.
bool GnomeDesktop::waitForShell() {
    QDBusConnection& connection = *tools_;
    const QRegularExpression display(QStringLiteral("Using public X11 display (:\\d+)"));
    const bool up = waitUntil(
        [&] {
            // A shell that has died ends the wait at once instead of using up the whole minute;
            // the check after the wait turns this into a failure.
            if (shell_.state() == QProcess::NotRunning) return true;
            if (!QFile::exists(socket_)) return false;
            if (!connection.interface()->isServiceRegistered(QStringLiteral("org.gnome.Shell.Screenshot")))
                return false;
            QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                   QStringLiteral("/StatusNotifierWatcher"),
                                   QStringLiteral("org.kde.StatusNotifierWatcher"), connection);
            // The watcher can be on the bus before a host has registered with it, and an icon
            // shows only once there is a host.
            if (!watcher.isValid() || !watcher.property("IsStatusNotifierHostRegistered").toBool())
                return false;
            if (xwayland_ == XWayland::without) return true;
            // The capture keeps the colon, so "Using public X11 display :1" gives ":1", ready for
            // use as DISPLAY.
            const QRegularExpressionMatch match = display.match(compositorLog());
            // The file's name starts with a dot, so QDir lists it only with the Hidden filter.
            const QStringList authorities =
                QDir(folder_.filePath(QStringLiteral("runtime")))
                    .entryList({QStringLiteral(".mutter-Xwaylandauth.*")}, QDir::Files | QDir::Hidden);
            if (!match.hasMatch() || authorities.isEmpty()) return false;
            x11Display_ = match.captured(1);
            xauthority_ = folder_.filePath(QStringLiteral("runtime/") + authorities.first());
            return true;
        },
        60000);
    if (!up || shell_.state() == QProcess::NotRunning) {
        failure = QStringLiteral("GNOME Shell did not come up with its tray; its log:\n") + compositorLog();
        return false;
    }
    return true;
}

bool GnomeDesktop::leaveOverview() {
    const auto call = [&](const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.freedesktop.DBus.Properties"), method);
        message.setArguments(arguments);
        return tools_->call(message, QDBus::Block, kPatienceMs);
    };
    const auto active = [&] {
        const QDBusMessage reply = call(
            QStringLiteral("Get"), {QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive")});
        // A failed call yields no variant and so reads as false, the same as an overview that is
        // not showing.
        return reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    };
    // The overview opens once the shell has started; left any earlier, it would still open.
    // Leaving it again while it goes does nothing.
    bool seen = false;
    // Waits for two things in turn: the overview has to be seen active, and then inactive. With
    // the answers false, true, true, false, the first only keeps the wait going, the next two each
    // send a Set, and the last ends it. Without `seen`, the first false would pass as success
    // before the overview had opened.
    const bool left = waitUntil([&] {
        if (!active()) return seen;
        seen = true;
        call(QStringLiteral("Set"), {QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive"),
                                     QVariant::fromValue(QDBusVariant(false))});
        return false;
    });
    if (!left) {
        // `seen` tells which half timed out: the overview never appeared, or it appeared and did
        // not go away.
        failure = QStringLiteral("GNOME Shell did not %1 its opening overview; its log:\n")
                      .arg(seen ? QStringLiteral("leave") : QStringLiteral("show")) +
                  compositorLog();
        return false;
    }
    return true;
}

QString GnomeDesktop::compositorLog() const {
    QFile log(folder_.filePath(QStringLiteral("shell.log")));
    log.open(QIODevice::ReadOnly);
    return QString::fromUtf8(log.readAll());
}

// Takes at least two pictures, as the first has nothing to match. On a timeout it returns the
// latest one, which may still be changing or be null, so callers that compare with it check its
// size.
QImage GnomeDesktop::settledBar() {
    QImage last;
    QImage now;
    waitUntil(
        [&] {
            last = now;
            now = screenshot(topBar());
            // Two failed screenshots are equal too, both being null; the null check keeps them
            // from counting as a settled bar.
            return !now.isNull() && now == last;
        },
        10000);
    return now;
}

bool GnomeDesktop::startProgram() {
    // What the program's icon adds to the bar shows against the bar without it.
    barBeforeProgram_ = settledBar();
    program.environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
    program.environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    // The display and authority are empty strings when the shell runs without XWayland. This has
    // to come before start(), which hands the environment to the process.
    program.joinWaylandSession(socket_, x11Display_, xauthority_, bus.address());
    program.start();
    QDBusConnection& connection = *tools_;
    // The program is the only item on this bus.
    const bool registered = waitUntil(
        [&] {
            // As in waitForShell(), a process that has ended stops the wait early and is told
            // apart from success below.
            if (program.process.state() == QProcess::NotRunning) return true;
            QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                   QStringLiteral("/StatusNotifierWatcher"),
                                   QStringLiteral("org.kde.StatusNotifierWatcher"), connection);
            return !watcher.property("RegisteredStatusNotifierItems").toStringList().isEmpty();
        },
        kPatienceMs);
    if (!registered || program.process.state() == QProcess::NotRunning) {
        // Called only to move the remaining standard error into program.log, so that the message
        // holds the program's last lines.
        countInLog(QString());
        failure = QStringLiteral("the program's tray item did not register; its log:\n") + program.log +
                  QStringLiteral("\nthe shell's log:\n") + compositorLog();
        return false;
    }
    return true;
}

bool GnomeDesktop::waitForLog(const QString& text, int ms, qsizetype from) {
    return waitUntil(
        [&] {
            program.log += QString::fromUtf8(program.process.readAllStandardError());
            return program.log.indexOf(text, from) >= 0;
        },
        ms);
}

int GnomeDesktop::countInLog(const QString& text) {
    program.log += QString::fromUtf8(program.process.readAllStandardError());
    // An empty text means "just read the log" and counts as 0; as a search pattern it would match
    // at every position.
    return text.isEmpty() ? 0 : int(program.log.count(text));
}

QList<GnomeDesktop::Window> GnomeDesktop::windows() {
    const QDBusMessage reply = tools_->call(QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell.Introspect"), QStringLiteral("/org/gnome/Shell/Introspect"),
        QStringLiteral("org.gnome.Shell.Introspect"), QStringLiteral("GetWindows")));
    QList<Window> found;
    // An error reply gives an empty list, just as a desktop with no windows does; the error's text
    // in windowsFailure tells them apart.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        windowsFailure = reply.errorMessage();
        return found;
    }
    const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
    // The reply is a map from window id to a map of named properties, and the type has to match
    // that nesting for the extraction to work. Being a QMap, it yields the windows in order of id.
    WindowList list;
    argument >> list;
    for (const WindowProperties& properties : std::as_const(list)) {
        Window window;
        // A property the shell leaves out reads as an empty string, 0 or false, so none of them
        // has to be present.
        window.appId = properties.value(QStringLiteral("app-id")).toString();
        window.x11Class = properties.value(QStringLiteral("wm-class")).toString();
        window.title = properties.value(QStringLiteral("title")).toString();
        window.size = QSize(properties.value(QStringLiteral("width")).toInt(),
                            properties.value(QStringLiteral("height")).toInt());
        window.focused = properties.value(QStringLiteral("has-focus")).toBool();
        window.hidden = properties.value(QStringLiteral("is-hidden")).toBool();
        window.xwayland = properties.value(QStringLiteral("client-type")).toUInt() == 1;
        found << window;
    }
    return found;
}

QRect GnomeDesktop::topBar() const {
    // The baseline and the later pictures are all taken of this same strip, which lets trayIcon()
    // compare them pixel by pixel. As it starts at 0,0, positions in the picture are also
    // positions on the screen.
    return QRect(0, 0, screen_.width(), 32);
}

std::optional<QRect> GnomeDesktop::trayIcon(int ms) {
    const QRect bar = topBar();
    // Without a full-size baseline there is nothing to compare with: startProgram() has not run,
    // or its screenshot failed.
    if (barBeforeProgram_.size() != bar.size()) return std::nullopt;
    // The icons sit in the bar's right third, well away from the clock in its middle.
    const QRect area = bar.adjusted(bar.width() * 2 / 3, 0, 0, 0);
    // The zone is 40 pixels wider to the left and below than the icon area: on a 1920 screen x
    // from 1240 and y down to 71. A pointer inside it is parked at (1, 15).
    if (const auto pointer = hand_->pointer(); pointer && area.adjusted(-40, 0, 0, 40).contains(*pointer))
        hand_->move(QPoint(bar.left() + 1, bar.center().y()));
    const auto find = [&](const QImage& now) -> std::optional<QRect> {
        // A failed screenshot is null and has another size, so it ends here before any pixel is
        // read.
        if (now.size() != bar.size()) return std::nullopt;
        QRect icon;
        // Grows one rectangle around every changed pixel. Changes at (1700, 8) and (1715, 23)
        // alone give a 16 by 16 rectangle at (1700, 8).
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (differs(now.pixel(x, y), barBeforeProgram_.pixel(x, y))) icon |= QRect(x, y, 1, 1);
        if (icon.isEmpty()) return std::nullopt;
        return icon;
    };
    std::optional<QRect> last;
    std::optional<QRect> steady;
    waitUntil(
        [&] {
            const std::optional<QRect> now = find(screenshot(bar));
            // Two rounds in a row have to find the same rectangle. An icon found at x 1710, then
            // 1700, then 1700 again is accepted in the third round; a round that finds nothing
            // starts the count afresh.
            if (now && now == last) steady = now;
            last = now;
            return steady.has_value();
        },
        ms);
    return steady;
}

QImage GnomeDesktop::screenshot(const QRect& area) {
    const QString file = folder_.filePath(QStringLiteral("screenshot.png"));
    // An old picture is removed first, so that it cannot be taken for the new one.
    QFile::remove(file);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
        QStringLiteral("org.gnome.Shell.Screenshot"),
        area.isNull() ? QStringLiteral("Screenshot") : QStringLiteral("ScreenshotArea"));
    // The two methods take different arguments: the whole screen has a flag for the pointer, here
    // off, before the one for the flash, while an area has its position and size there instead.
    if (area.isNull())
        call << false << false << file;
    else
        call << area.x() << area.y() << area.width() << area.height() << false << file;
    // Blocks this thread without running its event loop until the shell answers or the time is up.
    // The reply's first value says whether the picture was taken.
    const QDBusMessage reply = tools_->call(call, QDBus::Block, kPatienceMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().value(0).toBool() == false) return {};
    // The constructor loads the whole file, so it can be removed straight afterwards.
    QImage image(file);
    QFile::remove(file);
    return image;
}

} // namespace mufflin::test
