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
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                ownerChanged(oldOwner, newOwner);
            });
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
        finalAnswer();
        set(State::missing);
        return;
    }
    // The portal that answers is the one the next failure is of.
    if (!reply.service().isEmpty()) portal_ = reply.service();
    QVariant value = reply.arguments().value(0);
    if (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint version = value.toUInt(&ok);
    if (!ok || version == 0) {
        finalAnswer();
        set(State::missing);
        return;
    }
    version_ = version;
    set(State::offered);
}

void PortalPresence::unanswered(const QString& why) {
    ++reads_; // an answer still to come is too late
    // A portal that dies on a call fails the call first or loses its name first: once.
    counted_ = portal_;
    failed(QStringLiteral("The desktop portal did not answer: %1").arg(why));
}

void PortalPresence::finalAnswer() {
    failures_ = 0;
    counted_.clear();
    toldComingAndGoing_ = false;
}

void PortalPresence::ownerChanged(const QString& oldOwner, const QString& newOwner) {
    if (!newOwner.isEmpty()) {
        // A portal took the name, at login, after a restart or started by the bus for a read:
        // it is asked at once, and the count goes on until it gives its final answer.
        ++reads_;
        portal_ = newOwner;
        cameSinceFailure_ = true;
        read();
        return;
    }
    portal_.clear();
    // Counted already: by the call it did not answer, and the wait goes on; or by a read that
    // is out now, which the bus answers in its place.
    if (state_ == State::away || (state_ == State::asking && oldOwner == counted_)) {
        logger_.info(QStringLiteral("The desktop portal went away"));
        return;
    }
    ++reads_;
    counted_ = oldOwner;
    // The bus may start it again for the next read, as it does for any call.
    failed(QStringLiteral("The desktop portal went away"));
}

void PortalPresence::failed(const QString& what) {
    if (failures_ == 0) {
        logger_.notice(what);
    } else if (cameSinceFailure_ && !toldComingAndGoing_) {
        // Said once; the waits that follow are in the log's details.
        logger_.notice(QStringLiteral("The desktop portal keeps going away before it answers: it is asked "
                                      "again after a longer wait each time, up to %1 s")
                           .arg(longestRetry));
        toldComingAndGoing_ = true;
    } else {
        logger_.info(what);
    }
    cameSinceFailure_ = false;
    ++failures_;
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
