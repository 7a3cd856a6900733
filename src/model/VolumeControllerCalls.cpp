// VolumeController: call detection and ducking. While an app uses the microphone (and the
// user turned ducking on) the other apps fade down to a share of their level over 0.5 s;
// 1.5 s after the microphone goes quiet they come back over 1.2 s. The duck itself is one
// number, duckLevel, which the gain of every ducked tap squares.
#include "model/VolumeController.hpp"

#include "model/Preferences.hpp"
#include "platform/UserDefaults.hpp"

#include <algorithm>

namespace mufflin {

namespace {

const QString screenRecordingID = QStringLiteral("com.apple.replayd");
const QString faceTimeHelperID = QStringLiteral("com.apple.avconferenced");
const QString phoneID = QStringLiteral("com.apple.mobilephone");

bool ducksDuringCalls() {
    return platform::UserDefaults::standard().boolForKey(QStringLiteral("ducksDuringCalls"));
}

bool ducksDuringScreenSharing() {
    return platform::UserDefaults::standard().boolForKey(QStringLiteral("ducksDuringScreenSharing"));
}

// What finding the call and the duck read.
const QStringList& callSettingKeys() {
    static const QStringList keys{QStringLiteral("ducksDuringCalls"),
                                  QStringLiteral("ducksDuringSystemCalls"),
                                  QStringLiteral("ducksDuringScreenSharing"), QStringLiteral("duckLevel")};
    return keys;
}

} // namespace

// ---- Finding the call -----------------------------------------------------------------------

std::optional<AudioApp> VolumeController::findCallApp() const {
    if (!ducksDuringCalls()) return std::nullopt;
    const bool systemCalls = Preferences::ducksDuringSystemCalls();
    QList<AudioApp> candidates;
    for (const AudioApp& app : allApps()) {
        if (!app.isUsingInput || callIgnoredAppIDs_.contains(app.id)) continue;
        if (!systemCalls && systemCallAppIDs().contains(app.id)) continue;
        candidates.append(app);
    }
    // Screen recording holds the microphone for as long as it runs: any real call wins.
    for (const AudioApp& app : candidates)
        if (app.id != screenRecordingID) return app;
    if (ducksDuringScreenSharing() && !candidates.isEmpty()) return candidates.first();
    return std::nullopt;
}

QString VolumeController::callDisplayName(const AudioApp& app, const QList<AudioApp>& listedApps) {
    if (app.id == screenRecordingID) return QStringLiteral("screen sharing");
    if (app.id == faceTimeHelperID) {
        // The same helper carries FaceTime and phone calls.
        const bool phone = std::any_of(listedApps.begin(), listedApps.end(),
                                       [](const AudioApp& listed) { return listed.id == phoneID; });
        return phone ? QStringLiteral("Phone") : QStringLiteral("FaceTime");
    }
    return app.name;
}

float VolumeController::duckTarget() {
    const std::optional<double> stored = Preferences::storedDouble(QStringLiteral("duckLevel"));
    if (!stored) return float(defaultDuckLevel);
    // Zero or less (or not a number): silence.
    if (!(*stored > 0)) return 0.0f;
    return float(std::min(*stored, maxDuckLevel));
}

// ---- Starting and ending a call -------------------------------------------------------------

void VolumeController::updateCallState() {
    const std::optional<AudioApp> found = findCallApp();
    if (!found) {
        if (!callAppID_ || duckRelease_.isRunning()) return;
        // Ducking just turned off: no reason to wait.
        duckRelease_ = runDuckRelease(this, ducksDuringCalls() ? callGrace : 0.0);
        return;
    }

    if (found->id != callAppID_)
        callsLog().info(QStringLiteral("Call started by %1 (%2)").arg(found->name, found->id));
    // A call that comes back within the grace goes on without a fade back.
    duckRelease_.cancel();

    // Which apps the duck leaves alone depends on the call app: when the call moves to
    // another app, both are put at their new level now rather than at the next fade step,
    // which may never come when the duck already sits at its target.
    QSet<QString> exemptBefore;
    const QList<AudioApp> listed = allApps();
    for (const AudioApp& app : listed)
        if (isDuckExempt(app.id)) exemptBefore.insert(app.id);
    setCallAppID(found->id);
    setCallAppName(callDisplayName(*found, listed));
    QList<AudioApp> moved;
    for (const AudioApp& app : listed)
        if (isDuckExempt(app.id) != exemptBefore.contains(app.id)) moved.append(app);
    applyLevels(moved);

    startDuckFade(duckTarget(), duckInDuration);
}

Task VolumeController::runDuckRelease(QPointer<VolumeController> self, Seconds grace) {
    const bool slept = co_await sleepFor(grace);
    if (!slept || !self) co_return;
    self->duckRelease_.detach();
    self->setCallAppName(std::nullopt);
    // The call app stays exempt while the others come back up.
    const auto finish = [self] {
        if (self) self->finishCall();
    };
    self->startDuckFade(1.0f, duckOutDuration, finish);
}

void VolumeController::finishCall() {
    if (callAppID_) setCallAppID(std::nullopt);
    // Taps that only the duck needed go.
    scheduleBoostTeardown();
}

// ---- Fading ------------------------------------------------------------------------------------

void VolumeController::startDuckFade(float target, Seconds duration, std::function<void()> completion) {
    // A fade heading elsewhere goes first, also when the duck already sits at the target: a
    // fade-in left running would otherwise duck every app with no call on.
    if (duckFade_.isRunning() && duckFadeTarget_ != target) duckFade_.cancel();
    if (target == duckLevel_) {
        if (completion) completion();
        return;
    }
    const int steps = std::max(1, int(duration / duckStepInterval));
    duckFadeTarget_ = target;
    duckFade_ = runDuckFade(this, duckLevel_, target, steps, std::move(completion));
}

Task VolumeController::runDuckFade(QPointer<VolumeController> self, float start, float target, int steps,
                                   std::function<void()> completion) {
    // A fade replaced before it began takes no step.
    const bool replacedBeforeStart = co_await isCancelled();
    if (replacedBeforeStart) co_return;
    for (int i = 1; i <= steps; ++i) {
        if (!self) co_return;
        // Smoothstep: a gentle start and end; the last step lands exactly on the target.
        const float t = float(i) / float(steps);
        self->setDuckLevel(i == steps ? target : start + (target - start) * t * t * (3 - 2 * t));
        QList<AudioApp> ducked;
        for (const AudioApp& app : self->allApps())
            if (!self->isDuckExempt(app.id)) ducked.append(app);
        self->applyLevels(ducked);
        const bool slept = co_await sleepFor(duckStepInterval);
        if (!slept) co_return;
    }
    if (self && completion) completion();
}

// ---- Settings and ignored apps ---------------------------------------------------------------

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

void VolumeController::defaultsChanged(const QStringList& keys) {
    using platform::UserDefaults;
    if (UserDefaults::namesAny(keys, callSettingKeys())) updateCallState();
}

} // namespace mufflin
