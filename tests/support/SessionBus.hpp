#pragma once
// SessionBus: a private D-Bus session bus for one test, started with dbus-daemon and ended
// with the test. address() is what a child is given as DBUS_SESSION_BUS_ADDRESS;
// connect() opens a named connection of this process to it. Main thread.
//
// The bus runs on the tests' own configuration (configFile()), which starts no service on
// demand: only what the test itself puts on the bus answers there, never a portal, keyring
// or other service installed on the machine. anyUserConfigFile() is the same for a desktop
// whose processes run as another user than the test's; systemConfigFile() makes a private
// system bus of the same kind.

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace mufflin::test {

class SessionBus {
public:
    explicit SessionBus(const QString& config = configFile());
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Empty when no dbus-daemon could be started (the test should skip).
    QString address() const { return address_; }
    bool isRunning() const { return !address_.isEmpty(); }
    // A new connection of this process, under a name of its own.
    QDBusConnection connect(const QString& name);
    // The daemon's process id (0 when it is not running).
    qint64 processId() const { return daemon_.processId(); }

    // The configuration of every private bus the tests start, for dbus-daemon's --config-file.
    static QString configFile();
    static QString anyUserConfigFile();
    static QString systemConfigFile();

private:
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

} // namespace mufflin::test
