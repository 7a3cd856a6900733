#include "platform/Scheduler.hpp"

#include <atomic>
#include <cassert>

namespace mufflin::platform {

namespace {
std::atomic<Scheduler*> installed{nullptr};
std::atomic<std::thread::id> mainThread{};
} // namespace

Scheduler::~Scheduler() = default;

Scheduler& Scheduler::shared() {
    Scheduler* s = installed.load(std::memory_order_acquire);
    assert(s && "no scheduler installed");
    return *s;
}

bool Scheduler::isInstalled() { return installed.load(std::memory_order_acquire) != nullptr; }

void Scheduler::install(Scheduler* scheduler) {
    installed.store(scheduler, std::memory_order_release);
    if (scheduler) mainThread.store(std::this_thread::get_id());
}

bool Scheduler::isMainThread() { return std::this_thread::get_id() == mainThread.load(); }

ScopedScheduler::ScopedScheduler(Scheduler& scheduler) : previous_(installed.load()) {
    Scheduler::install(&scheduler);
}

ScopedScheduler::~ScopedScheduler() { Scheduler::install(previous_); }

} // namespace mufflin::platform
