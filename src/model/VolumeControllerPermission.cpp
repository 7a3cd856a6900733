// VolumeController: permission loss and recovery. When the System Audio Recording
// permission turns out to be missing, every tap goes at once, the status item is told, and
// one wait looks the permission up again at growing intervals until it is allowed, then
// puts every level back. While the permission is still unknown no tap starts under a held
// mouse button (starting one may bring up the system's question mid-drag); the taps wait
// for the buttons to go up.
#include "model/VolumeController.hpp"

#include "audio/AudioPermission.hpp"
#include "platform/input/InputState.hpp"

#include <algorithm>

namespace mufflin {

bool VolumeController::isMouseButtonPressed() {
    return platform::InputState::isInstalled() && platform::InputState::shared().pressedMouseButtons() != 0;
}

void VolumeController::releaseAllTaps(const QString& seenWith) {
    permissionLog().notice(
        QStringLiteral("No System Audio Recording permission (seen with %1); letting go of all taps")
            .arg(seenWith));
    // Failed-start counts, pending checks and messages stay: they are about the processes,
    // not about the permission.
    removeAllTaps();
    clearTapStartQueue();
    if (onPermissionNeeded) onPermissionNeeded();
    awaitPermission();
}

void VolumeController::awaitPermission() {
    if (isAwaitingPermission_) return;
    setIsAwaitingPermission(true);
    // It runs until the permission comes back; only the controller going cancels it.
    permissionWait_ = runPermissionWait(this);
}

Task VolumeController::runPermissionWait(QPointer<VolumeController> self) {
    Seconds interval = firstPermissionLookUpInterval;
    for (;;) {
        if (!self) co_return;
        if (AudioPermission::shared().refresh() == AudioPermission::State::allowed) {
            permissionLog().notice(QStringLiteral("System Audio Recording allowed; putting volumes back"));
            self->applyLevels(self->allApps());
            self->setIsAwaitingPermission(false);
            co_return;
        }
        const bool slept = co_await sleepFor(interval);
        if (!slept) co_return;
        interval = std::min(interval * 2, longestPermissionLookUpInterval);
    }
}

void VolumeController::waitForMouseUp() {
    if (mouseUpWait_.isRunning()) return;
    mouseUpWait_ = runMouseUpWait(this);
}

Task VolumeController::runMouseUpWait(QPointer<VolumeController> self) {
    while (isMouseButtonPressed()) {
        // Only the controller going cancels the wait (through its field).
        const bool slept = co_await sleepFor(mouseUpPollInterval);
        if (!slept || !self) co_return;
    }
    if (!self) co_return;
    // Done waiting: applying the levels may start the next wait in this field.
    self->mouseUpWait_.detach();
    // With no button held now, the taps that were put off start (and the system may ask).
    self->applyLevels(self->allApps());
}

} // namespace mufflin
