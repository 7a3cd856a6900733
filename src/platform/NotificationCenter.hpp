#pragma once
// NotificationCenter: the program's own notifications by name, each with an optional
// object: one part of the program posts ("MufflinPanelPreview" with a Boolean when a look
// is previewed and when the settings window closes), another observes without either
// knowing the other. Observers connect to posted() and pick the names they want (with a
// queued connection to answer on a later turn of the main loop). One default centre for
// the process; main thread.

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace mufflin::platform {

class NotificationCenter final : public QObject {
    Q_OBJECT

public:
    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QVariant& object = {});

    // Calls `handler` with the object of every notification of that name, at once, until
    // `context` goes.
    QMetaObject::Connection observe(const QString& name, const QObject* context,
                                    std::function<void(const QVariant& object)> handler);

signals:
    void posted(const QString& name, const QVariant& object);
};

} // namespace mufflin::platform
