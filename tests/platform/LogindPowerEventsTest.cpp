// Sleep and wake through a stand-in login manager on a private message bus of our own.
#include "platform/power/LogindPowerEvents.hpp"

#include "platform/VirtualScheduler.hpp"
#include "support/QtPrinting.hpp"
#include "support/SessionBus.hpp"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace mufflin::platform {
namespace {

using ::testing::ElementsAre;

// The login manager's side: hands out delay locks and knows which are still held.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~FakeLoginManager() override {
        for (int fd : ours_)
            ::close(fd);
    }

    // One string per Inhibit call, its four arguments joined by "|", so a test can check both the
    // wording and the number of calls.
    QStringList requests;

    // A lock is held while its other end is open.
    int heldLocks() const {
        int held = 0;
        for (int fd : ours_) {
            // Nothing is ever sent over the pair, so a poll that returns 0 at once means the other
            // end is still open. When its last copy is closed, poll reports the hang-up and the
            // lock no longer counts.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0) ++held;
        }
        return held;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        requests << QStringList{what, who, why, mode}.join('|');
        int pair[2];
        // Close-on-exec keeps a child process from inheriting an end, which would make a released
        // lock look held.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return {};
        ours_.push_back(pair[0]);
        // Our own descriptor has to be closed after the copy is made, or the lock would still
        // count as held after the client lets go.
        QDBusUnixFileDescriptor theirs(pair[1]); // a copy
        ::close(pair[1]);
        return theirs;
    }

private:
    std::vector<int> ours_;
};

class LogindPowerEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves the pointers empty; TearDown still runs, and resetting them is harmless.
        if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
        managerBus = std::make_unique<QDBusConnection>(bus.connect("manager"));
        clientBus = std::make_unique<QDBusConnection>(bus.connect("client"));
        ASSERT_TRUE(managerBus->isConnected() && clientBus->isConnected());
    }
    void TearDown() override {
        // The follower goes before the connection it was built on.
        events.reset();
        managerBus.reset();
        clientBus.reset();
    }

    void startManager() {
        ASSERT_TRUE(
            managerBus->registerObject(LogindPowerEvents::path, &manager, QDBusConnection::ExportAllSlots));
        // The name is claimed after the object is in place, so whoever sees the service can
        // already call Inhibit.
        ASSERT_TRUE(managerBus->registerService(LogindPowerEvents::service));
    }
    void announce(bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal(LogindPowerEvents::path,
                                                         LogindPowerEvents::interface, "PrepareForSleep");
        signal << sleeping;
        // This only sends the signal; callers must use waitFor before they look for its effect.
        managerBus->send(signal);
    }
    // The bus is another process: its messages arrive when they arrive.
    bool waitFor(const std::function<bool()>& done) {
        QDeadlineTimer deadline(10000);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            // Runs the manager's slot as well as the client's handlers, since both live in this
            // thread. Work queued on the virtual scheduler moves only through runPending.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            scheduler.runPending();
        }
        return true;
    }

    // Members are destroyed in reverse order: the scheduler outlives its installation, and the bus
    // outlives the connections.
    VirtualScheduler scheduler;
    ScopedScheduler installedScheduler{scheduler};
    test::SessionBus bus;
    FakeLoginManager manager;
    std::unique_ptr<QDBusConnection> managerBus;
    std::unique_ptr<QDBusConnection> clientBus;
    std::unique_ptr<LogindPowerEvents> events;
};

TEST_F(LogindPowerEventsTest, WithoutALoginManagerThereIsNothingToFollow) {
    EXPECT_EQ(LogindPowerEvents::connectTo(*clientBus), nullptr);
    EXPECT_EQ(LogindPowerEvents::connectTo(QDBusConnection(QStringLiteral("not connected"))), nullptr);
}

TEST_F(LogindPowerEventsTest, SleepWaitsForTheObserversAndTheLockComesBackOnWaking) {
    startManager();
    events = LogindPowerEvents::connectTo(*clientBus);
    ASSERT_NE(events, nullptr);
    ASSERT_TRUE(waitFor([&] { return events->holdsDelayLock() && manager.heldLocks() == 1; }));
    EXPECT_THAT(manager.requests, ElementsAre("sleep|Mufflin|Notes when the machine goes to sleep|delay"));

    QStringList heard;
    // No count can be -1, so the 1 expected later must come from the handler.
    int locksWhileObserving = -1;
    QObject::connect(events.get(), &PowerEvents::willSleep, [&] {
        heard << "sleep";
        // Counted inside the observer, because the lock may be given up only after the observers
        // have heard of the sleep.
        locksWhileObserving = manager.heldLocks();
    });
    QObject::connect(events.get(), &PowerEvents::didWake, [&] { heard << "wake"; });

    announce(true);
    ASSERT_TRUE(waitFor([&] { return manager.heldLocks() == 0; }));
    EXPECT_THAT(heard, ElementsAre("sleep"));
    EXPECT_EQ(locksWhileObserving, 1);
    EXPECT_FALSE(events->holdsDelayLock());

    announce(false);
    // The manager keeps its ends of both pairs, but only the new lock is open, so the count is 1
    // and not 2.
    ASSERT_TRUE(waitFor([&] { return heard.size() == 2 && manager.heldLocks() == 1; }));
    EXPECT_THAT(heard, ElementsAre("sleep", "wake"));
    // The released lock cannot be used again, so waking takes a second request.
    EXPECT_EQ(manager.requests.size(), 2);
}

} // namespace
} // namespace mufflin::platform

#include "LogindPowerEventsTest.moc"
