/*
 * Brings up a chain of real processes and lets each step begin only when the one before has shown
 * itself ready. start() checks the installed programs, fills the portal's private folder, then
 * runs the monitor, the backend and, unless put off, the portal. Both services go through
 * startService(), which takes ownership of the bus name as the sign of readiness. The monitor's
 * output gathers in monitored_, which serves first to tell that it listens and later to count
 * calls.
 */
#include "support/PlasmaPortal.hpp"

#include "support/ChildLifetime.hpp"
#include "support/DesktopSession.hpp"
#include "support/Patience.hpp"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace mufflin::test {

namespace {

constexpr char portalName[] = "org.freedesktop.portal.Desktop";
constexpr char backendName[] = "org.freedesktop.impl.portal.desktop.kde";
constexpr char kdePortalFile[] = "/usr/share/xdg-desktop-portal/portals/kde.portal";

// Where Debian keeps a program the session starts: /usr/libexec, or the architecture's own
// libexec under /usr/lib.
QString libexecProgram(const QString& name) {
    // The plain folder comes first and so wins over one such as /usr/lib/x86_64-linux-gnu/libexec.
    // An empty result means that no executable was found.
    QStringList places{QStringLiteral("/usr/libexec")};
    for (const QString& folder :
         QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        places << QStringLiteral("/usr/lib/%1/libexec").arg(folder);
    for (const QString& place : places)
        if (const QFileInfo program(place + QLatin1Char('/') + name); program.isExecutable())
            return program.filePath();
    return {};
}

// Does nothing for a process that never started, so the destructor works after a start() that gave
// up early. Otherwise it asks first and kills after five seconds.
void end(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

// Keeps a reference, so the desktop must outlive this object.
PlasmaPortal::PlasmaPortal(WaylandDesktop& desktop)
    : desktop_(desktop), bus_(desktop.bus.connect(QStringLiteral("plasma-portal"))) {}

// The reverse of the starting order: the portal goes before the backend it calls.
PlasmaPortal::~PlasmaPortal() {
    end(portal_);
    end(backend_);
    end(monitor_);
}

bool PlasmaPortal::start(Portal portal) {
    // Kept in a member because startPortal() runs it again after a stop.
    portalProgram_ = libexecProgram(QStringLiteral("xdg-desktop-portal"));
    const QString backend = libexecProgram(QStringLiteral("xdg-desktop-portal-kde"));
    if (portalProgram_.isEmpty()) {
        skipReason = QStringLiteral("no xdg-desktop-portal");
        return false;
    }
    if (backend.isEmpty() || !QFile::exists(QLatin1String(kdePortalFile))) {
        skipReason = QStringLiteral("no xdg-desktop-portal-kde");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-monitor")).isEmpty()) {
        skipReason = QStringLiteral("no dbus-monitor");
        return false;
    }
    if (!folder_.isValid() || !bus_.isConnected()) {
        failure = QStringLiteral("no folder or no bus for the portal");
        return false;
    }
    QDir().mkpath(folder_.filePath(QStringLiteral("portals")));
    // QFile::copy() does not overwrite, so a second start() on the same object fails here.
    if (!QFile::copy(QLatin1String(kdePortalFile), folder_.filePath(QStringLiteral("portals/kde.portal")))) {
        failure = QStringLiteral("kde.portal could not be copied");
        return false;
    }

    // The monitor runs before both services, so that their first calls are counted too.
    endWithTest(monitor_);
    monitor_.start(
        QStringLiteral("dbus-monitor"),
        {QStringLiteral("--address"), desktop_.bus.address(), QStringLiteral("--monitor"),
         QStringLiteral("type='method_call',interface='org.freedesktop.impl.portal.GlobalShortcuts'")});
    // A monitor gives up its own name once it listens.
    const bool listening = DesktopSession::waitUntil([&] {
        // Each read empties the process's buffer, so the text is collected: the awaited word may
        // arrive in two pieces, and calls() needs what came with it.
        monitored_ += QString::fromUtf8(monitor_.readAllStandardOutput());
        return monitored_.contains(QLatin1String("member=NameLost")) ||
               monitor_.state() == QProcess::NotRunning;
    });
    // The wait also ends when the monitor dies, so its state is checked again.
    if (!listening || monitor_.state() == QProcess::NotRunning) {
        failure = QStringLiteral("dbus-monitor did not listen: ") +
                  QString::fromUtf8(monitor_.readAllStandardError());
        return false;
    }

    if (!startService(backend_, backend, desktop_.serviceEnvironment(), QLatin1String(backendName),
                      QStringLiteral("backend.log")))
        return false;
    return portal == Portal::later || startPortal();
}

// Needs an earlier start(), which finds the program and fills the folder. The folder variable goes
// to the portal alone, not to the backend.
bool PlasmaPortal::startPortal() {
    QProcessEnvironment environment = desktop_.serviceEnvironment();
    environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), folder_.filePath(QStringLiteral("portals")));
    return startService(portal_, portalProgram_, environment, QLatin1String(portalName),
                        QStringLiteral("portal.log"));
}

bool PlasmaPortal::stopPortal() {
    portal_.terminate();
    if (!portal_.waitForFinished(kPatienceMs)) {
        failure = QStringLiteral("xdg-desktop-portal did not end");
        return false;
    }
    // The bus may drop the name a little after the process ends. Without this wait, a following
    // startPortal() could see the old name and report the new process ready too early.
    if (!DesktopSession::waitUntil([&] { return !owned(QLatin1String(portalName)); })) {
        failure = QStringLiteral("the portal's name stayed on the bus");
        return false;
    }
    return true;
}

int PlasmaPortal::calls(const QString& method) {
    monitored_ += QString::fromUtf8(monitor_.readAllStandardOutput());
    // The newline ends the match, so "BindShortcuts" does not count a longer name that begins with
    // it. The count runs from the monitor's start, across portal restarts, and does not wait for
    // calls still on their way.
    return int(monitored_.count(QStringLiteral("member=") + method + QLatin1Char('\n')));
}

bool PlasmaPortal::startService(QProcess& process, const QString& program,
                                const QProcessEnvironment& environment, const QString& name,
                                const QString& log) {
    endWithTest(process);
    process.setProcessEnvironment(environment);
    // Both outputs share one file, and appending keeps the log of an earlier run when the portal
    // is started again.
    process.setStandardOutputFile(folder_.filePath(log), QIODevice::Append);
    process.setStandardErrorFile(folder_.filePath(log), QIODevice::Append);
    process.start(program, {});
    const bool up =
        DesktopSession::waitUntil([&] { return process.state() == QProcess::NotRunning || owned(name); });
    if (!up || process.state() == QProcess::NotRunning) {
        failure =
            QStringLiteral("%1 did not take its name on the bus; its log:\n%2").arg(program, logOf(log));
        return false;
    }
    return true;
}

bool PlasmaPortal::owned(const QString& name) {
    // A query that fails yields false, the same as a name nobody owns.
    return bus_.interface()->isServiceRegistered(name).value();
}

QString PlasmaPortal::logOf(const QString& name) const {
    QFile file(folder_.filePath(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace mufflin::test
