// VolumeController: letting go of the taps when the System Audio Recording permission turns
// out to be missing. Every tap goes at once, the tray icon is told, and PermissionWatch
// waits for the permission to come back.
#include "model/VolumeController.hpp"

namespace mufflin {

void VolumeController::releaseAllTaps(const QString& seenWith) {
    PermissionWatch::log().notice(
        QStringLiteral("No System Audio Recording permission (seen with %1); letting go of all taps")
            .arg(seenWith));
    // Failed-start counts, pending checks and messages stay: they are about the processes,
    // not about the permission.
    removeAllTaps();
    clearTapStartQueue();
    if (onPermissionNeeded) onPermissionNeeded();
    permissionWatch_.await();
}

} // namespace mufflin
