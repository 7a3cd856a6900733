#pragma once
// PowerEvents: tells the program when the machine is about to sleep and when it has woken.
// The quiet break notes the moment the machine goes to sleep and, on waking, measures the
// time asleep on the scheduler's continuous clock (which keeps counting while asleep).
//
// Both notifications arrive queued on the main loop, never inside the call that caused
// them. SimulatedPowerEvents is driven by the test or the demo; LogindPowerEvents
// (LogindPowerEvents.hpp) follows the login manager's sleep signal on the system bus. One shared instance,
// installed by main or the test fixture; main thread only.

#include "platform/Installed.hpp"
#include "platform/Scheduler.hpp"

#include <QObject>

#include <functional>

namespace mufflin::platform {

class VirtualScheduler;

class PowerEvents : public QObject, public Installed<PowerEvents> {
    Q_OBJECT
public:
    ~PowerEvents() override;

signals:
    void willSleep();
    void didWake();

protected:
    explicit PowerEvents(QObject* parent = nullptr);
    // Queue the notification on the main loop; nothing arrives once this object is gone.
    // afterDelivery runs once the will-sleep observers have run (not when it never arrives).
    void postWillSleep(std::function<void()> afterDelivery = {});
    void postDidWake();
};

class SimulatedPowerEvents final : public PowerEvents {
    Q_OBJECT
public:
    explicit SimulatedPowerEvents(QObject* parent = nullptr) : PowerEvents(parent) {}

    using PowerEvents::postDidWake;
    using PowerEvents::postWillSleep;

    // The machine sleeps for `seconds`: will-sleep is delivered (with everything already
    // due), both clocks move on by `seconds` without running anything, and did-wake is
    // queued. It arrives, after whatever fell due while asleep, at the next advance() or
    // runPending(), so a test can say what the user did on waking before the program hears.
    void simulateSleep(VirtualScheduler& scheduler, Seconds seconds);
};

// Installs power events for the lifetime of this object and restores the previous ones.
using ScopedPowerEvents = ScopedInstall<PowerEvents>;

} // namespace mufflin::platform
