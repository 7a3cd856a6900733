#pragma once
// Updater: the program's side of the self-update framework. It answers the controller's
// questions (the feed, gentle reminders of scheduled updates) and, before the framework
// shows an update it found on its schedule, asks on a later turn of the main loop for the
// program to be brought to the front (activationRequested); an update the user asked for,
// or one the framework will not show itself, needs nothing.
//
// The application makes it at start-up with the controller, which it starts only when the
// build carries an update key (this build does not: so here it never checks), and keeps
// both for the life of the program. Main thread.

#include "platform/Task.hpp"
#include "platform/update/UpdateController.hpp"

#include <QObject>

namespace mufflin {

class Updater final : public QObject, public platform::UpdateController::Delegate {
    Q_OBJECT

public:
    // Becomes the controller's delegate; the controller outlives it.
    explicit Updater(platform::UpdateController& controller, QObject* parent = nullptr);
    ~Updater() override;

    platform::UpdateController& controller() const { return controller_; }

    QString feedURL() const override;
    bool allowsGentleReminders() const override { return true; }
    void willShowUpdate(bool handledByInterface, bool userInitiated) override;

signals:
    // The framework is about to show an update: the program comes forward (its windows'
    // activation).
    void activationRequested();

private:
    // Held in activation_, so the updater going cancels it.
    static Task activateLater(Updater* self);

    platform::UpdateController& controller_;
    Task activation_;
};

} // namespace mufflin
