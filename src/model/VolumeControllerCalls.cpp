// VolumeController: the apps ignored for calls. Detecting the call and ducking the other
// apps are CallDucking's.
#include "model/VolumeController.hpp"

#include "platform/MainThread.hpp"

namespace mufflin {

void VolumeController::setIgnoresCalls(bool ignores, const QString& appID) {
    platform::assertMainThread();
    QSet<QString> ignored = callIgnoredAppIDs_;
    if (ignores)
        ignored.insert(appID);
    else
        ignored.remove(appID);
    setCallIgnoredAppIDs(ignored);
    if (const auto app = listedApp(appID)) applyLevel(*app);
    calls_.update();
    scheduleBoostTeardown();
}

} // namespace mufflin
