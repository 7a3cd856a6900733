/*
 * Runs a private KWin session for a test: its own bus, a tray, a virtual compositor, a typist and
 * then the program under test. start() brings these up in order of need and startProgram() follows
 * once it has succeeded, because the program is given the socket and X11 display that
 * startCompositor() found. The runtime and home folders, the log and the compositor's copy all
 * live in folder_. The program's error output is gathered in program.log, which the log methods
 * search and extend. The destructor takes everything down in reverse, clients before compositor.
 */
#include "support/WaylandDesktop.hpp"

#include "support/DesktopSession.hpp"
#include "support/Patience.hpp"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mufflin::test {

namespace {

// KWin gets the bare name and creates the socket in XDG_RUNTIME_DIR; socket_ holds the full path,
// which clients may also use as WAYLAND_DISPLAY.
constexpr char socketName[] = "mufflin-desktop";

} // namespace

WaylandDesktop::WaylandDesktop(XWayland xwayland, QSize screen) : xwayland_(xwayland), screen_(screen) {}

WaylandDesktop::~WaylandDesktop() {
    // The program goes first, while its bus, tray and compositor are still there, so that it can
    // shut down in the ordinary way.
    if (program.process.state() != QProcess::NotRunning) program.endWith(SIGTERM, 10000);
    tray.reset();
    typist.end();
    // The compositor ends its XWayland as it goes; whatever of its group is left goes after.
    if (compositor_.state() != QProcess::NotRunning) {
        compositor_.terminate();
        if (!compositor_.waitForFinished(10000)) {
            compositor_.kill();
            compositor_.waitForFinished(5000);
        }
    }
    // Signal 0 only asks whether the group still has members. The test for a positive number is
    // essential: with 0 the call would address the test's own process group and kill it.
    if (compositorGroup_ > 0 && ::kill(-compositorGroup_, 0) == 0) ::kill(-compositorGroup_, SIGKILL);
}

// Returns false in two ways: skipReason when the machine lacks a needed program, so the test can
// be skipped, and failure when something that should have worked did not.
bool WaylandDesktop::start() {
    if (QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")).isEmpty()) {
        skipReason = QStringLiteral("no kwin_wayland (Debian's kwin-wayland)");
        return false;
    }
    if (xwayland_ == XWayland::with && QStandardPaths::findExecutable(QStringLiteral("Xwayland")).isEmpty()) {
        skipReason = QStringLiteral("no Xwayland");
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
    tray = std::make_unique<TrayHost>(bus.connect(QStringLiteral("tray-host")));
    if (!tray->isServing()) {
        failure = QStringLiteral("the tests' tray could not take the watcher's name");
        return false;
    }
    if (!startCompositor()) return false;
    // The typist keeps the test's own environment apart from the display and runtime folder.
    // DISPLAY is removed so that it cannot reach an X server of the surrounding desktop.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.filePath(QStringLiteral("runtime")));
    if (!typist.start(environment, Typist::Window::shown, screen_)) {
        failure = typist.failure;
        return false;
    }
    return true;
}

bool WaylandDesktop::startCompositor() {
    const QString runtime = folder_.filePath(QStringLiteral("runtime"));
    const QString home = folder_.filePath(QStringLiteral("home"));
    QDir().mkpath(runtime);
    QDir().mkpath(home);
    // A runtime directory must be accessible to its owner alone; programs that use it may complain
    // or refuse otherwise.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    socket_ = runtime + QLatin1Char('/') + QLatin1String(socketName);
    const QString displayFile = folder_.filePath(QStringLiteral("x11-display"));

    QProcessEnvironment environment = sessionEnvironment();
    // The typist's fake keyboard and the screenshots are for trusted programs otherwise.
    environment.insert(QStringLiteral("KWIN_WAYLAND_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
    compositor_.setProcessEnvironment(environment);
    compositor_.setStandardOutputFile(folder_.filePath(QStringLiteral("compositor.log")));
    // Both streams go to one file, which is read back into `failure` when the compositor does not
    // come up. Append keeps this stream from emptying what the other has written.
    compositor_.setStandardErrorFile(folder_.filePath(QStringLiteral("compositor.log")), QIODevice::Append);

    QStringList arguments{QStringLiteral("--virtual"), QStringLiteral("--no-lockscreen"),
                          QStringLiteral("--socket"),  QLatin1String(socketName),
                          QStringLiteral("--width"),   QString::number(screen_.width()),
                          QStringLiteral("--height"),  QString::number(screen_.height())};
    // KWin puts XWayland's socket in the folder every login makes (systemd-tmpfiles), but does
    // not make it itself: on a machine where no X server has run yet it would be missing.
    if (xwayland_ == XWayland::with && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix")) &&
        ::mkdir("/tmp/.X11-unix", 01777) == 0)
        ::chmod("/tmp/.X11-unix", 01777);
    // Without XWayland this is left out, displayFile is never written and x11Display_ stays empty.
    if (xwayland_ == XWayland::with)
        // A program started once XWayland is up, to tell its display.
        arguments << QStringLiteral("--xwayland")
                  << QStringLiteral("sh -c 'echo \"$DISPLAY\" > \"%1\"'").arg(displayFile);

    // A copy of the installed compositor, without the file capability that one carries: a
    // process without that capability in its bounding set (a container's) cannot execute it,
    // and executing it would clear the death signal below.
    const QString program = folder_.filePath(QStringLiteral("kwin_wayland"));
    // QFile::copy() does not overwrite, so a second start() of the same object would fail here:
    // each desktop is started once.
    if (!QFile::copy(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")), program)) {
        failure = QStringLiteral("kwin_wayland could not be copied");
        return false;
    }
    // It ends with the test even when the test is killed, and its XWayland with it (in its
    // process group, which the destructor ends as a whole).
    compositor_.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
    compositor_.start(program, arguments);
    if (!compositor_.waitForStarted(kPatienceMs)) {
        failure = QStringLiteral("kwin_wayland did not start: ") + compositor_.errorString();
        return false;
    }
    // The child made itself a group leader, so its process id is also the group's. It is kept
    // because processId() no longer tells it once the compositor has ended, and the destructor
    // needs it then.
    compositorGroup_ = pid_t(compositor_.processId());
    const bool up = DesktopSession::waitUntil(
        [&] {
            // A dead compositor ends the wait early instead of using up the patience; the check
            // after the wait tells this case from success.
            if (compositor_.state() == QProcess::NotRunning) return true;
            if (!QFile::exists(socket_)) return false;
            if (xwayland_ == XWayland::without) return true;
            QFile file(displayFile);
            if (!file.open(QIODevice::ReadOnly)) return false;
            // The shell creates the file before echo fills it, so an empty file means not yet. A
            // content of ":1" and a line break becomes ":1".
            x11Display_ = QString::fromUtf8(file.readAll()).trimmed();
            return !x11Display_.isEmpty();
        },
        kPatienceMs);
    if (!up || compositor_.state() == QProcess::NotRunning) {
        QFile log(folder_.filePath(QStringLiteral("compositor.log")));
        log.open(QIODevice::ReadOnly);
        failure =
            QStringLiteral("the compositor did not come up; its log:\n") + QString::fromUtf8(log.readAll());
        return false;
    }
    return true;
}

// The base for everything in the session: the surrounding desktop's displays, platform choice and
// bus are taken out, and the home and XDG folders point into folder_, so a test neither reads nor
// changes the person's own settings.
QProcessEnvironment WaylandDesktop::sessionEnvironment() const {
    const QString home = folder_.filePath(QStringLiteral("home"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                             "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    return environment;
}

// Adds what a client needs to appear as part of a Plasma session on Wayland. It is useful only
// after startCompositor(), since socket_ is empty before.
QProcessEnvironment WaylandDesktop::serviceEnvironment() const {
    QProcessEnvironment environment = sessionEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    return environment;
}

// The registered tray item is the sign that the program is up, so start() must have put the tray
// on the bus before.
bool WaylandDesktop::startProgram() {
    program.joinWaylandSession(socket_, x11Display_, QString(), bus.address());
    program.start();
    if (!DesktopSession::waitUntil([this] { return !item().isEmpty(); }, kPatienceMs)) {
        // Called only for its side effect: it moves the remaining error output into program.log,
        // so that the message below is complete.
        countInLog(QString());
        failure = QStringLiteral("the program's tray item did not register; its log:\n") + program.log;
        return false;
    }
    return true;
}

// `from` is a position in program.log: a test that notes the log's size before an action and
// passes it here matches only what came after. The text is sought in the gathered log, not in the
// newest piece, so a line that arrives in two reads is still found.
bool WaylandDesktop::waitForLog(const QString& text, int ms, qsizetype from) {
    return DesktopSession::waitUntil(
        [&] {
            program.log += QString::fromUtf8(program.process.readAllStandardError());
            return program.log.indexOf(text, from) >= 0;
        },
        ms);
}

int WaylandDesktop::countInLog(const QString& text) {
    program.log += QString::fromUtf8(program.process.readAllStandardError());
    // An empty text would match at every position, so it counts as 0 and serves just to collect
    // output.
    return text.isEmpty() ? 0 : int(program.log.count(text));
}

// KWin answers with the picture's shape and sends the pixels through a pipe. Any failure, a short
// picture included, gives a null image.
QImage WaylandDesktop::screenshot() {
    int pipe[2];
    // Close-on-exec keeps the pipe out of child processes; one holding the write end would keep
    // the reader from ever seeing the end.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return {};
    QDBusInterface kwin(QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
                        QStringLiteral("org.kde.KWin.ScreenShot2"),
                        bus.connect(QStringLiteral("screenshots")));
    // QDBusUnixFileDescriptor duplicates the descriptor, so this process still has its own write
    // end after the call and must close it before reading, or the end of the data would never
    // show.
    const QDBusReply<QVariantMap> reply =
        kwin.call(QStringLiteral("CaptureArea"), 0, 0, uint(screen_.width()), uint(screen_.height()),
                  QVariantMap{{QStringLiteral("native-resolution"), true}},
                  QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1])));
    ::close(pipe[1]);
    QByteArray data;
    if (reply.isValid()) {
        // The compositor writes the picture after its answer; never wait on it for long.
        QDeadlineTimer deadline(5000);
        pollfd readable{pipe[0], POLLIN, 0};
        char chunk[65536];
        // Each poll waits only for what is left of the five seconds, so a slow trickle of data
        // cannot stretch the total.
        while (!deadline.hasExpired() && ::poll(&readable, 1, int(deadline.remainingTime())) > 0) {
            const ssize_t read = ::read(pipe[0], chunk, sizeof chunk);
            // 0 means that the last writer has closed its end and the picture is complete; a
            // negative result is an error, and the size check below then decides.
            if (read <= 0) break;
            data.append(chunk, read);
        }
    }
    ::close(pipe[0]);
    const QVariantMap shape = reply.value();
    const int width = shape.value(QStringLiteral("width")).toInt();
    const int height = shape.value(QStringLiteral("height")).toInt();
    const int stride = shape.value(QStringLiteral("stride")).toInt();
    // Guards the image below against reading past the data: a stride of 7680 and a height of 1080
    // need 8294400 bytes.
    if (!reply.isValid() || data.size() < qsizetype(stride) * height) return {};
    // This constructor only wraps the bytes, which belong to `data` and go with it on return;
    // copy() gives the result pixels of its own.
    return QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride,
                  QImage::Format(shape.value(QStringLiteral("format")).toInt()))
        .copy();
}

} // namespace mufflin::test
