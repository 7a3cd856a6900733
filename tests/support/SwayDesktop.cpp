/*
 * Runs a headless sway with an optional bar and XWayland in a folder of its own, and tests the
 * program's windows and tray icon there. start() checks what the machine has, then brings up the
 * compositor, the tray and the typist, in that order, since each needs the one before.
 * startProgram() follows it and finds the tray item that the item calls address. Later questions
 * go to sway through swaymsg, to the tray over D-Bus and to the screen through grim. Waits poll a
 * condition and give up early when the process they depend on has ended.
 */
#include "support/SwayDesktop.hpp"

#include "support/ChildLifetime.hpp"
#include "support/DesktopSession.hpp"
#include "support/Patience.hpp"

#include <QDBusInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <csignal>
#include <cstdlib>
#include <functional>

#include <sys/prctl.h>
#include <unistd.h>

namespace mufflin::test {

namespace {

// The unprivileged user a desktop that refuses root runs as.
constexpr uid_t desktopUser = 65534;

// Marks everything the desktop starts, so whatever outlives sway is found and ended by its pid.
constexpr char markerName[] = "MUFFLIN_TEST_DESKTOP";

// Debian's own bar, less its status line (a clock that would redraw beside the tray every second).
constexpr char swaybarBlock[] = R"(bar {
    position top
    tray_output *
    colors {
        statusline #ffffff
        background #323232
        inactive_workspace #32323200 #32323200 #5c5c5c
    }
}
)";

// Waybar reads Debian's configuration and style (/etc/xdg/waybar) as they are: the desktop's
// home has none of its own.
constexpr char waybarBlock[] = R"(bar {
    swaybar_command waybar
}
)";

bool runsAsRoot() {
    return ::geteuid() == 0;
}

// Adds up the differences of the three channels and leaves alpha out. Greys of 50 and 57 differ by
// 21 and count as the same; 50 and 58 differ by 24 and do not.
bool sameColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 24;
}

// Reads the environment only of the desktop user's processes: reading another process's
// environment waits on its memory map, which a busy compiler beside the test holds for long.
void endMarkedProcesses(const QString& marker) {
    // The whole NAME=value entry is compared, and the value is this desktop's folder, so desktops
    // of other tests running at the same time are left alone.
    const QByteArray wanted = QByteArray(markerName) + '=' + marker.toUtf8();
    const uint user = runsAsRoot() ? desktopUser : ::geteuid();
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString path = processes.next();
        bool isPid = false;
        const pid_t pid = pid_t(processes.fileName().toInt(&isPid));
        if (!isPid || pid == ::getpid() || QFileInfo(path).ownerId() != user) continue;
        QFile environ(path + QStringLiteral("/environ"));
        // A process may end between the listing and this line; one that cannot be read is passed
        // over.
        if (!environ.open(QIODevice::ReadOnly)) continue;
        if (environ.readAll().split('\0').contains(wanted)) ::kill(pid, SIGKILL);
    }
}

} // namespace

SwayDesktop::SwayDesktop(Bar bar, XWayland xwayland, Typist::Window typistWindow, QSize screen)
    : bus(SessionBus::anyUserConfigFile()), bar_(bar), xwayland_(xwayland), typistWindow_(typistWindow),
      screen_(screen) {}

SwayDesktop::~SwayDesktop() {
    // The program goes first, while its display still exists, so that it can end in its own way
    // rather than by losing its connection.
    if (program.process.state() != QProcess::NotRunning) program.endWith(SIGTERM, 10000);
    typist.end();
    if (compositor_.state() != QProcess::NotRunning) {
        // A test that ended while sway was stopped leaves it stopped.
        continueCompositor();
        // A stopped process does not act on SIGTERM until it is continued; without the line above,
        // the wait would run its full ten seconds and end in a kill.
        compositor_.terminate();
        if (!compositor_.waitForFinished(10000)) {
            compositor_.kill();
            compositor_.waitForFinished(5000);
        }
    }
    // Its bar, background and XWayland end with its display; whatever has not by now is ended.
    if (folder_.isValid()) {
        // The condition is never true, so this is a plain pause: 200 ms once sway has run, none if
        // it was not started.
        waitUntil([] { return false; }, compositorPid_ ? 200 : 0);
        endMarkedProcesses(folder_.path());
    }
}

bool SwayDesktop::waitUntil(const std::function<bool()>& condition, int ms) {
    return DesktopSession::waitUntil(condition, ms);
}

// For root, {"sway"} becomes "setpriv --reuid=65534 --regid=65534 --clear-groups -- sway"; the
// "--" keeps the command's own options from being read as setpriv's. For another user the command
// comes back as it is.
QStringList SwayDesktop::asDesktopUser(const QStringList& command) const {
    if (!runsAsRoot()) return command;
    const QString id = QString::number(desktopUser);
    return QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=") + id,
                       QStringLiteral("--regid=") + id, QStringLiteral("--clear-groups"),
                       QStringLiteral("--")} +
           command;
}

// On false, skipReason tells what the machine lacks and failure tells what went wrong on a machine
// that has it all. The checks come before anything is started.
bool SwayDesktop::start() {
    clock_.start();
    // The list follows the chosen parts, so a missing waybar does not skip a test that uses
    // swaybar. xhost is needed just for root, whom XWayland would otherwise turn away.
    const QStringList needed = [this] {
        QStringList programs{QStringLiteral("sway"), QStringLiteral("swaybg"), QStringLiteral("swaymsg"),
                             QStringLiteral("grim"), QStringLiteral("setpriv")};
        if (bar_ == Bar::swaybar) programs << QStringLiteral("swaybar");
        if (bar_ == Bar::waybar) programs << QStringLiteral("waybar");
        if (xwayland_ == XWayland::with) programs << QStringLiteral("Xwayland");
        if (xwayland_ == XWayland::with && runsAsRoot()) programs << QStringLiteral("xhost");
        return programs;
    }();
    for (const QString& name : needed)
        if (QStandardPaths::findExecutable(name).isEmpty()) {
            skipReason = QStringLiteral("no %1 (Debian's sway, swaybg, waybar, grim, xwayland and "
                                        "x11-xserver-utils make the desktop)")
                             .arg(name);
            return false;
        }
    if (!bus.isRunning()) {
        skipReason = QStringLiteral("no dbus-daemon");
        return false;
    }
    if (!folder_.isValid()) {
        failure = QStringLiteral("no folder for the desktop");
        return false;
    }
    // Opened before waitForTray(), which dereferences it, as do startProgram() and the item calls
    // later.
    tools_ = bus.connect(QStringLiteral("sway-desktop"));
    if (!startCompositor() || !waitForTray()) return false;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test's own environment may name an X11 display; without it the typist is pointed at
    // sway's socket alone.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
    if (!typist.start(environment, typistWindow_, screen_)) {
        failure = typist.failure;
        return false;
    }
    // Counts from the program checks to the typist's start, so it is the cost of the whole desktop
    // and not of sway alone.
    startupMs_ = clock_.elapsed();
    return true;
}

bool SwayDesktop::startCompositor() {
    const QString runtime = folder_.filePath(QStringLiteral("runtime"));
    const QString home = folder_.filePath(QStringLiteral("home"));
    for (const QString& path : {runtime, home + QStringLiteral("/.config"),
                                home + QStringLiteral("/.local/share"), home + QStringLiteral("/.cache")})
        QDir().mkpath(path);
    // XDG_RUNTIME_DIR has to belong to its user and be closed to all others; programs may complain
    // about or refuse one that is not.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Sway tells its sockets and XWayland's display to a script of ours once it runs.
    const QString announced = folder_.filePath(QStringLiteral("announced"));
    const QString announce = folder_.filePath(QStringLiteral("announce"));
    {
        // The block closes the file before sway starts: Linux refuses to execute a file that is
        // still open for writing.
        QFile script(announce);
        script.open(QIODevice::WriteOnly);
        // The three lines are written under another name and then renamed, so the wait below finds
        // either no file or a complete one. The single arg() fills every %1.
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$WAYLAND_DISPLAY\" \"$SWAYSOCK\" \"$DISPLAY\" "
                           "> '%1.part' && mv '%1.part' '%1'\n")
                .arg(announced)
                .toUtf8());
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeOther |
                              QFileDevice::ReadOther);
    }
    const QString config = folder_.filePath(QStringLiteral("sway.config"));
    {
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        // HEADLESS-1 is the name wlroots gives the first output of its headless backend. The exec
        // line runs the announcing script once sway is up and its variables are set.
        QByteArray text =
            QStringLiteral("output HEADLESS-1 resolution %1x%2 bg #3a5a78 solid_color\n"
                           "xwayland %3\n"
                           "exec %4\n")
                .arg(screen_.width())
                .arg(screen_.height())
                .arg(xwayland_ == XWayland::with ? QStringLiteral("enable") : QStringLiteral("disable"))
                .arg(announce)
                .toUtf8();
        // Sway runs a bar just where its configuration has a bar block, so with Bar::none the
        // desktop has no bar and no tray.
        if (bar_ == Bar::swaybar) text += swaybarBlock;
        if (bar_ == Bar::waybar) text += waybarBlock;
        file.write(text);
    }
    // Comes after the folders, the script and the configuration are written, as whatever root made
    // later would still be root's. Sway, running as the desktop's user, must be able to write in
    // its home and runtime folder.
    if (runsAsRoot() && ::chown(folder_.path().toLocal8Bit().constData(), desktopUser, desktopUser) == 0) {
        QDirIterator entries(folder_.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            if (::chown(entries.next().toLocal8Bit().constData(), desktopUser, desktopUser) != 0) break;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These would tie sway to the desktop the tests run on: it could open as a window there or
    // talk to that session's bus. The bus address is set again below, to the private one.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK", "I3SOCK", "QT_QPA_PLATFORM",
          "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    // Headless needs no monitor, and pixman draws in software, so no graphics card is needed
    // either.
    environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
    environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
    environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
    environment.insert(QLatin1String(markerName), folder_.path());
    compositor_.setProcessEnvironment(environment);
    compositor_.setWorkingDirectory(home);
    const QString log = folder_.filePath(QStringLiteral("sway.log"));
    compositor_.setStandardOutputFile(log);
    compositor_.setStandardErrorFile(log, QIODevice::Append);
    // Sway ends with the test even when the test is killed; the parent-death signal is asked for
    // again once it runs as the desktop's user, as the change of user clears it.
    endWithTest(compositor_);
    // For root this is one setpriv inside another: the outer changes the user, the inner then asks
    // for the death signal and starts sway.
    const QStringList command =
        asDesktopUser({QStringLiteral("setpriv"), QStringLiteral("--pdeathsig"), QStringLiteral("KILL"),
                       QStringLiteral("--"), QStringLiteral("sway"), QStringLiteral("-c"), config});
    compositor_.start(command.first(), command.mid(1));
    if (!compositor_.waitForStarted(kPatienceMs)) {
        failure = QStringLiteral("sway did not start: ") + compositor_.errorString();
        return false;
    }
    // setpriv replaces itself with the command it runs, so this is the pid of sway itself, the one
    // that stopCompositor() and continueCompositor() signal.
    compositorPid_ = pid_t(compositor_.processId());

    QStringList said;
    const bool up = waitUntil(
        [&] {
            // Ends the wait at once when sway has died; the test after the wait turns that into a
            // failure.
            if (compositor_.state() == QProcess::NotRunning) return true;
            QFile file(announced);
            if (!file.open(QIODevice::ReadOnly)) return false;
            // The lines are the Wayland display, the IPC socket and the X11 display, for example
            // "wayland-1", a socket path and ":0". value() gives an empty string for a line that
            // is not there.
            said = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            return true;
        },
        kPatienceMs);
    if (!up || compositor_.state() == QProcess::NotRunning || said.value(0).isEmpty()) {
        failure = QStringLiteral("sway did not come up; its log:\n") + compositorLog();
        return false;
    }
    // A bare name is looked up in XDG_RUNTIME_DIR, which for the test's own processes is another
    // folder. So "wayland-1" becomes a full path under runtime, which Wayland clients take as it
    // is.
    socket_ = said.value(0).startsWith(QLatin1Char('/')) ? said.value(0)
                                                         : runtime + QLatin1Char('/') + said.value(0);
    ipcSocket_ = said.value(1);
    x11Display_ = said.value(2).trimmed();
    if (xwayland_ == XWayland::with) {
        if (x11Display_.isEmpty()) {
            failure = QStringLiteral("sway gave no X11 display; its log:\n") + compositorLog();
            return false;
        }
        // XWayland lets in its own user alone; the program runs as root. This also starts it,
        // which sway leaves until the first X11 client comes.
        if (runsAsRoot()) {
            // XWayland may take long to start on a busy machine.
            bool granted = false;
            // xhost is run again until it succeeds, a minute has passed or sway has ended. A run
            // begun just before the deadline may still take its own kPatienceMs.
            QDeadlineTimer deadline(60000);
            while (!granted && !deadline.hasExpired() && compositor_.state() != QProcess::NotRunning)
                run(asDesktopUser({QStringLiteral("env"), QStringLiteral("DISPLAY=") + x11Display_,
                                   QStringLiteral("xhost"), QStringLiteral("+si:localuser:root")}),
                    &granted, kPatienceMs);
            if (!granted) {
                failure = QStringLiteral("XWayland would not let root in; sway's log:\n") + compositorLog();
                return false;
            }
        }
    }
    return true;
}

bool SwayDesktop::waitForTray() {
    if (bar_ == Bar::none) return true;
    QDBusConnection& connection = *tools_;
    const bool hosted = waitUntil(
        [&] {
            if (compositor_.state() == QProcess::NotRunning) return true;
            // Made anew at each poll: an interface object created before the watcher is on the bus
            // stays invalid.
            QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                   QStringLiteral("/StatusNotifierWatcher"),
                                   QStringLiteral("org.kde.StatusNotifierWatcher"), connection);
            // A watcher alone merely keeps the list of items; a registered host means that a bar
            // is there to show them.
            return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
        },
        kPatienceMs);
    if (!hosted || compositor_.state() == QProcess::NotRunning) {
        failure = QStringLiteral("the bar's tray did not come up; sway's log:\n") + compositorLog();
        return false;
    }
    return true;
}

// Returns what the command printed, even when it failed or was killed at the timeout. Success is
// told through ok, which may be null: it needs a normal exit with code 0 within the time.
QString SwayDesktop::run(const QStringList& command, bool* ok, int ms) {
    QProcess process;
    endWithTest(process);
    process.start(command.first(), command.mid(1));
    const bool finished = process.waitForFinished(ms);
    if (ok) *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Call after start() has succeeded, as it uses the sockets, the display and the bus connection
// found there. It returns once the program's tray item is registered or, without a bar, once the
// program has logged that there is no tray.
bool SwayDesktop::startProgram() {
    program.environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("sway"));
    program.environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    program.joinWaylandSession(socket_, x11Display_, QString(), bus.address());
    // As sway gives every program it starts: where its IPC answers.
    program.environment.insert(QStringLiteral("SWAYSOCK"), ipcSocket_);
    program.start();
    if (bar_ == Bar::none) {
        if (!waitForLog(QStringLiteral("No tray to show the icon in"), kPatienceMs)) {
            failure = QStringLiteral("the program did not say it has no tray; its log:\n") + program.log;
            return false;
        }
        return true;
    }
    QDBusConnection& connection = *tools_;
    // The program is the only item on this bus.
    const bool registered = waitUntil(
        [&] {
            if (program.process.state() == QProcess::NotRunning) return true;
            QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                   QStringLiteral("/StatusNotifierWatcher"),
                                   QStringLiteral("org.kde.StatusNotifierWatcher"), connection);
            // Before the program registers, the list is empty and value(0) gives an empty string,
            // which keeps the poll going.
            item_ = watcher.property("RegisteredStatusNotifierItems").toStringList().value(0);
            return !item_.isEmpty();
        },
        kPatienceMs);
    if (!registered || program.process.state() == QProcess::NotRunning) {
        // Called for its side effect: it moves the program's remaining output into program.log,
        // which the message below quotes.
        countInLog(QString());
        failure = QStringLiteral("the program's tray item did not register; its log:\n") + program.log +
                  QStringLiteral("\nsway's log:\n") + compositorLog();
        return false;
    }
    return true;
}

// Looks at the log from position `from` on; passing the log's earlier length makes it wait for a
// new occurrence. Output is added to the log before each search, so a text that arrives in two
// pieces is still found.
bool SwayDesktop::waitForLog(const QString& text, int ms, qsizetype from) {
    return waitUntil(
        [&] {
            program.log += QString::fromUtf8(program.process.readAllStandardError());
            return program.log.indexOf(text, from) >= 0;
        },
        ms);
}

int SwayDesktop::countInLog(const QString& text) {
    program.log += QString::fromUtf8(program.process.readAllStandardError());
    // An empty text would match at every position, so it counts as 0.
    return text.isEmpty() ? 0 : int(program.log.count(text));
}

QString SwayDesktop::compositorLog() const {
    QFile log(folder_.filePath(QStringLiteral("sway.log")));
    log.open(QIODevice::ReadOnly);
    return QString::fromUtf8(log.readAll());
}

bool SwayDesktop::swaymsg(const QString& command) {
    bool ok = false;
    run({QStringLiteral("swaymsg"), QStringLiteral("-s"), ipcSocket_, command}, &ok);
    return ok;
}

bool SwayDesktop::stopCompositor() {
    // Without the check a pid of 0 would reach kill(), which then signals the caller's whole
    // process group, the test included.
    return compositorPid_ && ::kill(compositorPid_, SIGSTOP) == 0;
}

bool SwayDesktop::continueCompositor() {
    return compositorPid_ && ::kill(compositorPid_, SIGCONT) == 0;
}

// Needs the item_ that startProgram() found. ":1.7/StatusNotifierItem" is split into the name
// ":1.7" and the path "/StatusNotifierItem"; since the second section runs to the end, a path with
// more slashes stays whole.
QDBusMessage SwayDesktop::itemCall(const QString& interface, const QString& method) const {
    // The watcher names an item as its bus name and object path, "name/path".
    return QDBusMessage::createMethodCall(item_.section(QLatin1Char('/'), 0, 0),
                                          QLatin1Char('/') + item_.section(QLatin1Char('/'), 1), interface,
                                          method);
}

void SwayDesktop::activateItem(QPoint point) {
    QDBusMessage call = itemCall(QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    call << point.x() << point.y();
    // Sent without waiting for a reply, so a program that is slow to open its window does not hold
    // the test up here.
    tools_->send(call);
}

// Times one round trip for a small property, which shows how soon the program gets round to
// serving its bus. An error or a timeout gives -1.
qint64 SwayDesktop::itemAnswerMs() {
    QDBusMessage get = itemCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Id");
    QElapsedTimer clock;
    clock.start();
    const QDBusMessage reply = tools_->call(get, QDBus::Block, kPatienceMs);
    return reply.type() == QDBusMessage::ReplyMessage ? clock.elapsed() : -1;
}

QList<SwayDesktop::Window> SwayDesktop::windows() {
    // If swaymsg fails, its output does not parse and the tree is empty, so the result is an empty
    // list and not an error.
    const QJsonObject tree =
        QJsonDocument::fromJson(run({QStringLiteral("swaymsg"), QStringLiteral("-s"), ipcSocket_,
                                     QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")})
                                    .toUtf8())
            .object();
    QList<Window> found;
    const std::function<void(const QJsonObject&)> visit = [&](const QJsonObject& node) {
        // Outputs, workspaces and plain containers have no pid and are not listed, but the walk
        // still goes down into their children.
        if (node.contains(QLatin1String("pid"))) {
            const QJsonObject rect = node.value(QLatin1String("rect")).toObject();
            const QJsonObject inner = node.value(QLatin1String("window_rect")).toObject();
            Window window;
            window.appId = node.value(QLatin1String("app_id")).toString();
            window.x11Class = node.value(QLatin1String("window_properties"))
                                  .toObject()
                                  .value(QLatin1String("class"))
                                  .toString();
            window.title = node.value(QLatin1String("name")).toString();
            window.pid = node.value(QLatin1String("pid")).toInteger();
            // window_rect is relative to rect and leaves out sway's border and title. With rect at
            // (100, 50) and a window_rect of 400x300 at (2, 25), the frame is 400x300 at (102,
            // 75).
            window.frame = QRect(
                rect.value(QLatin1String("x")).toInt() + inner.value(QLatin1String("x")).toInt(),
                rect.value(QLatin1String("y")).toInt() + inner.value(QLatin1String("y")).toInt(),
                inner.value(QLatin1String("width")).toInt(), inner.value(QLatin1String("height")).toInt());
            window.floating = node.value(QLatin1String("type")).toString() == QLatin1String("floating_con");
            window.focused = node.value(QLatin1String("focused")).toBool();
            window.visible = node.value(QLatin1String("visible")).toBool();
            window.xwayland = node.value(QLatin1String("shell")).toString() == QLatin1String("xwayland");
            found << window;
        }
        // Sway keeps floating windows in a list of their own, so both lists must be walked.
        for (const char* children : {"nodes", "floating_nodes"})
            for (const QJsonValue child : node.value(QLatin1String(children)).toArray())
                visit(child.toObject());
    };
    visit(tree);
    return found;
}

// Goes by the pid of the program's own process; windows opened by a child of it are not included.
QList<SwayDesktop::Window> SwayDesktop::windowsOf(const Program& program) {
    QList<Window> found;
    for (const Window& window : windows())
        if (window.pid == program.process.processId()) found << window;
    return found;
}

QRect SwayDesktop::barArea() {
    // The bar keeps its strip out of the workspace, which sway says it lays out below it.
    const QJsonArray workspaces =
        QJsonDocument::fromJson(
            run({QStringLiteral("swaymsg"), QStringLiteral("-s"), ipcSocket_, QStringLiteral("-r"),
                 QStringLiteral("-t"), QStringLiteral("get_workspaces")})
                .toUtf8())
            .array();
    for (const QJsonValue workspace : workspaces) {
        const QJsonObject rect = workspace.toObject().value(QLatin1String("rect")).toObject();
        const int top = rect.value(QLatin1String("y")).toInt();
        // A visible workspace that starts at y 27 on a screen 1280 wide gives a bar of 1280x27 at
        // the top left. A top of 0 means no bar has taken room yet, and the empty rectangle
        // returned then tells callers so.
        if (workspace.toObject().value(QLatin1String("visible")).toBool() && top > 0)
            return QRect(0, 0, screen_.width(), top);
    }
    return {};
}

std::optional<QRect> SwayDesktop::trayIcon(int ms) {
    if (bar_ == Bar::none) return std::nullopt;
    // Both bars keep the tray at their right end: a block of the tray's own colour (the bar's,
    // under swaybar) that holds the icons, padded all round. The icon is what differs from that
    // colour there.
    const auto find = [](const QImage& bar) -> std::optional<QRect> {
        if (bar.isNull()) return std::nullopt;
        // The tray's colour is sampled one pixel in from the right edge at mid-height, where the
        // padding keeps icons away.
        const int right = bar.width() - 2;
        const int middle = bar.height() / 2;
        const QRgb tray = bar.pixel(right, middle);
        int left = right;
        // Follows row 1, above the icons, to the left until the colour changes, and no further
        // than the bar's middle.
        while (left > bar.width() / 2 && sameColour(bar.pixel(left - 1, 1), tray))
            --left;
        // The same column is followed up and down to find the block's height, as it may be lower
        // than the bar.
        int top = middle, bottom = middle;
        while (top > 0 && sameColour(bar.pixel(right, top - 1), tray))
            --top;
        while (bottom < bar.height() - 1 && sameColour(bar.pixel(right, bottom + 1), tray))
            ++bottom;
        // Grows into the smallest rectangle around all differing pixels, so two icons would come
        // out as one.
        QRect icon;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (!sameColour(bar.pixel(x, y), tray)) icon |= QRect(x, y, 1, 1);
        if (icon.isEmpty()) return std::nullopt;
        return icon;
    };
    // The pointer is drawn into the picture: off the tray with it, onto the bar's other end,
    // where it changes no window's focus.
    const QRect area = barArea();
    // For a bar of 1280x27 the box spans x 600 to 1279 and y 0 to 66, wider than the tray because
    // the pointer's picture reaches beyond its point. A pointer inside it is moved to (1, 13).
    if (const auto pointer = typist.pointer();
        pointer && !area.isEmpty() && area.adjusted(area.width() / 2 - 40, 0, 0, 40).contains(*pointer))
        typist.move(QPoint(area.left() + 1, area.center().y()));
    std::optional<QRect> last;
    std::optional<QRect> steady;
    // The result of the wait is not needed: at the timeout steady is still empty, which is the
    // answer for no icon.
    waitUntil(
        [&] {
            const QRect bar = barArea();
            std::optional<QRect> now;
            if (!bar.isEmpty()) now = find(screenshot(bar));
            if (now) now->translate(bar.topLeft());
            // Two pictures in a row must show the icon in the same place, as the bar may still be
            // laying out its tray. Two pictures without an icon do not count as steady.
            if (now && now == last) steady = now;
            last = now;
            return steady.has_value();
        },
        ms);
    return steady;
}

// A null area takes the whole screen; otherwise grim gets it as "0,0 1280x27". PPM is
// uncompressed, which saves encoding time, and the final "-" sends the picture to standard output.
QImage SwayDesktop::screenshot(const QRect& area) {
    QStringList arguments{QStringLiteral("-t"), QStringLiteral("ppm")};
    if (!area.isNull())
        arguments
            << QStringLiteral("-g")
            << QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    QProcess grim;
    endWithTest(grim);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
    grim.setProcessEnvironment(environment);
    grim.start(QStringLiteral("grim"), arguments << QStringLiteral("-"));
    // A whole screen takes a while on a busy machine.
    if (!grim.waitForFinished(kPatienceMs)) {
        // The null image returned after a timeout is one that trayIcon() takes as no icon seen, so
        // it goes on polling.
        grim.kill();
        grim.waitForFinished(5000);
        return {};
    }
    return QImage::fromData(grim.readAllStandardOutput(), "PPM");
}

} // namespace mufflin::test
