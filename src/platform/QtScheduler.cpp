/*
 * Runs delayed calls as single-shot QTimers and posted calls as queued invocations on one context
 * object, and hands background work to a thread pool. The timer map has no lock, so callAfter(),
 * cancelCall() and rearmAfterWake() belong to the main thread; the mutex guards the accepting flag
 * and the list of dropped closures. Once shutDown() has begun, new work goes to that list to be
 * destroyed, not run.
 */
#include "platform/QtScheduler.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <cmath>
#include <ctime>

namespace mufflin::platform {

QtScheduler::QtScheduler() {
    pool_.setMaxThreadCount(4);
}

QtScheduler::~QtScheduler() {
    shutDown();
}

Seconds QtScheduler::now() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QDateTime QtScheduler::wallNow() const {
    return QDateTime::currentDateTimeUtc();
}

Scheduler::CallId QtScheduler::callAfter(Seconds delay, std::function<void()> fn) {
    const CallId id = nextId_++;
    if (isShutDown()) {
        std::lock_guard lock(mutex_);
        dropLocked(std::move(fn));
        return id;
    }
    auto* timer = new QTimer(&context_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &context_, [this, id, fn = std::move(fn)]() mutable {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        QTimer* t = it->second.timer;
        // The entry goes before the closure runs, so cancelling this id from inside the call finds
        // nothing.
        timers_.erase(it);
        auto run = std::move(fn);
        t->deleteLater();
        run();
    });
    timers_.emplace(id, Pending{timer, now() + std::max(0.0, delay)});
    // Rounded up so the call never comes early: 0.0004 s becomes 1 ms, not 0.
    timer->start(int(std::ceil(std::max(0.0, delay) * 1000.0)));
    return id;
}

void QtScheduler::cancelCall(CallId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    QTimer* t = it->second.timer;
    timers_.erase(it);
    t->stop();
    t->deleteLater();
}

void QtScheduler::rearmAfterWake() {
    const Seconds current = now();
    // With the clock at 130, a call due at 100 restarts with 0 ms and one due at 135 with 5000 ms.
    for (auto& [id, pending] : timers_)
        pending.timer->start(int(std::ceil(std::max(0.0, pending.due - current) * 1000.0)));
}

void QtScheduler::post(std::function<void()> fn) {
    // Under the lock, so shutDown() cannot slip between the check and the posting.
    std::lock_guard lock(mutex_);
    if (!accepting_) {
        dropLocked(std::move(fn));
        return;
    }
    QMetaObject::invokeMethod(&context_, std::move(fn), Qt::QueuedConnection);
}

void QtScheduler::runInBackground(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (!accepting_) {
        dropLocked(std::move(work));
        return;
    }
    pool_.start(std::move(work));
}

void QtScheduler::dropLocked(std::function<void()> fn) {
    dropped_.push_back(std::move(fn));
}

bool QtScheduler::isShutDown() const {
    std::lock_guard lock(mutex_);
    return !accepting_;
}

void QtScheduler::shutDown() {
    {
        std::lock_guard lock(mutex_);
        if (!accepting_) return;
        // The lock is released before the wait below, because background work that finishes calls
        // post(), which takes it.
        accepting_ = false;
    }
    // Whatever still runs in the background finishes first; its completion is dropped.
    pool_.waitForDone();

    // Destroying a waiting call may destroy a task, whose frame may cancel, post or schedule
    // again: all of that lands in dropped_, emptied until nothing is left.
    auto timers = std::move(timers_);
    // Emptied before the timers are deleted, so a cancelCall() made by a dying closure cannot
    // disturb the loop over them.
    timers_.clear();
    for (auto& [id, pending] : timers)
        delete pending.timer;
    QCoreApplication::removePostedEvents(&context_);
    for (;;) {
        std::vector<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            // Swapped out under the lock but destroyed after it, since a destructor may call
            // post() and lock again.
            dropped.swap(dropped_);
        }
        if (dropped.empty()) break;
    }
}

} // namespace mufflin::platform
