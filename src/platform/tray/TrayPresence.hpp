#pragma once
// TrayPresence: whether one kind of tray runs in the session now, and who runs it, followed
// as trays come and go (a panel started after the program, at login, or restarting).
// changed() fires whenever a tray appears, goes or is replaced.
//
//   - WatcherPresence: the StatusNotifierWatcher's name on the session bus;
//   - X11TrayPresence: the owner of the X11 tray selection _NET_SYSTEM_TRAY_S<screen>, told
//     by the MANAGER message a new tray sends to the root window and by the end of the
//     owner's window, on an X connection of its own;
//   - FakeTrayPresence: set by tests.
//
// owner() names the tray's program for the log: the process's name where it can be learnt,
// else the bus name or the window's class; empty when neither says. Main thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

class QDBusServiceWatcher;
class QSocketNotifier;

namespace mufflin::platform {

// The short name the kernel keeps for a process ("lxqt-panel"); empty when it is gone.
QString trayProcessName(uint pid);

class TrayPresence : public QObject {
    Q_OBJECT
public:
    ~TrayPresence() override;
    virtual bool isPresent() const = 0;
    virtual QString owner() const = 0;

signals:
    void changed();

protected:
    explicit TrayPresence(QObject* parent = nullptr) : QObject(parent) {}
};

class WatcherPresence final : public TrayPresence {
    Q_OBJECT
public:
    WatcherPresence(QDBusConnection bus, const QString& service, QObject* parent = nullptr);
    bool isPresent() const override;
    QString owner() const override;

private:
    QDBusConnection bus_;
    QString service_;
    QDBusServiceWatcher* watcher_;
};

class X11TrayPresence final : public TrayPresence {
    Q_OBJECT
public:
    // None where the program does not run on X11 or the display cannot be reached.
    static std::unique_ptr<X11TrayPresence> open();
    ~X11TrayPresence() override;

    bool isPresent() const override { return manager_ != 0; }
    QString owner() const override;

private:
    struct Connection;
    explicit X11TrayPresence(std::unique_ptr<Connection> connection);
    void readEvents();
    // Asks the server who owns the selection now and watches that window's end.
    void findManager();

    std::unique_ptr<Connection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    quint32 manager_ = 0;
};

class FakeTrayPresence final : public TrayPresence {
    Q_OBJECT
public:
    bool isPresent() const override { return present_; }
    QString owner() const override { return name; }
    void set(bool present) {
        present_ = present;
        emit changed();
    }
    QString name = QStringLiteral("the test's tray");

private:
    bool present_ = false;
};

} // namespace mufflin::platform
