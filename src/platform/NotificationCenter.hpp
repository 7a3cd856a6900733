#pragma once
// NotificationCenter: the program's own notifications, posted by one part and heard by
// others that do not know each other: "MufflinPanelPreview" (the settings window tells the
// status item that a look is being previewed; the object is a Boolean) and the like. One
// hub for the process, made on first use; a notification is delivered at once, on the
// poster's thread, to every observer of its name. Main thread.

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace mufflin::platform {

class NotificationCenter final : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QVariant& object = QVariant());

    // Calls `handler` with the object of every notification of that name until `context`
    // goes.
    QMetaObject::Connection observe(const QString& name, const QObject* context,
                                    std::function<void(const QVariant& object)> handler);

signals:
    void posted(const QString& name, const QVariant& object);

private:
    NotificationCenter() = default;
};

} // namespace mufflin::platform
