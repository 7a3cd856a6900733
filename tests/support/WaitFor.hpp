#pragma once
// waitFor: for the threaded tests only (everything else runs on virtual time), waiting for
// something that real threads do.

#include "support/Patience.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace mufflin::test {

// Polls `condition` every millisecond, doing `meanwhile` between polls, for at most the patience.
template <class Condition> bool waitFor(Condition condition, const std::function<void()>& meanwhile = {}) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        if (meanwhile) meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace mufflin::test
