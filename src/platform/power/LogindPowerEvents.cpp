/*
 * Turns the login manager's sleep signal into the two queued notifications of PowerEvents, and
 * owns the file descriptor that delays the sleep. connectTo requests the first descriptor and each
 * wake requests another, with the reply arriving later on the bus. The release travels as the
 * callback of postWillSleep, so it runs in the same posted task as the observers, directly after
 * them.
 */
#include "platform/power/LogindPowerEvents.hpp"

#include "platform/Log.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace mufflin::platform {

namespace {

const Logger& logindPowerEventsLog() {
    static const Logger logger(QStringLiteral("Power"));
    return logger;
}

} // namespace

std::unique_ptr<LogindPowerEvents> LogindPowerEvents::connectTo(const QDBusConnection& bus) {
    if (!bus.isConnected()) return nullptr;
    const QDBusConnectionInterface* names = bus.interface();
    // A failed query also reads as false here, so an unreachable bus daemon counts as having no
    // login manager.
    if (!names || !names->isServiceRegistered(QLatin1String(service)).value()) return nullptr;
    std::unique_ptr<LogindPowerEvents> events(new LogindPowerEvents(bus));
    events->takeDelayLock();
    return events;
}

LogindPowerEvents::LogindPowerEvents(const QDBusConnection& bus) : bus_(bus), manager_(bus) {
    connect(&manager_, &LoginManagerInterface::PrepareForSleep, this, &LogindPowerEvents::prepareForSleep);
}

LogindPowerEvents::~LogindPowerEvents() = default;

void LogindPowerEvents::takeDelayLock() {
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                       QLatin1String(interface), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Mufflin")
         << QStringLiteral("Notes when the machine goes to sleep") << QStringLiteral("delay");
    // Asynchronous, so waking never waits on the bus.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // The watcher is a child of this object and the connection has it as context, so a reply
    // arriving after destruction can't reach a dead this.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError()) {
            logindPowerEventsLog().notice(
                QStringLiteral("No sleep delay lock: %1").arg(reply.error().message()));
            return;
        }
        // The wrapper shares ownership of the descriptor, so this copy keeps it open after the
        // reply is gone.
        delayLock_ = reply.value();
    });
}

void LogindPowerEvents::prepareForSleep(bool start) {
    if (start) {
        // Closing the lock's descriptor tells the login manager it may go on.
        postWillSleep([self = QPointer<LogindPowerEvents>(this)] {
            if (self) self->delayLock_ = QDBusUnixFileDescriptor();
        });
    } else {
        postDidWake();
        takeDelayLock();
    }
}

} // namespace mufflin::platform
