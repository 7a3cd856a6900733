/*
 * Runs dbus-daemon as a child process and learns the bus address from the line it prints. The
 * destructor closes the connections opened by connect() before it ends the daemon under them.
 */
#include "support/SessionBus.hpp"

#include "support/ChildLifetime.hpp"
#include "support/Patience.hpp"

#include <QStandardPaths>

namespace mufflin::test {

QString SessionBus::configFile() {
    return QStringLiteral(MUFFLIN_TEST_BUS_CONFIG);
}

QString SessionBus::anyUserConfigFile() {
    return QStringLiteral(MUFFLIN_TEST_BUS_ANY_USER_CONFIG);
}

QString SessionBus::systemConfigFile() {
    return QStringLiteral(MUFFLIN_TEST_SYSTEM_BUS_CONFIG);
}

SessionBus::SessionBus(const QString& config) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) return;
    endWithTest(daemon_);
    // Without forking, the daemon stays the very process that daemon_ holds, so processId() and
    // the destructor's signals reach it. The address goes to descriptor 1, its standard output,
    // where it is read below.
    daemon_.start(program, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    if (!daemon_.waitForReadyRead(kPatienceMs)) return;
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

SessionBus::~SessionBus() {
    for (const QString& name : connections_)
        QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        // A daemon that ignores the polite request for five seconds is killed.
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

QDBusConnection SessionBus::connect(const QString& name) {
    connections_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

} // namespace mufflin::test
