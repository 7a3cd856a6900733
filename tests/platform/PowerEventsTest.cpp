/*
 * Drives simulated sleep and wake on a virtual clock and checks when each signal reaches a
 * listener. The sleep signal comes inside the simulateSleep call, while the wake is queued and
 * needs runPending to be delivered.
 */
#include "platform/power/PowerEvents.hpp"

#include "platform/VirtualScheduler.hpp"
#include "support/QtPrinting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace mufflin::platform {
namespace {

using ::testing::ElementsAre;

TEST(PowerEventsTest, SleepIsHeardBeforeTheClocksMoveAndWakeAfterWhatFellDueMeanwhile) {
    VirtualScheduler scheduler;
    ScopedScheduler installed(scheduler);
    SimulatedPowerEvents power;
    QStringList heard;
    const auto note = [&](const QString& what) {
        // The time is read when the signal arrives, so each entry shows which side of the clock's
        // jump it fell on.
        heard << QStringLiteral("%1 at %2").arg(what).arg(scheduler.now());
    };
    QObject::connect(&power, &PowerEvents::willSleep, [&] { note("sleep"); });
    QObject::connect(&power, &PowerEvents::didWake, [&] { note("wake"); });
    // Due at 1010, in the middle of the sleep from 1000 to 1060. The jump itself runs no timers,
    // so it is heard late, at 1060, and still ahead of the wake.
    scheduler.callAfter(10, [&] { note("timer"); });

    const QDateTime wallBefore = scheduler.wallNow();
    power.simulateSleep(scheduler, 60);
    EXPECT_THAT(heard, ElementsAre("sleep at 1000"));
    EXPECT_EQ(scheduler.now(), 1060);
    EXPECT_EQ(wallBefore.secsTo(scheduler.wallNow()), 60);

    scheduler.runPending();
    EXPECT_THAT(heard, ElementsAre("sleep at 1000", "timer at 1060", "wake at 1060"));
}

TEST(PowerEventsTest, NothingArrivesFromEventsThatAreGone) {
    VirtualScheduler scheduler;
    ScopedScheduler installed(scheduler);
    auto power = std::make_unique<SimulatedPowerEvents>();
    int heard = 0;
    QObject::connect(power.get(), &PowerEvents::didWake, [&] { ++heard; });
    power->postDidWake();
    EXPECT_EQ(heard, 0); // never inside the call
    // The wake is still queued here; destroying its sender must cancel it, or runPending would
    // deliver it.
    power.reset();
    scheduler.runPending();
    EXPECT_EQ(heard, 0);
}

} // namespace
} // namespace mufflin::platform
