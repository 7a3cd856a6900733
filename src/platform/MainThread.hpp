#pragma once
// The model and the platform services keep no locks: their state is read and changed on the
// main thread, the one that installed the Scheduler. assertMainThread() at an entry point
// stops a debug build at the first call from any other thread.

#include "platform/Scheduler.hpp"

#include <cassert>

namespace mufflin::platform {

inline void assertMainThread() {
    assert(Scheduler::isMainThread());
}

} // namespace mufflin::platform
