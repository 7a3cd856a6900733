/*
 * Installs the process's scheduler and records the installing thread, which isMainThread()
 * compares with its caller; installing null leaves that record as it was.
 */
#include "platform/Scheduler.hpp"

#include <atomic>

namespace mufflin::platform {

namespace {
std::atomic<std::thread::id> mainThread{};
} // namespace

Scheduler::~Scheduler() = default;

void Scheduler::install(Scheduler* scheduler) {
    Installed<Scheduler>::install(scheduler);
    if (scheduler) mainThread.store(std::this_thread::get_id());
}

bool Scheduler::isMainThread() {
    return std::this_thread::get_id() == mainThread.load();
}

} // namespace mufflin::platform
