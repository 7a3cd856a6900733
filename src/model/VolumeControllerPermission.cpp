// VolumeController: permission loss and recovery. When the System Audio Recording
// permission turns out to be missing, every tap goes at once and the status item is told.
#include "model/VolumeController.hpp"

namespace mufflin {

void VolumeController::releaseAllTaps(const QString& seenWith) {
    permissionLog().notice(
        QStringLiteral("No System Audio Recording permission (seen with %1); letting go of all taps")
            .arg(seenWith));
    removeAllTaps();
    if (onPermissionNeeded) onPermissionNeeded();
    awaitPermission();
}

void VolumeController::awaitPermission() {
    // Looking the permission up again at growing intervals comes with the recovery; until
    // then the next application of a level tries again.
}

void VolumeController::waitForMouseUp() {
    // Taps put off while a button is held start at the next application of their app's
    // level; the wait that re-applies every app once the buttons are up comes later.
}

} // namespace mufflin
