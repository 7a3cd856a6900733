#include "platform/power/PowerEvents.hpp"

#include "platform/VirtualScheduler.hpp"

#include <QPointer>

#include <cassert>

namespace mufflin::platform {

namespace {
PowerEvents* installed = nullptr;
} // namespace

PowerEvents::PowerEvents(QObject* parent) : QObject(parent) {}

PowerEvents::~PowerEvents() = default;

PowerEvents& PowerEvents::shared() {
    assert(installed && "no power events installed");
    return *installed;
}

bool PowerEvents::isInstalled() {
    return installed != nullptr;
}

void PowerEvents::install(PowerEvents* events) {
    installed = events;
}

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
    scheduler.runPending();
    scheduler.sleepMachine(seconds);
    postDidWake();
}

ScopedPowerEvents::ScopedPowerEvents(PowerEvents& events) : previous_(installed) {
    PowerEvents::install(&events);
}
ScopedPowerEvents::~ScopedPowerEvents() {
    PowerEvents::install(previous_);
}

} // namespace mufflin::platform
