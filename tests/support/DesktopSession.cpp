/*
 * Starts the real program on a private X display and bus, then reads its state back from its log,
 * its tray item and the X server. start() checks what it needs, puts the tray on the bus and fills
 * the program's environment before the launch, because a process gets its environment when it
 * starts. Its waits and those of waitForLog() run through waitUntil(), and program.log is the
 * growing buffer that the log helpers append to and search.
 */
#include "support/DesktopSession.hpp"

#include "support/Patience.hpp"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

namespace mufflin::test {

DesktopSession::DesktopSession(QSize screen) : display(screen) {}

DesktopSession::~DesktopSession() {
    // The program is ended while tray, bus and display still exist; the last two go only after
    // this body, as members.
    if (program.process.state() != QProcess::NotRunning) program.endWith(SIGTERM, 10000);
    tray.reset();
}

bool DesktopSession::start(bool withTray) {
    if (!display.isRunning()) {
        skipReason = QStringLiteral("no Xvfb");
        return false;
    }
    if (!bus.isRunning()) {
        skipReason = QStringLiteral("no dbus-daemon");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        skipReason = QStringLiteral("no xdotool");
        return false;
    }
    display.paintRoot(QColor(58, 90, 120));
    if (withTray) {
        tray = std::make_unique<TrayHost>(bus.connect(QStringLiteral("tray-host")));
        if (!tray->isServing()) {
            failure = QStringLiteral("the tests' tray could not take the watcher's name");
            return false;
        }
    }
    program.environment.insert(QStringLiteral("DISPLAY"), display.name());
    program.environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    program.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.environment.insert(QStringLiteral("MUFFLIN_AUDIO"), QStringLiteral("simulated"));
    program.environment.insert(QStringLiteral("MUFFLIN_LOG"), QStringLiteral("info"));
    // A later run, unless the test wrote settings of its own: no welcome window in the way.
    if (QFile settings(program.settingsFile()); !settings.exists() && settings.open(QIODevice::WriteOnly))
        settings.write(R"({"hasSeenWelcome": true})");
    program.start();
    if (!withTray) return waitForLog(QStringLiteral("No tray to show the icon in"), kPatienceMs);
    if (!waitUntil([this] { return !item().isEmpty(); }, kPatienceMs)) {
        readLog();
        failure = QStringLiteral("the program's tray item did not register; its log:\n") + program.log;
        return false;
    }
    return true;
}

bool DesktopSession::waitUntil(const std::function<bool()>& condition, int ms) {
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with 0
    // ms, and it gets a last test after the final sleep. Events are processed in between because
    // the tray lives in this process.
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void DesktopSession::readLog() {
    // Reading drains the pipe, so the text is appended: a later search still finds earlier lines.
    program.log += QString::fromUtf8(program.process.readAllStandardError());
}

bool DesktopSession::waitForLog(const QString& text, int ms, qsizetype from) {
    return waitUntil(
        [&] {
            readLog();
            // Passing the log's earlier length as `from` ignores matches from before an action.
            return program.log.indexOf(text, from) >= 0;
        },
        ms);
}

int DesktopSession::countInLog(const QString& text) {
    readLog();
    return int(program.log.count(text));
}

std::optional<quint32> DesktopSession::panelWindow() const {
    const QList<quint32> windows = display.windowsOf(program.process.processId());
    if (windows.size() != 1) return std::nullopt;
    return windows.first();
}

std::optional<QRect> DesktopSession::panelFrame() const {
    const auto window = panelWindow();
    return window ? display.geometryOf(*window) : std::nullopt;
}

} // namespace mufflin::test
