#pragma once
// TestPlatform: the simulated world a test runs in. Construct one as a fixture member;
// it installs the virtual scheduler, an in-memory defaults store and a log capture (and
// the other stand-ins as they are added) for the test's lifetime and removes them
// afterwards. The capture keeps stderr quiet; assert on its lines instead.

#include "platform/Log.hpp"
#include "platform/Task.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VirtualScheduler.hpp"
#include "platform/system/Workspace.hpp"

namespace mufflin::test {

struct TestPlatform {
    // First: the others post through it while they live and go.
    platform::VirtualScheduler scheduler;
    platform::ScopedScheduler installedScheduler{scheduler};
    // Before the stores, so it also hears what they log on the way out.
    platform::LogCapture capture;
    platform::UserDefaults defaults;
    platform::ScopedUserDefaults installedDefaults{defaults};
    platform::Workspace workspace;
    platform::ScopedWorkspace installedWorkspace{workspace};

    // Runs everything due now, then lets `seconds` pass.
    void advance(Seconds seconds) { scheduler.advance(seconds); }
    void runPending() { scheduler.runPending(); }
};

} // namespace mufflin::test
