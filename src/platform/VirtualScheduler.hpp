#pragma once
// VirtualScheduler: the scheduler tests install. Time moves only when the test advances
// it; calls due at the same instant run in the order they were scheduled; a zero-delay
// call never runs inline. Background work runs on the calling thread when submitted and
// its result arrives through the queue, so every run is deterministic. post() is safe
// from any thread (IO threads of the simulated audio server use it).

#include "platform/Scheduler.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace mufflin::platform {

class VirtualScheduler final : public Scheduler {
public:
    VirtualScheduler();
    ~VirtualScheduler() override;

    Seconds now() const override;
    QDateTime wallNow() const override;
    CallId callAfter(Seconds delay, std::function<void()> fn) override;
    void cancelCall(CallId id) override;
    void post(std::function<void()> fn) override;
    void runInBackground(std::function<void()> work) override;

    // Runs everything due up to now + seconds, moving the clocks to each call's time,
    // then leaves the clocks at now + seconds.
    void advance(Seconds seconds);
    // Runs everything due now, including what those calls queue for now.
    void runPending();
    // Moves both clocks without running anything in between, as when the machine sleeps:
    // what fell due while asleep runs at the next advance() or runPending().
    void sleepMachine(Seconds seconds);
    // Number of calls waiting to run.
    std::size_t pendingCount() const;

private:
    bool runNextDueBy(Seconds deadline);

    mutable std::mutex mutex_;
    Seconds now_ = 1000.0;
    QDateTime wallOrigin_;
    CallId nextId_ = 1;
    // (due, sequence) -> call; the sequence is the id, which grows monotonically.
    std::map<std::pair<Seconds, CallId>, std::function<void()>> queue_;
    std::map<CallId, Seconds> dueById_;
};

} // namespace mufflin::platform
