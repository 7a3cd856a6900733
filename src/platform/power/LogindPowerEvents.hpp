#pragma once
// LogindPowerEvents: sleep and wake as the login manager (logind) announces them on the
// system bus: its PrepareForSleep signal carries true just before the machine sleeps and
// false once it has woken. The login manager holds the sleep back for programs that hold
// a delay lock, so this one holds one while the machine is awake and lets it go only after
// the will-sleep observers have run; otherwise the machine could be asleep before the
// program noted when it went. The lock is taken again on waking.
//
// main makes one when the system bus has a login manager (connectTo) and otherwise falls
// back to SimulatedPowerEvents. Main thread only; the bus delivers on the main loop.

#include "platform/power/PowerEvents.hpp"

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

#include <memory>

namespace mufflin::platform {

// The login manager's interface, as far as sleep needs it: QtDBus relays its D-Bus signal
// PrepareForSleep to the Qt signal of the same name.
class LoginManagerInterface final : public QDBusAbstractInterface {
    Q_OBJECT
public:
    static constexpr char service[] = "org.freedesktop.login1";
    static constexpr char path[] = "/org/freedesktop/login1";
    static constexpr char name[] = "org.freedesktop.login1.Manager";

    explicit LoginManagerInterface(const QDBusConnection& bus, QObject* parent = nullptr)
        : QDBusAbstractInterface(QLatin1String(service), QLatin1String(path), name, bus, parent) {}

signals:
    void PrepareForSleep(bool start);
};

class LogindPowerEvents final : public PowerEvents {
    Q_OBJECT
public:
    static constexpr const char* service = LoginManagerInterface::service;
    static constexpr const char* path = LoginManagerInterface::path;
    static constexpr const char* interface = LoginManagerInterface::name;

    // None when the bus is not connected or has no login manager.
    static std::unique_ptr<LogindPowerEvents> connectTo(const QDBusConnection& bus);
    ~LogindPowerEvents() override;

    bool holdsDelayLock() const { return delayLock_.isValid(); }

private:
    explicit LogindPowerEvents(const QDBusConnection& bus);
    void prepareForSleep(bool start);
    void takeDelayLock();

    QDBusConnection bus_;
    LoginManagerInterface manager_;
    QDBusUnixFileDescriptor delayLock_;
};

} // namespace mufflin::platform
