#pragma once
// SessionBus: a private D-Bus session bus for one test, started with dbus-daemon and ended
// with the test, also when the test is killed. Its configuration is its own and names no
// service folder, so nothing installed on the machine is ever started on it: only what the
// test runs answers. address() is what a child is given as DBUS_SESSION_BUS_ADDRESS;
// connect() opens a named connection of this process to it. Main thread.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace mufflin::test {

class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Empty when no dbus-daemon could be started (the test should skip).
    QString address() const { return address_; }
    bool isRunning() const { return !address_.isEmpty(); }
    // A new connection of this process, under a name of its own.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

} // namespace mufflin::test
