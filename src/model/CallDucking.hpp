#pragma once
// CallDucking: call detection and ducking. While an app uses the microphone (and the user
// turned ducking on) the other apps fade down to a share of their level over 0.5 s; 1.5 s
// after the microphone goes quiet they come back over 1.2 s. The duck itself is one number,
// duckLevel, which the gain of every ducked tap squares. The call app, the apps ignored for
// calls and, during a call by the system's own calling apps, those apps too are left alone.
//
// Owned by VolumeController, which hands it the store and what it needs of the model: the
// listed apps, which apps are ignored for calls, applying the levels of some apps, and
// what to do once a call is over. It follows the call settings in the store by itself. Its
// operations assert the main thread; its tasks hold it weakly.

#include "model/AppRecords.hpp"
#include "platform/Log.hpp"
#include "platform/Task.hpp"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace mufflin {

namespace platform {
class UserDefaults;
}

class CallDucking final : public QObject {
    Q_OBJECT

public:
    static constexpr Seconds callGrace = 1.5; // a call that comes back within it goes on
    static constexpr Seconds duckInDuration = 0.5;
    static constexpr Seconds duckOutDuration = 1.2;
    static constexpr Seconds duckStepInterval = 0.03;

    // What ducking reads and does of the model.
    struct Model {
        std::function<QList<AudioApp>()> listedApps;
        std::function<bool(const QString& appID)> ignoresCalls;
        std::function<void(const QList<AudioApp>& apps)> applyLevels;
        // The call is over and its duck gone.
        std::function<void()> callEnded;
    };

    CallDucking(platform::UserDefaults& store, Model model, QObject* parent = nullptr);
    ~CallDucking() override;

    const std::optional<QString>& callAppName() const { return callAppName_; }
    const std::optional<QString>& callAppID() const { return callAppID_; }
    float duckLevel() const { return duckLevel_; }

    // The system's own calling apps, which do not duck each other.
    static const QSet<QString>& systemCallAppIDs();
    // Whether the app is left alone by ducking.
    bool isDuckExempt(const QString& appID) const;
    // The app in a call, when ducking is on.
    std::optional<AudioApp> findCallApp() const;
    // How the call app is named while it is in a call.
    static QString callDisplayName(const AudioApp& app, const QList<AudioApp>& listedApps);
    // The duck level the "duckLevel" setting asks for, within 0...0.8.
    float duckTarget() const;

    // Re-evaluates the call: starts or moves it, or lets it end after the grace.
    void update();
    // Fades duckLevel to `target` in smooth steps, re-applying the ducked apps at each;
    // `completion` runs once the target is reached (not when the fade is replaced). The
    // call's duck and its return both go through it.
    void startDuckFade(float target, Seconds duration, std::function<void()> completion = {});

    // The log category of calls.
    static const platform::Logger& log();

signals:
    void callAppNameChanged();
    void callAppIDChanged();
    void duckLevelChanged();

private:
    void setCallAppName(const std::optional<QString>& name);
    void setCallAppID(const std::optional<QString>& id);
    void setDuckLevel(float level);
    bool ducksDuringCalls() const;
    void finishCall();

    static Task runDuckRelease(QPointer<CallDucking> self, Seconds grace);
    static Task runDuckFade(QPointer<CallDucking> self, float start, float target, int steps,
                            std::function<void()> completion);

    platform::UserDefaults& store_;
    Model model_;
    std::optional<QString> callAppName_;
    std::optional<QString> callAppID_;
    float duckLevel_ = 1;
    Task duckFade_;
    // Where the running fade heads.
    float duckFadeTarget_ = 1;
    Task duckRelease_;
};

} // namespace mufflin
