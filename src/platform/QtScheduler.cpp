#include "platform/QtScheduler.hpp"

#include <QMetaObject>
#include <QTimer>

#include <cmath>
#include <ctime>

namespace mufflin::platform {

QtScheduler::QtScheduler() { pool_.setMaxThreadCount(4); }

QtScheduler::~QtScheduler() {
    pool_.waitForDone();
    for (auto& [id, pending] : timers_) delete pending.timer;
}

Seconds QtScheduler::now() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QDateTime QtScheduler::wallNow() const { return QDateTime::currentDateTimeUtc(); }

Scheduler::CallId QtScheduler::callAfter(Seconds delay, std::function<void()> fn) {
    const CallId id = nextId_++;
    auto* timer = new QTimer(&context_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, &context_, [this, id, fn = std::move(fn)]() mutable {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        QTimer* t = it->second.timer;
        timers_.erase(it);
        auto run = std::move(fn);
        t->deleteLater();
        run();
    });
    timers_.emplace(id, Pending{timer, now() + std::max(0.0, delay)});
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
    for (auto& [id, pending] : timers_)
        pending.timer->start(int(std::ceil(std::max(0.0, pending.due - current) * 1000.0)));
}

void QtScheduler::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(&context_, std::move(fn), Qt::QueuedConnection);
}

void QtScheduler::runInBackground(std::function<void()> work) { pool_.start(std::move(work)); }

} // namespace mufflin::platform
