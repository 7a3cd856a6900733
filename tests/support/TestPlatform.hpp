#pragma once
// TestPlatform: the simulated world a test runs in. Construct one as a fixture member;
// it installs the virtual scheduler (and the other stand-ins as they are added) for the
// test's lifetime and removes them afterwards.

#include "platform/Task.hpp"
#include "platform/VirtualScheduler.hpp"
#include "platform/system/Workspace.hpp"

namespace mufflin::test {

struct TestPlatform {
    platform::VirtualScheduler scheduler;
    platform::ScopedScheduler installedScheduler{scheduler};
    platform::Workspace workspace;
    platform::ScopedWorkspace installedWorkspace{workspace};

    // Runs everything due now, then lets `seconds` pass.
    void advance(Seconds seconds) { scheduler.advance(seconds); }
    void runPending() { scheduler.runPending(); }
};

} // namespace mufflin::test
