#pragma once
// VolumeController: the per-app mixer model, the one object the views and the tray use.
// It is a façade over the parts that do the work, and the hub that runs them in order
// after every change of the processes or the outputs:
// - SavedAppSettings: the saved levels, pins, heard apps, known names, routes and apps
//   ignored for calls, each with its stored key and its one write to the store;
// - AppList: the processes as apps in the panel's four groups, since when each plays, the
//   promotion of a newly playing app, and the app a helper process belongs to;
// - LevelsInForce: the level, output and tone that apply to an app (the active preset's,
//   the current output's own, or the saved one) and its taps' gain and equaliser gains;
// - ProcessTaps: a ProcessTap for every process whose app needs one, with the start
//   checks, the teardown of unneeded taps 2 s after the last change, the silence watch,
//   the rebuild after a new default output, and letting go of all taps;
// - CallDucking: the call and the duck of the other apps during it;
// - PermissionWatch: the waits for the audio permission.
//
// Made once at start-up (by Application, through SoundModel) with the settings store, the
// two monitors, the presets and the output sound, and alive until the process ends; it owns the monitors and
// the parts, and is handed to every window and view, which read its state and call its
// operations but never write its fields; tests too drive it through its operations and the
// simulated world. Each change of one app has one entry point here, which the panel's app
// objects, the shortcuts, the tray icon, the trackpad edge and the settings window all call;
// it writes the change where it lives, brings that app's taps in line and tells appChanged.
// Views bind to the app objects of `apps` (AppItem), not to the controller; its signals tell
// the rest: a pass over the processes, one app's change, the levels in force applied anew,
// the call, the routes, the taps. Saved fields write the store on every assignment. Its
// operations assert the main thread; its callbacks and tasks hold it weakly.

#include "audio/AudioProcess.hpp"
#include "audio/EQ.hpp"
#include "audio/OutputDevice.hpp"
#include "model/AppList.hpp"
#include "model/AppRecords.hpp"
#include "model/CallDucking.hpp"
#include "model/LevelsInForce.hpp"
#include "model/OutputSound.hpp"
#include "model/PermissionWatch.hpp"
#include "model/PresetLevels.hpp"
#include "model/ProcessTaps.hpp"
#include "model/SavedAppSettings.hpp"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

Q_MOC_INCLUDE("model/AppListModel.hpp")

namespace mufflin {

class AppListModel;
class AudioProcessMonitor;
class OutputDeviceMonitor;

class VolumeController : public QObject {
    Q_OBJECT
    // The views' list of app objects, and the playing apps the panel's placeholder names
    // while the panel loads.
    Q_PROPERTY(mufflin::AppListModel* apps READ apps CONSTANT)
    Q_PROPERTY(QList<mufflin::AudioApp> playingApps READ playingApps NOTIFY listRefreshed)

public:
    using AppNames = SavedAppSettings::AppNames;
    using Taps = ProcessTaps::Taps;
    using ActiveTap = ProcessTaps::ActiveTap;
    // The outputs that play apps of their own, in the order their first app was met.
    using OutputGroups = QList<std::pair<OutputDevice, QList<AudioApp>>>;

    // Takes over both monitors, loads the saved state from `store`, registers the outputs
    // with `outputSound`, connects every callback and lists the apps once (starting the taps
    // their levels need) before it returns. The store, the presets and the output sound
    // outlive it. Never fails.
    VolumeController(platform::UserDefaults& store, std::unique_ptr<AudioProcessMonitor> processes,
                     std::unique_ptr<OutputDeviceMonitor> devices, PresetLevels& presets,
                     OutputSound& outputSound, QObject* parent = nullptr);
    ~VolumeController() override;

    AudioProcessMonitor& processes() const { return *processes_; }
    OutputDeviceMonitor& devices() const { return *devices_; }

    // Set by the tray controller; called when a tap cannot be made or kept for lack of
    // permission.
    std::function<void()> onPermissionNeeded;

    // ---- State ---------------------------------------------------------------------------
    // Read by views and controllers, changed only by the operations below.

    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<QString>& stuckAppName() const { return taps_.stuckAppName(); }
    const QList<AudioApp>& pinnedApps() const { return apps_.pinnedApps(); }
    const QList<AudioApp>& playingApps() const { return apps_.playingApps(); }
    const QList<AudioApp>& silentApps() const { return apps_.silentApps(); }
    const QList<AudioApp>& hiddenApps() const { return apps_.hiddenApps(); }
    // Saved as "appVolumes".
    const AppLevels& volumes() const { return saved_.volumes(); }
    // tapsChanged tells of every tap that starts, goes or is replaced.
    const Taps& taps() const { return taps_.taps(); }
    // Saved as "pinnedApps", in pin order.
    const QStringList& pinnedAppIDs() const { return saved_.pinnedAppIDs(); }
    // Saved as "heardApps".
    const QSet<QString>& heardAppIDs() const { return saved_.heardAppIDs(); }
    // Saved as "knownAppNames".
    const AppNames& knownAppNames() const { return saved_.knownAppNames(); }
    // Saved as "appOutputs".
    const AppOutputs& routes() const { return saved_.routes(); }
    // Saved as "callIgnoredApps", in ascending plain order.
    const QSet<QString>& callIgnoredAppIDs() const { return saved_.callIgnoredAppIDs(); }
    const std::optional<QString>& callAppName() const { return calls_.callAppName(); }
    const std::optional<QString>& callAppID() const { return calls_.callAppID(); }
    float duckLevel() const { return calls_.duckLevel(); }
    bool isAwaitingPermission() const { return permissionWatch_.isAwaiting(); }
    // The listed apps as objects views bind to, one per app id, with a view per group
    // (AppListModel.hpp); made on first use as a child of the controller.
    AppListModel* apps();

    // ---- Levels in force and level changes ---------------------------------------------

    // The level in force: the active preset's live level, else the current output's own,
    // else the saved one; the placement always comes from the saved level.
    AppVolume effectiveLevel(const QString& appID) const { return levels_.effectiveLevel(appID); }
    // The first listed app with this pid.
    std::optional<QString> appIDForPID(qint32 pid) const { return apps_.appIDForPID(pid); }
    bool isInCall(const QString& appID) const;
    // When the panel opens: puts levels back after the permission came, lets go of taps
    // after it went.
    void recheckPermission();

    // ---- The changes of one app ----------------------------------------------------------
    // One entry point each. Every one writes the change where it lives, applies the app's
    // level when it is listed (the app looked up and its level in force read once), restarts
    // the wait of the taps' teardown and tells appChanged when anything changed.

    // The volume (0...1) and the mute note the first change of an app ("startedChangingApp").
    void setVolume(const QString& appID, float volume);
    void toggleMute(const QString& appID);
    void toggleBoost(const QString& appID);
    void toggleEQ(const QString& appID);
    // The placement in the app's level (pinned is stored as automatic: the pin lives in the
    // pin list); the groups follow at the next pass.
    void setPlacement(const QString& appID, PanelPlacement placement);
    // Pins the app (pinned, noting the first pin in "startedPinningApp"), or unpins it, gives
    // it the placement and sorts the groups again: the panel's and the settings window's
    // way of placing an app.
    void setPinned(PanelPlacement placement, const QString& appID);
    // None: the default output.
    void setRoute(const std::optional<OutputDevice>& device, const QString& appID);
    void setIgnoresCalls(bool ignores, const QString& appID);
    // Forgets every choice about the app (its name and that it was heard stay), then passes
    // over the processes again: listRefreshed tells it.
    void resetApp(const QString& appID);

    // ---- App operations ----------------------------------------------------------------

    // The app's output: the active preset's choice, else the saved route; none for the
    // default output.
    std::optional<AppOutput> route(const QString& appID) const { return levels_.route(appID); }
    OutputGroups appsByOutput() const;
    QUuid makePreset();
    QUuid makeEmptyPreset();
    // Ignores calls of the application at that location, naming it when it never ran.
    void ignoreCallsForApps(const QUrl& applicationURL);
    QList<KnownApp> knownApps() const;
    bool offersInPickers(const AudioApp& app) const;
    // Through the output monitor; a refusal of the audio server shows as errorMessage.
    void setDefaultOutput(const OutputDevice& device);

    // ---- App list ----------------------------------------------------------------------

    // The hub after every process change: drops the taps of gone processes, rebuilds the
    // four groups, applies every app's level, tells listRefreshed, and tells the call
    // detection and the presets what it found.
    void syncWithProcesses();
    // The listed apps: pinned, playing, quiet, hidden.
    QList<AudioApp> allApps() const { return apps_.allApps(); }
    // The app a helper's id belongs to, when the helper's bundle lies inside the app's.
    std::optional<QString> owningAppID(const QString& appID) const { return AppList::owningAppID(appID); }

    // ---- Taps ----------------------------------------------------------------------------

    // The device the app plays to: its route's, else the default output.
    std::optional<OutputDevice> routedDevice(const AudioApp& app) const { return levels_.routedDevice(app); }
    bool isRoutedAway(const AudioApp& app) const { return levels_.isRoutedAway(app); }
    // The boost and equaliser the app follows.
    OutputSound::Tone tone(const AudioApp& app) const { return levels_.tone(app); }
    // The final linear gain of the app's taps.
    float tapGain(const AudioApp& app) const { return levels_.tapGain(app); }
    // The equaliser gains in dB of the app's taps; all 0 when no equaliser applies.
    EQ eqGains(const AudioApp& app) const { return levels_.eqGains(app); }
    // Applies every listed app's level again and tells levelsReapplied: the presets and the
    // output profiles call it when they change what is in force.
    void reapplyAll();
    // Forgets the failed starts and applies every level again, which starts the taps
    // that are needed.
    void retryStuckTaps();
    // Cancels and restarts the wait after which the taps no longer needed go.
    void scheduleBoostTeardown();
    QList<ActiveTap> activeTaps() const { return taps_.activeTaps(); }

signals:
    void errorMessageChanged();
    // After every pass over the processes, once the levels are applied: the four groups, the
    // heard apps and their known names are this pass's.
    void listRefreshed();
    // One app's level, pin, placement, output or call choice changed through the entry
    // points above.
    void appChanged(const QString& appID);
    // Every app's level was applied again: what is in force may differ for any app.
    void levelsReapplied();
    // The app in a call or its name.
    void callChanged();
    void duckLevelChanged();
    // The saved routes, which decide the outputs that play apps of their own.
    void routesChanged();
    void tapsChanged();
    void stuckAppNameChanged();

private:
    void setErrorMessage(const std::optional<QString>& message);

    // One change of one app's level, behind the level entry points: the level in force read
    // once and changed, written where it lives, applied to the app's taps when it is listed.
    // True when it differs.
    bool changeLevel(const QString& appID, const std::function<void(AppVolume&)>& change);
    // Start-up housekeeping: settings of helpers move to their apps, fallback ids go.
    void migrateHelperSettings();
    // Applies the level of the listed app with this id, if it is listed.
    void applyLevel(const QString& appID);
    void watchOutputLevels();
    // The device list was read again.
    void outputsChanged();

    // Declaration order is construction order: the monitors outlive everything that
    // listens to them, and the taps go first.
    std::unique_ptr<AudioProcessMonitor> processes_;
    std::unique_ptr<OutputDeviceMonitor> devices_;
    PresetLevels& presets_;
    OutputSound& outputSound_;
    std::optional<QString> errorMessage_;
    SavedAppSettings saved_;
    AppList apps_;
    // The call and its duck; a finished call lets go of the taps only the duck needed.
    CallDucking calls_;
    // Both its waits end in applying every level.
    PermissionWatch permissionWatch_;
    LevelsInForce levels_;
    ProcessTaps taps_;
    // The outputs the last device refresh found: a refresh that changes nothing (the
    // server lists our own aggregate devices, so every tap start and stop refreshes) does
    // not apply every app again.
    QList<OutputDevice> appliedOutputs_;
    AudioObjectID appliedDefaultOutput_ = 0;
};

} // namespace mufflin
