/*
 * Simulated time is a number that moves only when a caller moves it, and calls wait in a map
 * ordered by due time, then id. A second map from id to due time lets a cancellation rebuild the
 * queue key, so both maps change together under one mutex. advance() and runPending() fix a
 * deadline, then take calls out one by one and run them unlocked, so a call may schedule or cancel
 * others.
 */
#include "platform/VirtualScheduler.hpp"

#include <algorithm>

namespace mufflin::platform {

VirtualScheduler::VirtualScheduler() : wallOrigin_(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC)) {}

VirtualScheduler::~VirtualScheduler() {
    // Dropping pending calls may destroy suspended tasks, whose frames may post or cancel
    // again; take the queue out first so that happens outside the lock.
    for (;;) {
        decltype(queue_) pending;
        {
            std::lock_guard lock(mutex_);
            pending.swap(queue_);
            dueById_.clear();
        }
        if (pending.empty()) break;
    }
}

Seconds VirtualScheduler::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

QDateTime VirtualScheduler::wallNow() const {
    std::lock_guard lock(mutex_);
    // The clock starts at 1000, so that offset comes off first: at 1090 the wall time is 09:01:30.
    return wallOrigin_.addMSecs(qint64((now_ - 1000.0) * 1000.0));
}

Scheduler::CallId VirtualScheduler::callAfter(Seconds delay, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    const CallId id = nextId_++;
    const Seconds due = now_ + std::max(0.0, delay);
    queue_.emplace(std::make_pair(due, id), std::move(fn));
    dueById_.emplace(id, due);
    return id;
}

void VirtualScheduler::cancelCall(CallId id) {
    // Declared outside the locked block so the captures are destroyed after unlocking; their
    // destructors may call back in, and the mutex is not recursive.
    std::function<void()> dropped;
    {
        std::lock_guard lock(mutex_);
        auto it = dueById_.find(id);
        if (it == dueById_.end()) return;
        auto q = queue_.find({it->second, id});
        if (q != queue_.end()) {
            dropped = std::move(q->second);
            queue_.erase(q);
        }
        dueById_.erase(it);
    }
}

void VirtualScheduler::post(std::function<void()> fn) {
    callAfter(0, std::move(fn));
}

void VirtualScheduler::runInBackground(std::function<void()> work) {
    work();
}

bool VirtualScheduler::runNextDueBy(Seconds deadline) {
    std::function<void()> fn;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return false;
        auto it = queue_.begin();
        if (it->first.first > deadline) return false;
        // After sleepMachine() a call can be overdue: due at 1005 with the clock at 1060, it runs
        // at 1060, never turning time back.
        now_ = std::max(now_, it->first.first);
        fn = std::move(it->second);
        dueById_.erase(it->first.second);
        queue_.erase(it);
    }
    fn();
    return true;
}

void VirtualScheduler::advance(Seconds seconds) {
    Seconds deadline;
    {
        std::lock_guard lock(mutex_);
        deadline = now_ + std::max(0.0, seconds);
    }
    while (runNextDueBy(deadline)) {
    }
    std::lock_guard lock(mutex_);
    // A call may itself have moved the clock beyond the deadline.
    now_ = std::max(now_, deadline);
}

void VirtualScheduler::runPending() {
    Seconds deadline;
    {
        std::lock_guard lock(mutex_);
        deadline = now_;
    }
    while (runNextDueBy(deadline)) {
    }
}

void VirtualScheduler::sleepMachine(Seconds seconds) {
    std::lock_guard lock(mutex_);
    now_ += std::max(0.0, seconds);
}

std::size_t VirtualScheduler::pendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace mufflin::platform
