#pragma once
// Program: the real mufflin executable, run as a child process the way a person starts it,
// with a settings file and a runtime folder of its own, no display and no session bus
// (unless a test gives it some). The test reads its log as it comes and ends it with a
// signal; it ends with the test at the latest. Main thread.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include "support/ChildLifetime.hpp"
#include "support/Patience.hpp"

#include <csignal>

namespace mufflin::test {

class Program {
public:
    // The path CMake gives the test; the program's own build.
    static QString path() { return QStringLiteral(MUFFLIN_PROGRAM); }

    Program() {
        QDir().mkpath(runtimeFolder());
        QFile::setPermissions(runtimeFolder(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SWAYSOCK", "MUFFLIN_SCENE",
                                 "MUFFLIN_LOG", "MUFFLIN_PRIVACY_FILE"})
            environment.remove(QLatin1String(name));
        // No bus rather than an unset address, from which D-Bus would start a session bus of
        // the machine's own for a program with a display.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("no-session-bus"));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("MUFFLIN_DEFAULTS_FILE", settingsFile());
        environment.insert("XDG_RUNTIME_DIR", runtimeFolder());
        environment.insert("XDG_CONFIG_HOME", folder.filePath("config"));
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QString settingsFile() const { return folder.filePath("defaults.json"); }

    // A Wayland session as a person has it: the compositor's socket (a path), XWayland's display
    // and its authority file when there are, the session bus, and QT_QPA_PLATFORM=wayland as
    // many users set it for every Qt program; then the simulated demo scene with the info log,
    // as a later run ("hasSeenWelcome") unless the test has written settingsFile() itself.
    void joinWaylandSession(const QString& socket, const QString& x11Display, const QString& xauthority,
                            const QString& busAddress) {
        environment.insert("WAYLAND_DISPLAY", socket);
        if (!x11Display.isEmpty()) environment.insert("DISPLAY", x11Display);
        if (!xauthority.isEmpty()) environment.insert("XAUTHORITY", xauthority);
        environment.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
        environment.insert("QT_QPA_PLATFORM", "wayland");
        environment.insert("MUFFLIN_AUDIO", "simulated");
        environment.insert("MUFFLIN_LOG", "info");
        if (QFile settings(settingsFile()); !settings.exists() && settings.open(QIODevice::WriteOnly))
            settings.write(R"({"hasSeenWelcome": true})");
    }
    QString runtimeFolder() const { return folder.filePath("runtime"); }

    void start(const QStringList& arguments = {}) {
        endWithTest(process);
        process.setProcessEnvironment(environment);
        process.setProgram(executable);
        process.setArguments(arguments);
        // Waiting for output waits on this channel: the log.
        process.setReadChannel(QProcess::StandardError);
        process.start();
        process.waitForStarted(kPatienceMs);
    }

    // Reads its standard error until a line holds `text`; false when it does not come in
    // `ms` milliseconds or the program ends first.
    bool waitForLog(const QString& text, int ms = kPatienceMs) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            log += QString::fromUtf8(process.readAllStandardError());
            if (log.contains(text)) return true;
            const int left = ms - int(timer.elapsed());
            if (left <= 0 || process.state() == QProcess::NotRunning) return false;
            process.waitForReadyRead(left);
        }
    }

    // Sends `signal` and waits for the end. True when it ended by returning from main.
    bool endWith(int signal, int ms = kPatienceMs) {
        ::kill(pid_t(process.processId()), signal);
        const bool ended = process.waitForFinished(ms);
        log += QString::fromUtf8(process.readAllStandardError());
        return ended && process.exitStatus() == QProcess::NormalExit;
    }

    QTemporaryDir folder;
    // The program's own build, unless a test installed it somewhere.
    QString executable = path();
    QProcessEnvironment environment;
    QProcess process;
    QString log; // standard error so far
};

} // namespace mufflin::test
