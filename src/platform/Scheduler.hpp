#pragma once
// Scheduler: the one place every wait in the program goes through.
//
// It owns two clocks (a continuous clock that keeps counting while the machine sleeps,
// and the wall clock), runs callbacks on the main thread after a delay, accepts work
// posted from any thread, and runs background work whose result comes back to the main
// thread by value. Production uses the Qt event loop (QtScheduler); tests install a
// VirtualScheduler that they advance by hand, so time-based behaviour runs instantly
// and in a fixed order.
//
// Waiting code is written as C++20 coroutines on top of this class (see Task.hpp);
// nothing else in the program calls sleep, QTimer or a steady clock directly.
//
// One scheduler is installed per process (main or a test fixture) and reached through
// Scheduler::shared(). It lives on the main thread; post() and runInBackground() may be
// called from any thread.

#include "platform/Installed.hpp"

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <thread>

namespace mufflin::platform {

using Seconds = double;

class Scheduler : public Installed<Scheduler> {
public:
    using CallId = std::uint64_t;

    virtual ~Scheduler();

    // Installing makes the calling thread the main thread.
    static void install(Scheduler* scheduler);
    static bool isMainThread();

    // Continuous clock in seconds from an arbitrary origin; counts time asleep.
    virtual Seconds now() const = 0;
    // Wall clock.
    virtual QDateTime wallNow() const = 0;

    // Runs fn on the main thread once `delay` has passed on the continuous clock.
    // Never runs inline, even for a delay of zero. Main thread only.
    virtual CallId callAfter(Seconds delay, std::function<void()> fn) = 0;
    // Cancels a call that has not run yet; unknown or finished ids are ignored.
    virtual void cancelCall(CallId id) = 0;
    // Queues fn on the main thread. Any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs work off the main thread. Any thread. Work that has a result hands it back
    // with post(); see inBackground() in Task.hpp for the usual way.
    virtual void runInBackground(std::function<void()> work) = 0;

protected:
    Scheduler() = default;
};

using ScopedScheduler = ScopedInstall<Scheduler>;

} // namespace mufflin::platform
