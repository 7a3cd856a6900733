/*
 * Posts both notifications as scheduler tasks that hold the sender through a QPointer, so a task
 * outliving it emits nothing.
 */
#include "platform/power/PowerEvents.hpp"

#include "platform/VirtualScheduler.hpp"

#include <QPointer>

namespace mufflin::platform {

PowerEvents::PowerEvents(QObject* parent) : QObject(parent) {}

PowerEvents::~PowerEvents() = default;

void PowerEvents::postWillSleep(std::function<void()> afterDelivery) {
    Scheduler::shared().post([self = QPointer<PowerEvents>(this), after = std::move(afterDelivery)] {
        if (!self) return;
        emit self->willSleep();
        if (after) after();
    });
}

void PowerEvents::postDidWake() {
    Scheduler::shared().post([self = QPointer<PowerEvents>(this)] {
        if (self) emit self->didWake();
    });
}

void SimulatedPowerEvents::simulateSleep(VirtualScheduler& scheduler, Seconds seconds) {
    postWillSleep();
    // Delivers will-sleep before the clocks jump, so observers read the time at which sleep began.
    scheduler.runPending();
    scheduler.sleepMachine(seconds);
    postDidWake();
}

} // namespace mufflin::platform
