#include "model/PermissionWatch.hpp"

#include "audio/AudioPermission.hpp"
#include "platform/MainThread.hpp"
#include "platform/Observed.hpp"
#include "platform/input/InputState.hpp"

#include <algorithm>

namespace mufflin {

PermissionWatch::PermissionWatch(AudioPermission& permission, platform::InputState& input,
                                 std::function<void()> applyLevels, QObject* parent)
    : QObject(parent), permission_(permission), input_(input), applyLevels_(std::move(applyLevels)) {}

PermissionWatch::~PermissionWatch() = default;

const platform::Logger& PermissionWatch::log() {
    static const platform::Logger logger(QStringLiteral("Permission"));
    return logger;
}

bool PermissionWatch::isMouseButtonPressed() const {
    return input_.pressedMouseButtons() != 0;
}

void PermissionWatch::setAwaiting(bool awaiting) {
    platform::assignObserved(this, isAwaiting_, awaiting, &PermissionWatch::isAwaitingChanged);
}

void PermissionWatch::await() {
    platform::assertMainThread();
    if (isAwaiting_) return;
    setAwaiting(true);
    // It runs until the permission comes back; only the watch going cancels it.
    permissionWait_ = runPermissionWait(this);
}

Task PermissionWatch::runPermissionWait(QPointer<PermissionWatch> self) {
    Seconds interval = firstLookUpInterval;
    for (;;) {
        if (!self) co_return;
        if (self->permission_.refresh() == AudioPermission::State::allowed) {
            log().notice(QStringLiteral("System Audio Recording allowed; putting volumes back"));
            self->applyLevels_();
            self->setAwaiting(false);
            co_return;
        }
        const bool slept = co_await sleepFor(interval);
        if (!slept) co_return;
        interval = std::min(interval * 2, longestLookUpInterval);
    }
}

void PermissionWatch::waitForMouseUp() {
    platform::assertMainThread();
    if (mouseUpWait_.isRunning()) return;
    mouseUpWait_ = runMouseUpWait(this);
}

Task PermissionWatch::runMouseUpWait(QPointer<PermissionWatch> self) {
    while (self && self->isMouseButtonPressed()) {
        // Only the watch going cancels the wait (through its field).
        const bool slept = co_await sleepFor(mouseUpPollInterval);
        if (!slept || !self) co_return;
    }
    if (!self) co_return;
    // Done waiting: applying the levels may start the next wait in this field.
    self->mouseUpWait_.detach();
    // With no button held now, the taps that were put off start (and the system may ask).
    self->applyLevels_();
}

} // namespace mufflin
