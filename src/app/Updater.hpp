#pragma once
// Updater: the program's side of the self-update framework and the one way to reach its
// controller. It answers the controller's questions (the feed, gentle reminders of
// scheduled updates) and, before the framework shows an update it found on its schedule,
// brings the program to the front on a later turn of the main loop; an update the user
// asked for, or one the framework will not show itself, needs nothing.
//
// The controller is made unstarted; the application starts it at launch only when the
// build carries an update key, which this build does not: so here it never checks.
// One shared instance made on first use; main thread.

#include "platform/Task.hpp"
#include "platform/update/UpdateController.hpp"

#include <functional>

namespace mufflin {

class Updater final : public platform::UpdateController::Delegate {
public:
    static Updater& shared();
    // Drops the shared instance (tests).
    static void releaseShared();

    explicit Updater(platform::UpdateController& controller);
    ~Updater() override;

    platform::UpdateController& controller() const { return controller_; }

    // Brings the program to the front (production: its windows' activation).
    std::function<void()> activateForUpdate;

    QString feedURL() const override;
    bool allowsGentleReminders() const override { return true; }
    void willShowUpdate(bool handledByInterface, bool userInitiated) override;

private:
    // Held in activation_, so the updater going cancels it.
    static Task activateLater(Updater* self);

    platform::UpdateController& controller_;
    Task activation_;
};

} // namespace mufflin
