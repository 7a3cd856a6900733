#pragma once
// QtScheduler: the production scheduler, on the Qt event loop of the main thread.
// The continuous clock is CLOCK_BOOTTIME, which keeps counting while the machine sleeps.
// Qt's timers pause while the machine sleeps; call rearmAfterWake() on waking so calls due
// during the sleep run at once and the others keep their continuous-clock due times.
// Background work runs on a private thread pool.
//
// Shutting down: main calls shutDown() once the event loop is over, while the scheduler is
// still installed and the objects its tasks refer to still exist. It stops taking work,
// waits for the background work that runs, and drops every call still waiting, which
// destroys their suspended tasks here, on the main thread. A completion that arrives after
// that is dropped the same way, never run. The destructor shuts down too.

#include "platform/Scheduler.hpp"

#include <QObject>
#include <QThreadPool>

#include <mutex>
#include <unordered_map>
#include <vector>

class QTimer;

namespace mufflin::platform {

class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    Seconds now() const override;
    QDateTime wallNow() const override;
    CallId callAfter(Seconds delay, std::function<void()> fn) override;
    void cancelCall(CallId id) override;
    void post(std::function<void()> fn) override;
    void runInBackground(std::function<void()> work) override;

    void rearmAfterWake();

    // Main thread; see above. A second call does nothing.
    void shutDown();
    // Whether shutDown() has begun. Any thread.
    bool isShutDown() const;

private:
    // Keeps `fn` to be destroyed on the main thread (the lock held).
    void dropLocked(std::function<void()> fn);

    QObject context_;
    QThreadPool pool_;
    CallId nextId_ = 1;
    struct Pending {
        QTimer* timer;
        Seconds due;
    };
    std::unordered_map<CallId, Pending> timers_;

    mutable std::mutex mutex_;
    bool accepting_ = true;
    // Calls that came after shutDown() began; they only ever get destroyed.
    std::vector<std::function<void()>> dropped_;
};

} // namespace mufflin::platform
