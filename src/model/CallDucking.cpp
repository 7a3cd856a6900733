#include "model/CallDucking.hpp"

#include "model/Preferences.hpp"
#include "model/SettingsSchema.hpp"
#include "platform/MainThread.hpp"
#include "platform/Observed.hpp"
#include "platform/UserDefaults.hpp"

#include <algorithm>

namespace mufflin {

namespace {

const QString screenRecordingID = QStringLiteral("com.apple.replayd");
const QString faceTimeHelperID = QStringLiteral("com.apple.avconferenced");
const QString phoneID = QStringLiteral("com.apple.mobilephone");

// What finding the call and the duck read.
const QStringList& callSettingKeys() {
    static const QStringList keys{
        settings::name(settings::ducksDuringCalls), settings::name(settings::ducksDuringSystemCalls),
        settings::name(settings::ducksDuringScreenSharing), settings::name(settings::duckLevel)};
    return keys;
}

} // namespace

CallDucking::CallDucking(platform::UserDefaults& store, Model model, QObject* parent)
    : QObject(parent), store_(store), model_(std::move(model)) {
    // A change of the call settings reloads them; with this object as the context, the
    // connection goes with it.
    connect(&store_, &platform::UserDefaults::didChange, this, [this](const QStringList& keys) {
        if (platform::UserDefaults::namesAny(keys, callSettingKeys())) update();
    });
}

CallDucking::~CallDucking() = default;

const platform::Logger& CallDucking::log() {
    static const platform::Logger logger(QStringLiteral("Calls"));
    return logger;
}

const QSet<QString>& CallDucking::systemCallAppIDs() {
    static const QSet<QString> ids{faceTimeHelperID, QStringLiteral("com.apple.FaceTime"), phoneID};
    return ids;
}

void CallDucking::setCallAppName(const std::optional<QString>& name) {
    platform::assignObserved(this, callAppName_, name, &CallDucking::callAppNameChanged);
}

void CallDucking::setCallAppID(const std::optional<QString>& id) {
    platform::assignObserved(this, callAppID_, id, &CallDucking::callAppIDChanged);
}

void CallDucking::setDuckLevel(float level) {
    platform::assignObserved(this, duckLevel_, level, &CallDucking::duckLevelChanged);
}

bool CallDucking::ducksDuringCalls() const {
    return settings::coerced(settings::ducksDuringCalls, store_);
}

bool CallDucking::isDuckExempt(const QString& appID) const {
    if (callAppID_ == appID) return true;
    const auto& system = systemCallAppIDs();
    if (callAppID_ && system.contains(*callAppID_) && system.contains(appID)) return true;
    return model_.ignoresCalls(appID);
}

// ---- Finding the call -----------------------------------------------------------------------

std::optional<AudioApp> CallDucking::findCallApp() const {
    if (!ducksDuringCalls()) return std::nullopt;
    const bool systemCalls = Preferences(store_).ducksDuringSystemCalls();
    QList<AudioApp> candidates;
    for (const AudioApp& app : model_.listedApps()) {
        if (!app.isUsingInput || model_.ignoresCalls(app.id)) continue;
        if (!systemCalls && systemCallAppIDs().contains(app.id)) continue;
        candidates.append(app);
    }
    // Screen recording holds the microphone for as long as it runs: any real call wins.
    for (const AudioApp& app : candidates)
        if (app.id != screenRecordingID) return app;
    if (settings::coerced(settings::ducksDuringScreenSharing, store_) && !candidates.isEmpty())
        return candidates.first();
    return std::nullopt;
}

QString CallDucking::callDisplayName(const AudioApp& app, const QList<AudioApp>& listedApps) {
    if (app.id == screenRecordingID) return QStringLiteral("screen sharing");
    if (app.id == faceTimeHelperID) {
        // The same helper carries FaceTime and phone calls.
        const bool phone = std::any_of(listedApps.begin(), listedApps.end(),
                                       [](const AudioApp& listed) { return listed.id == phoneID; });
        return phone ? QStringLiteral("Phone") : QStringLiteral("FaceTime");
    }
    return app.name;
}

float CallDucking::duckTarget() const {
    // Zero or less (or not a number) is silence.
    return float(settings::coerced(settings::duckLevel, store_));
}

// ---- Starting and ending a call -------------------------------------------------------------

void CallDucking::update() {
    platform::assertMainThread();
    const std::optional<AudioApp> found = findCallApp();
    if (!found) {
        if (!callAppID_ || duckRelease_.isRunning()) return;
        // Ducking just turned off: no reason to wait.
        duckRelease_ = runDuckRelease(this, ducksDuringCalls() ? callGrace : 0.0);
        return;
    }

    if (found->id != callAppID_)
        log().info(QStringLiteral("Call started by %1 (%2)").arg(found->name, found->id));
    // A call that comes back within the grace goes on without a fade back.
    duckRelease_.cancel();

    // Which apps the duck leaves alone depends on the call app: when the call moves to
    // another app, both are put at their new level now rather than at the next fade step,
    // which may never come when the duck already sits at its target.
    QSet<QString> exemptBefore;
    const QList<AudioApp> listed = model_.listedApps();
    for (const AudioApp& app : listed)
        if (isDuckExempt(app.id)) exemptBefore.insert(app.id);
    setCallAppID(found->id);
    setCallAppName(callDisplayName(*found, listed));
    QList<AudioApp> moved;
    for (const AudioApp& app : listed)
        if (isDuckExempt(app.id) != exemptBefore.contains(app.id)) moved.append(app);
    model_.applyLevels(moved);

    startDuckFade(duckTarget(), duckInDuration);
}

Task CallDucking::runDuckRelease(QPointer<CallDucking> self, Seconds grace) {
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

void CallDucking::finishCall() {
    if (callAppID_) setCallAppID(std::nullopt);
    model_.callEnded();
}

// ---- Fading ------------------------------------------------------------------------------------

void CallDucking::startDuckFade(float target, Seconds duration, std::function<void()> completion) {
    platform::assertMainThread();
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

Task CallDucking::runDuckFade(QPointer<CallDucking> self, float start, float target, int steps,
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
        for (const AudioApp& app : self->model_.listedApps())
            if (!self->isDuckExempt(app.id)) ducked.append(app);
        self->model_.applyLevels(ducked);
        const bool slept = co_await sleepFor(duckStepInterval);
        if (!slept) co_return;
    }
    if (self && completion) completion();
}

} // namespace mufflin
