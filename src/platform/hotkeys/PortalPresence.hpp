#pragma once
// PortalPresence: whether the desktop portal offers one of its interfaces now, followed as
// the portal comes, goes, restarts or stops answering. It watches the portal's name on the
// bus and reads the interface's version without waiting on it, so nothing blocks on a portal
// that is slow or still starting: at once, whenever a portal takes the name, and, when no
// portal answered (no reply, nobody owns the name, a timeout), again after a back-off that
// starts at a second and doubles up to a minute. The back-off starts over once the portal has
// done what the owner asked of it (served()), not when it merely answers a read, and when
// another portal takes the name. A read may have the bus start the portal, as at login. A
// portal that answers without the interface is taken at its word until another portal takes
// the name.
//
// Owned by PortalHotKeys, which sets onChange once; main thread. The bus delivers on the main
// loop; the back-off waits on the Scheduler.

#include "platform/Log.hpp"
#include "platform/Task.hpp"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QDBusError;
class QDBusMessage;

namespace mufflin::platform {

class PortalPresence final : public QObject {
    Q_OBJECT
public:
    enum class State {
        asking,  // a read of the version is out
        offered, // the portal offers the interface, at version()
        away,    // no portal answers: read again after the back-off, or when one takes the name
        missing, // the portal answered without the interface
    };

    static constexpr char service[] = "org.freedesktop.portal.Desktop";
    static constexpr char path[] = "/org/freedesktop/portal/desktop";
    static constexpr Seconds firstRetry = 1;
    static constexpr Seconds longestRetry = 60;
    // How long a read waits for its answer.
    static constexpr int readTimeoutMs = 5000;

    // Follows `interface` of the portal on `bus`, logging in `logCategory`; reads nothing yet.
    PortalPresence(const QDBusConnection& bus, const QString& interface, const QString& logCategory,
                   QObject* parent = nullptr);

    // Whether the bus is there to follow the portal on.
    bool isConnected() const { return bus_.isConnected(); }
    // Sends the first read.
    void follow();
    State state() const { return state_; }
    uint version() const { return version_; }

    // Whether an error says that no portal answered the call (no reply, nobody owns the name,
    // a timeout, a portal the bus could not start), rather than the portal's own refusal.
    static bool isUnanswered(const QDBusError& error);
    // No portal answered a call of the owner's: away, and read again after the back-off.
    void unanswered(const QString& why);
    // The portal did what the owner asked of it: the back-off starts over.
    void served() { failures_ = 0; }

    std::function<void(State state)> onChange;

private:
    void read();
    void answered(const QDBusMessage& reply, quint64 serial);
    void ownerChanged(const QString& owner);
    // Away after the `failures_` of late, read again when the back-off says.
    void away();
    void set(State state);
    static Task readLater(QPointer<PortalPresence> self, Seconds delay);

    Logger logger_;
    QDBusConnection bus_;
    QString interface_;
    QDBusServiceWatcher watcher_;
    State state_ = State::asking;
    uint version_ = 0;
    quint64 reads_ = 0; // the serial of the read whose answer counts
    int failures_ = 0;  // reads and calls no portal answered since one last did
    Task retry_;
};

} // namespace mufflin::platform
