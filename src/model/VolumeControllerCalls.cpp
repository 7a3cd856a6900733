// VolumeController: call detection and ducking. For now nothing counts as a call, so no
// app is ducked and the duck level stays 1.
#include "model/VolumeController.hpp"

#include "features/QuietBreakGuard.hpp"

namespace mufflin {

void VolumeController::updateCallState() {}

std::optional<AudioApp> VolumeController::findCallApp() const {
    return std::nullopt;
}

QString VolumeController::callDisplayName(const AudioApp& app, const QList<AudioApp>&) {
    return app.name;
}

void VolumeController::startDuckFade(float target, Seconds, std::function<void()> completion) {
    setDuckLevel(target);
    if (completion) completion();
}

void VolumeController::setIgnoresCalls(bool ignores, const QString& appID) {
    QSet<QString> ignored = callIgnoredAppIDs_;
    if (ignores)
        ignored.insert(appID);
    else
        ignored.remove(appID);
    setCallIgnoredAppIDs(ignored);
    if (const auto app = listedApp(appID)) applyLevel(*app);
    updateCallState();
    scheduleBoostTeardown();
}

void VolumeController::defaultsChanged() {
    quietBreak_->reloadSettings();
    updateCallState();
}

void VolumeController::finishCall() {
    if (callAppID_) setCallAppID(std::nullopt);
    scheduleBoostTeardown();
}

} // namespace mufflin
