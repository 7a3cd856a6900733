#pragma once
// PortalPresence: whether the desktop portal offers one of its interfaces now, followed as
// the portal comes, goes, restarts or stops answering. It watches the portal's name on the
// bus and reads the interface's version without waiting on it, so nothing blocks on a portal
// that is slow or still starting: at once, whenever a portal takes the name, and, when no
// portal answered (no reply, nobody owns the name, a timeout, a portal that went), again
// after a back-off that starts at a second and doubles up to a minute. A read may have the
// bus start the portal, as at login.
//
// The back-off counts every portal that failed before it gave its final word: one that goes
// away before it answers counts once, whether its call fails first or its name goes first. A
// portal that dies on a call of ours and that the bus starts again for the next read would
// otherwise come back once a second, and take every other program's sessions down with it
// each time. So a portal that takes the name is asked at once, but the count starts over
// only once a portal has given its final answer: it did what the owner asked of it
// (finalAnswer()), or it offers no such interface. That answer is taken at its word until
// another portal takes the name.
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
    // The portal gave its final answer to what the owner asked of it (it did it, or it
    // refused): the back-off starts over.
    void finalAnswer();

    std::function<void(State state)> onChange;

private:
    void read();
    void answered(const QDBusMessage& reply, quint64 serial);
    void ownerChanged(const QString& oldOwner, const QString& newOwner);
    // One more portal failed, for the reason `what` says: away, and read again after the
    // back-off.
    void failed(const QString& what);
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
    int failures_ = 0;  // reads, calls and portals that failed since one gave its final answer
    QString portal_;    // the unique name of the portal of the moment, as the bus or an answer names it
    QString counted_;   // a portal whose failure is counted already
    bool cameSinceFailure_ = false; // a portal took the name since the last failure
    bool toldComingAndGoing_ = false;
    Task retry_;
};

} // namespace mufflin::platform
