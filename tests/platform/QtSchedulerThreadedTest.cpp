// The production scheduler's way out: background work that finishes while the scheduler
// shuts down hands back nothing, and what it would have resumed is destroyed on the main
// thread. A real thread pool; no time passes on purpose: the workers wait for the shutdown
// itself.
#include "platform/QtScheduler.hpp"
#include "platform/Task.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace mufflin;

namespace {

// Notes where it was destroyed.
struct Witness {
    std::thread::id* destroyedOn;
    ~Witness() { *destroyedOn = std::this_thread::get_id(); }
};

void waitForShutDown(const platform::QtScheduler& scheduler) {
    while (!scheduler.isShutDown())
        std::this_thread::yield();
}

TEST(QtSchedulerShutDown, ACompletionThatArrivesAfterIsDroppedOnTheMainThreadNeverRun) {
    platform::QtScheduler scheduler;
    platform::ScopedScheduler installed(scheduler);
    std::atomic<bool> ran{false};
    std::thread::id destroyedOn;
    scheduler.runInBackground([&] {
        waitForShutDown(scheduler);
        auto witness = std::shared_ptr<Witness>(new Witness{&destroyedOn});
        scheduler.post([&ran, witness] { ran = true; });
    });
    scheduler.shutDown();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
}

TEST(QtSchedulerShutDown, ATaskWaitingForBackgroundWorkIsDestroyedNotResumed) {
    platform::QtScheduler scheduler;
    platform::ScopedScheduler installed(scheduler);
    bool resumed = false;
    std::thread::id destroyedOn;
    Task task = [](platform::QtScheduler& scheduler, bool& resumed, std::thread::id* destroyedOn) -> Task {
        Witness witness{destroyedOn};
        auto work = inBackground([&scheduler] {
            waitForShutDown(scheduler);
            return 1;
        });
        co_await work;
        resumed = true;
    }(scheduler, resumed, &destroyedOn);
    QCoreApplication::processEvents(); // the task starts and hands its work to the pool
    scheduler.shutDown();
    QCoreApplication::processEvents();
    EXPECT_FALSE(resumed);
    EXPECT_EQ(destroyedOn, std::this_thread::get_id());
    EXPECT_FALSE(task.isRunning());
}

TEST(QtSchedulerShutDown, NothingIsTakenAfterwards) {
    platform::QtScheduler scheduler;
    platform::ScopedScheduler installed(scheduler);
    scheduler.shutDown();
    bool ran = false;
    scheduler.post([&] { ran = true; });
    scheduler.callAfter(0, [&] { ran = true; });
    scheduler.runInBackground([&] { ran = true; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

} // namespace
