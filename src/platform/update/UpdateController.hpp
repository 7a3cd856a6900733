#pragma once
// UpdateController: the stand-in for the self-update framework's updater controller. It is
// inert: it never downloads, installs or runs anything. It is made unstarted, and starting
// it only records that it would now check on its schedule. A build without the bundle's
// update key never starts it (the program's own path for such a build), so the stand-in
// mostly answers "not started".
//
// One shared instance, made on first use; main thread.

namespace mufflin::platform {

class UpdateController {
public:
    static UpdateController& shared();
    // Drops the shared instance, so the next shared() makes a fresh, unstarted one (tests).
    static void releaseShared();

    bool isStarted() const { return started_; }
    void start();

private:
    bool started_ = false;
};

} // namespace mufflin::platform
