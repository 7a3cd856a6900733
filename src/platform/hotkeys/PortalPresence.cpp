#include "platform/hotkeys/PortalPresence.hpp"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <algorithm>
#include <cmath>

namespace mufflin::platform {

PortalPresence::PortalPresence(const QDBusConnection& bus, const QString& interface,
                               const QString& logCategory, QObject* parent)
    : QObject(parent), logger_(logCategory), bus_(bus), interface_(interface),
      watcher_(QLatin1String(service), bus, QDBusServiceWatcher::WatchForOwnerChange) {
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) { ownerChanged(owner); });
}

void PortalPresence::follow() {
    read();
}

bool PortalPresence::isUnanswered(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::NoReply:
    case QDBusError::ServiceUnknown:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::NoNetwork:
    case QDBusError::LimitsExceeded:
        return true;
    default:
        break;
    }
    const QString name = error.name();
    return name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
}

void PortalPresence::read() {
    retry_ = {};
    set(State::asking);
    const quint64 serial = ++reads_;
    QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface_ << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get, readTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, serial](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        answered(done->reply(), serial);
    });
}

void PortalPresence::answered(const QDBusMessage& reply, quint64 serial) {
    if (serial != reads_) return; // a later read or the name's change counts instead
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const QDBusError error(reply);
        if (isUnanswered(error)) {
            unanswered(error.message());
            return;
        }
        // The portal itself says it has no such interface.
        set(State::missing);
        return;
    }
    QVariant value = reply.arguments().value(0);
    if (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint version = value.toUInt(&ok);
    if (!ok || version == 0) {
        set(State::missing);
        return;
    }
    version_ = version;
    set(State::offered);
}

void PortalPresence::unanswered(const QString& why) {
    ++reads_; // an answer still to come is too late
    if (failures_ == 0) logger_.notice(QStringLiteral("The desktop portal did not answer: %1").arg(why));
    ++failures_;
    away();
}

void PortalPresence::ownerChanged(const QString& owner) {
    ++reads_;
    if (!owner.isEmpty()) {
        // A portal took the name, at login or after a restart: it is asked at once.
        failures_ = 0;
        read();
        return;
    }
    logger_.notice(QStringLiteral("The desktop portal went away"));
    // The bus may start it again for the next read, as it does for any call.
    failures_ = std::max(failures_, 1);
    away();
}

void PortalPresence::away() {
    const Seconds delay = std::min(longestRetry, firstRetry * std::pow(2.0, std::min(failures_, 16) - 1));
    logger_.info(QStringLiteral("Asking the desktop portal again in %1 s").arg(delay));
    retry_ = readLater(this, delay);
    set(State::away);
}

Task PortalPresence::readLater(QPointer<PortalPresence> self, Seconds delay) {
    const bool slept = co_await sleepFor(delay);
    if (!slept || !self) co_return;
    self->retry_.detach();
    self->read();
}

void PortalPresence::set(State state) {
    if (state == state_) return;
    state_ = state;
    if (onChange) onChange(state);
}

} // namespace mufflin::platform
