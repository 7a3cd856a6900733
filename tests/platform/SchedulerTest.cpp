/*
 * Drives timed calls and coroutine tasks with a virtual clock, so delays of many seconds pass at
 * once and in a known order. Calls and tasks wait in the scheduler until a test calls
 * runPending(), for what is due now, or advance(), which also moves the clock. The coroutines are
 * handed no scheduler, so one has to be installed before a task is made. Most tests append to a
 * log and compare its exact order.
 */
#include "platform/Task.hpp"
#include "platform/VirtualScheduler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mufflin;
using platform::VirtualScheduler;

namespace {

struct SchedulerTest : ::testing::Test {
    VirtualScheduler scheduler;
    // Declared after the scheduler, so it is destroyed first and the installation never outlives
    // what it refers to.
    platform::ScopedScheduler installed{scheduler};
    std::vector<std::string> log;
};

// The name is taken by value because the coroutine keeps it across suspensions; the log is a
// reference and has to outlive the task.
Task sleeper(std::vector<std::string>& log, std::string name, Seconds delay) {
    log.push_back(name + " start");
    const bool completed = co_await sleepFor(delay);
    log.push_back(name + (completed ? " woke" : " cancelled"));
    // A cancelled sleep returns false instead of throwing, so the body runs on and has to ask
    // before going further.
    if (co_await isCancelled()) co_return;
    log.push_back(name + " done");
}

Async<int> doubledLater(int value) {
    co_await sleepFor(1.0);
    co_return value * 2;
}

Async<void> failLater() {
    co_await sleepFor(0.1);
    throw std::runtime_error("boom");
}

} // namespace

// Zero-delay calls and posts share one queue, so the post stays between the two calls, and the one
// due at 0.5 waits for advance().
TEST_F(SchedulerTest, ZeroDelayCallsNeverRunInlineAndKeepTheirOrder) {
    scheduler.callAfter(0, [&] { log.push_back("a"); });
    scheduler.post([&] { log.push_back("b"); });
    scheduler.callAfter(0.5, [&] { log.push_back("late"); });
    scheduler.callAfter(0, [&] { log.push_back("c"); });
    EXPECT_TRUE(log.empty());
    scheduler.runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    scheduler.advance(0.5);
    EXPECT_EQ(log.back(), "late");
}

TEST_F(SchedulerTest, CallsDueAtTheSameInstantRunInSchedulingOrderAndSeeTheirOwnTime) {
    std::vector<double> times;
    scheduler.callAfter(2, [&] {
        log.push_back("x");
        times.push_back(scheduler.now());
    });
    scheduler.callAfter(1, [&] {
        log.push_back("first");
        times.push_back(scheduler.now());
        // Made at 1 s with a delay of 1 s, this falls due at 2 s together with "x", and runs after
        // it because it was scheduled later.
        scheduler.callAfter(1, [&] { log.push_back("y"); });
    });
    const double start = scheduler.now();
    scheduler.advance(5);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "x", "y"}));
    EXPECT_DOUBLE_EQ(times[0] - start, 1);
    EXPECT_DOUBLE_EQ(times[1] - start, 2);
    EXPECT_DOUBLE_EQ(scheduler.now() - start, 5);
}

TEST_F(SchedulerTest, ACancelledCallDoesNotRun) {
    auto id = scheduler.callAfter(1, [&] { log.push_back("never"); });
    scheduler.cancelCall(id);
    // Cancelling an id a second time has to be harmless.
    scheduler.cancelCall(id);
    scheduler.advance(2);
    EXPECT_TRUE(log.empty());
}

TEST_F(SchedulerTest, ATaskStartsOnTheMainLoopNotInline) {
    Task t = sleeper(log, "t", 1);
    EXPECT_TRUE(log.empty());
    scheduler.runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"t start"}));
    scheduler.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"t start", "t woke", "t done"}));
    EXPECT_FALSE(t.isRunning());
}

TEST_F(SchedulerTest, ReplacingTheFieldCancelsTheOldTaskWhichEndsItsSleepWithoutError) {
    Task field = sleeper(log, "old", 10);
    scheduler.runPending();
    // The right-hand side is built before the assignment cancels the old task, which puts the new
    // start ahead of the old one's wake-up.
    field = sleeper(log, "new", 1);
    scheduler.runPending();
    // The new task was queued before the old one was told to stop.
    EXPECT_EQ(log, (std::vector<std::string>{"old start", "new start", "old cancelled"}));
    scheduler.advance(1);
    EXPECT_EQ(log.back(), "new done");
    scheduler.advance(20);
    // The five are old start, new start, old cancelled, new woke and new done; the advance passes
    // the old 10 s deadline and adds nothing.
    EXPECT_EQ(log.size(), 5u);
}

TEST_F(SchedulerTest, ACancelledTaskSleepsNoMore) {
    // The log is a parameter, not a capture: the lambda is gone after this statement, while the
    // coroutine starts later and keeps only its parameters.
    Task t = [](std::vector<std::string>& log) -> Task {
        co_await sleepFor(5);
        const bool second = co_await sleepFor(5);
        log.push_back(second ? "slept" : "skipped");
    }(log);
    scheduler.runPending();
    t.cancel();
    // The clock stands still here: the first sleep is cut short and the second returns false at
    // once.
    scheduler.runPending();
    EXPECT_EQ(log, (std::vector<std::string>{"skipped"}));
}

TEST_F(SchedulerTest, AwaitedCoroutinesReturnValuesShareCancellationAndRethrow) {
    int result = 0;
    bool caught = false;
    Task t = [](int& result, bool& caught) -> Task {
        result = co_await doubledLater(21);
        try {
            co_await failLater();
        } catch (const std::runtime_error&) {
            caught = true;
        }
    }(result, caught);
    // Covers both sleeps, 1.0 s for the doubling of 21 and 0.1 s before the throw.
    scheduler.advance(1.1);
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(caught);

    std::vector<std::string> inner;
    Task nested = [](std::vector<std::string>& inner) -> Task {
        auto child = []() -> Async<bool> { co_return co_await sleepFor(30); };
        inner.push_back((co_await child()) ? "slept" : "cut short");
    }(inner);
    scheduler.runPending();
    // Only the outer task is cancelled, yet the 30 s sleep inside the awaited child ends too.
    nested.cancel();
    scheduler.runPending();
    EXPECT_EQ(inner, (std::vector<std::string>{"cut short"}));
}

TEST_F(SchedulerTest, BackgroundWorkHandsItsResultBackThroughTheQueue) {
    std::string got;
    Task t = [](std::string& got) -> Task {
        got = co_await inBackground([] { return std::string("read"); });
    }(got);
    scheduler.runPending();
    EXPECT_EQ(got, "read");
}

TEST(SchedulerLifetime, TasksStillWaitingWhenTheSchedulerGoesAreDestroyed) {
    struct Probe {
        int* alive;
        explicit Probe(int* a) : alive(a) { ++*alive; }
        ~Probe() { --*alive; }
    };
    int alive = 0;
    {
        VirtualScheduler scheduler;
        platform::ScopedScheduler installed(scheduler);
        Task t = [](int* alive) -> Task {
            Probe p(alive);
            co_await sleepFor(100);
        }(&alive);
        // The handle is destroyed before the scheduler, so the task is let go first and it is the
        // scheduler's end that destroys the waiting coroutine and its Probe.
        t.detach();
        scheduler.runPending();
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}
