#pragma once
// NotificationCenter: the program's own notifications, each with what it carries: one part
// of the program posts (the panel preview with a Boolean when a look is previewed and when
// the settings window closes), another observes without either knowing the other. A
// notification is a Notification<Payload> constant declared beside the part that posts it;
// posting and observing take that constant, so a misspelt name or a payload of the wrong
// type does not compile. Observers are called at once, in the order they connected, while
// their context lives. One default centre for the process; main thread.

#include <QObject>
#include <QString>
#include <QVariant>

#include <utility>

namespace mufflin::platform {

// A notification's name, with the type of what it carries. The name is what the log and a
// test's spy see; declare each one once, as an inline constexpr constant.
template <class Payload> struct Notification { const char* name; };

class NotificationCenter final : public QObject {
    Q_OBJECT

public:
    static NotificationCenter& defaultCenter();

    template <class Payload> void post(const Notification<Payload>& notification, const Payload& payload) {
        emit posted(QLatin1String(notification.name), QVariant::fromValue(payload), QPrivateSignal());
    }

    // Calls `handler` with what every notification of that kind carries, at once, until
    // `context` goes.
    template <class Payload, class Handler>
    QMetaObject::Connection observe(const Notification<Payload>& notification, const QObject* context,
                                    Handler handler) {
        return connect(this, &NotificationCenter::posted, context,
                       [name = QLatin1String(notification.name),
                        handler = std::move(handler)](const QString& posted, const QVariant& payload) {
                           if (posted == name) handler(payload.value<Payload>());
                       });
    }

signals:
    // Every notification as it is posted; only post() emits it.
    void posted(const QString& name, const QVariant& payload, QPrivateSignal);
};

} // namespace mufflin::platform
