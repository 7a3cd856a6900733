#pragma once
// QtScheduler: the production scheduler, on the Qt event loop of the main thread.
// The continuous clock is CLOCK_BOOTTIME, which keeps counting while the machine sleeps.
// Qt's timers pause while the machine sleeps; call rearmAfterWake() on waking so calls due
// during the sleep run at once and the others keep their continuous-clock due times.
// Background work runs on a private thread pool that is drained before the scheduler goes.

#include "platform/Scheduler.hpp"

#include <QObject>
#include <QThreadPool>

#include <unordered_map>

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

private:
    QObject context_;
    QThreadPool pool_;
    CallId nextId_ = 1;
    struct Pending {
        QTimer* timer;
        Seconds due;
    };
    std::unordered_map<CallId, Pending> timers_;
};

} // namespace mufflin::platform
