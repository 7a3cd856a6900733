#pragma once
// VolumeController: the per-app mixer model. It turns the audio processes into apps and
// sorts them into the panel's four groups, keeps every app's saved level, placement, pin
// and output route, decides which level is in force (the active preset's, the current
// output's own, or the saved one), and brings every process's tap in line with it: a
// running tap on the right output only gets new targets, a process that needs processing
// gets a new ProcessTap, and taps that are no longer needed go 2 s after the last change.
// It also ducks the other apps during a call and survives a lost permission.
//
// Made once at start-up (by Application, through SoundModel) with the two monitors, the
// presets and the output sound, and alive until the process ends; it owns the monitors and
// every ProcessTap, and is handed to every window and view, which read its observed state and
// call its operations but never write its fields: every setter is private, and tests too
// drive it through its operations and the simulated world. Saved fields write the store on
// every assignment; observed fields notify only when they change. Views bind to its
// Q_PROPERTYs directly; the records they hold (AudioApp, AppVolume, AppOutput) are
// Q_GADGETs. Its operations assert the main thread; its callbacks and tasks hold it weakly.
//
// Split by concern: VolumeController.cpp (state, saving, construction),
// VolumeControllerLevels.cpp (the level in force and level changes),
// VolumeControllerApps.cpp (operations on one app and on routes),
// VolumeControllerAppList.cpp (the app-list refresh), VolumeControllerHelpers.cpp (helper
// processes and app-id housekeeping), VolumeControllerTaps.cpp (tap management),
// VolumeControllerPermission.cpp (letting go of the taps when the permission is lost; the
// waits for it are PermissionWatch) and VolumeControllerCalls.cpp (the apps ignored for
// calls; detecting the call and ducking are CallDucking).

#include "audio/AudioProcess.hpp"
#include "audio/EQ.hpp"
#include "audio/OutputDevice.hpp"
#include "audio/ProcessTap.hpp"
#include "model/AppRecords.hpp"
#include "model/CallDucking.hpp"
#include "model/OutputSound.hpp"
#include "model/PermissionWatch.hpp"
#include "model/PresetLevels.hpp"
#include "platform/Log.hpp"
#include "platform/Observed.hpp"
#include "platform/Task.hpp"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

Q_MOC_INCLUDE("model/AppListModel.hpp")

namespace mufflin {

class AppListModel;
class AudioProcessMonitor;
class OutputDeviceMonitor;
class OutputProfiles;
class PresetController;
class QuietBreakGuard;
namespace test {
struct ControllerFixture;
}

class VolumeController : public QObject {
    Q_OBJECT
    // What views bind to; each property is in a form QML reads (see platform/Observed.hpp).
    Q_PROPERTY(QVariant errorMessage READ errorMessageForViews NOTIFY errorMessageChanged)
    Q_PROPERTY(QVariant stuckAppName READ stuckAppNameForViews NOTIFY stuckAppNameChanged)
    Q_PROPERTY(QList<mufflin::AudioApp> pinnedApps READ pinnedApps NOTIFY pinnedAppsChanged)
    Q_PROPERTY(QList<mufflin::AudioApp> playingApps READ playingApps NOTIFY playingAppsChanged)
    Q_PROPERTY(QList<mufflin::AudioApp> silentApps READ silentApps NOTIFY silentAppsChanged)
    Q_PROPERTY(QList<mufflin::AudioApp> hiddenApps READ hiddenApps NOTIFY hiddenAppsChanged)
    Q_PROPERTY(QVariantMap volumes READ volumesForViews NOTIFY volumesChanged)
    Q_PROPERTY(QStringList pinnedAppIDs READ pinnedAppIDs NOTIFY pinnedAppIDsChanged)
    Q_PROPERTY(QStringList heardAppIDs READ heardAppIDsForViews NOTIFY heardAppIDsChanged)
    Q_PROPERTY(QVariantMap knownAppNames READ knownAppNamesForViews NOTIFY knownAppNamesChanged)
    Q_PROPERTY(QVariantMap routes READ routesForViews NOTIFY routesChanged)
    Q_PROPERTY(QStringList callIgnoredAppIDs READ callIgnoredAppIDsForViews NOTIFY callIgnoredAppIDsChanged)
    Q_PROPERTY(QVariant callAppName READ callAppNameForViews NOTIFY callAppNameChanged)
    Q_PROPERTY(QVariant callAppID READ callAppIDForViews NOTIFY callAppIDChanged)
    Q_PROPERTY(float duckLevel READ duckLevel NOTIFY duckLevelChanged)
    Q_PROPERTY(bool isAwaitingPermission READ isAwaitingPermission NOTIFY isAwaitingPermissionChanged)
    Q_PROPERTY(mufflin::AppListModel* apps READ apps CONSTANT)

public:
    using AppNames = QMap<QString, QString>;
    // One tap per audio-server process object id. Only this map owns a tap for good; the
    // start check holds it weakly.
    using Taps = std::map<quint32, std::shared_ptr<ProcessTap>>;
    // Failed tap starts per process object id.
    using DeadTaps = QMap<quint32, int>;
    // Taps whose start check waits for their process to play, with the app's name.
    using TapsToCheck = QMap<quint32, QString>;
    // Since when each app plays, on the scheduler's continuous clock.
    using PlayingSince = QMap<QString, Seconds>;
    // The outputs that play apps of their own, in the order their first app was met.
    using OutputGroups = QList<std::pair<OutputDevice, QList<AudioApp>>>;

    // One row of the panel's diagnostics: a tapped process, its tap's statistics and the
    // device the tap plays to.
    struct ActiveTap {
        AudioProcess process;
        ProcessTap::Stats stats;
        OutputDevice device;
        bool operator==(const ActiveTap&) const = default;
    };

    // The stored keys of the saved fields ("appVolumes" and "appOutputs" are in AppRecords).
    static constexpr char pinnedAppsKey[] = "pinnedApps";
    static constexpr char heardAppsKey[] = "heardApps";
    static constexpr char knownAppNamesKey[] = "knownAppNames";
    static constexpr char callIgnoredAppsKey[] = "callIgnoredApps";
    // First-use flags the getting-started checklist reads.
    static constexpr char startedChangingAppKey[] = "startedChangingApp";
    static constexpr char startedPinningAppKey[] = "startedPinningApp";

    // Timings.
    static constexpr Seconds promotionDelay = 1.0; // an app plays this long before it is listed as playing
    static constexpr Seconds minimumPromotionWait = 0.05;
    static constexpr Seconds startCheckDelay = 1.5; // after a tap starts, whether it runs
    static constexpr Seconds deadTapRetryDelay = 1.0;
    static constexpr Seconds teardownDelay = 2.0; // after the last change, unneeded taps go
    static constexpr Seconds silenceWatchInterval = 1.0;
    // A pass over every app starts its new taps on the loop, this many per turn, so the app
    // list shows first and a quit is heard between two turns.
    static constexpr int tapStartsPerTurn = 32;

    // Takes over both monitors, loads the saved state, registers the outputs with
    // `outputSound`, connects every callback and lists the apps once (starting the taps
    // their levels need) before it returns. The presets and the output sound outlive it.
    // Never fails.
    VolumeController(std::unique_ptr<AudioProcessMonitor> processes,
                     std::unique_ptr<OutputDeviceMonitor> devices, PresetLevels& presets,
                     OutputSound& outputSound, QObject* parent = nullptr);
    ~VolumeController() override;

    AudioProcessMonitor& processes() const { return *processes_; }
    OutputDeviceMonitor& devices() const { return *devices_; }

    // The features the application built on this model, passed on to the views that reach
    // them through it; the model itself calls them only through PresetLevels and
    // OutputSound. Set once, right after construction.
    struct Features {
        PresetController* presets = nullptr;
        OutputProfiles* profiles = nullptr;
        QuietBreakGuard* quietBreak = nullptr;
    };
    void setFeatures(const Features& features) { features_ = features; }
    OutputProfiles& profiles() const { return *features_.profiles; }
    PresetController& presets() const { return *features_.presets; }
    QuietBreakGuard& quietBreak() const { return *features_.quietBreak; }

    // Set by the status-item controller; called when a tap cannot be made or kept for lack
    // of permission.
    std::function<void()> onPermissionNeeded;

    // ---- Observed state ----------------------------------------------------------------
    // Read by views and controllers, changed only by the operations below. Each change
    // notifies only when the value changed; the saved ones write the store on every
    // assignment.

    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const std::optional<QString>& stuckAppName() const { return stuckAppName_; }
    const QList<AudioApp>& pinnedApps() const { return pinnedApps_; }
    const QList<AudioApp>& playingApps() const { return playingApps_; }
    const QList<AudioApp>& silentApps() const { return silentApps_; }
    const QList<AudioApp>& hiddenApps() const { return hiddenApps_; }
    // Saved as "appVolumes".
    const AppLevels& volumes() const { return volumes_; }
    // tapsChanged tells of every tap that starts, goes or is replaced.
    const Taps& taps() const { return taps_; }
    // Saved as "pinnedApps", in pin order.
    const QStringList& pinnedAppIDs() const { return pinnedAppIDs_; }
    // Saved as "heardApps".
    const QSet<QString>& heardAppIDs() const { return heardAppIDs_; }
    // Saved as "knownAppNames".
    const AppNames& knownAppNames() const { return knownAppNames_; }
    // Saved as "appOutputs".
    const AppOutputs& routes() const { return routes_; }
    // Saved as "callIgnoredApps", in ascending plain order.
    const QSet<QString>& callIgnoredAppIDs() const { return callIgnoredAppIDs_; }
    const std::optional<QString>& callAppName() const { return calls_.callAppName(); }
    const std::optional<QString>& callAppID() const { return calls_.callAppID(); }
    float duckLevel() const { return calls_.duckLevel(); }
    bool isAwaitingPermission() const { return permissionWatch_.isAwaiting(); }
    // The listed apps as objects views bind to, one per app id, with a view per group
    // (AppListModel.hpp); made on first use as a child of the controller.
    AppListModel* apps();

    // The saved levels and routes as stored under key; damage is reported and dropped.
    static AppLevels loadLevels(const QString& key);
    static AppOutputs loadRoutes(const QString& key);

    // ---- Levels in force and level changes ---------------------------------------------

    // The level in force: the active preset's live level, else the current output's own,
    // else the saved one; the placement always comes from the saved level.
    AppVolume effectiveLevel(const QString& appID) const;
    // The entries that are not plain, each placed automatically.
    static AppLevels nonDefaultLevels(const AppLevels& levels);
    void setVolume(const QString& appID, float volume);
    void toggleMute(const QString& appID);
    // pinned is stored as automatic: the pin lives in the pin list.
    void setPlacement(const QString& appID, PanelPlacement placement);
    void toggleBoost(const QString& appID);
    void toggleEQ(const QString& appID);
    // The shortcut and trackpad entry points: note the first use, then change.
    void changeVolumeByID(const QString& appID, float volume);
    void changeMuteByID(const QString& appID);
    // The first listed app with this pid.
    std::optional<QString> appIDForPID(qint32 pid) const;
    bool isInCall(const QString& appID) const;
    // When the panel opens: puts levels back after the permission came, lets go of taps
    // after it went.
    void recheckPermission();

    // ---- App operations ----------------------------------------------------------------

    void changeVolume(const AudioApp& app, float volume);
    void changeMute(const AudioApp& app);
    void setPinned(PanelPlacement placement, const QString& appID);
    // The app's output: the active preset's choice, else the saved route; none for the
    // default output.
    std::optional<AppOutput> route(const QString& appID) const;
    // None: the default output.
    void setRoute(const std::optional<OutputDevice>& device, const QString& appID);
    OutputGroups appsByOutput() const;
    QUuid makePreset();
    QUuid makeEmptyPreset();
    void resetApp(const QString& appID);
    void ignoreCallsForApps(const QUrl& applicationURL);
    QList<KnownApp> knownApps() const;
    bool offersInPickers(const AudioApp& app) const;
    void setDefaultOutput(const OutputDevice& device);
    void setIgnoresCalls(bool ignores, const QString& appID);

    // ---- App list ----------------------------------------------------------------------

    // The hub after every process change: drops the taps of gone processes, rebuilds the
    // four groups, applies every app's level, tells listRefreshed, and tells the call
    // detection and the presets what it found.
    void syncWithProcesses();
    // The listed apps: pinned, playing, quiet, hidden.
    QList<AudioApp> allApps() const;
    // The app a helper's id belongs to, when the helper's bundle lies inside the app's.
    std::optional<QString> owningAppID(const QString& appID) const;

    // ---- Taps ----------------------------------------------------------------------------

    // The device the app plays to: its route's, else the default output.
    std::optional<OutputDevice> routedDevice(const AudioApp& app) const;
    bool isRoutedAway(const AudioApp& app) const;
    // The boost and equaliser the app follows.
    OutputSound::Tone tone(const AudioApp& app) const;
    // The final linear gain of the app's taps.
    float tapGain(const AudioApp& app) const;
    // The equaliser gains in dB of the app's taps; all 0 when no equaliser applies.
    EQ eqGains(const AudioApp& app) const;
    // Applies every listed app's level again.
    void reapplyAll();
    // Forgets the failed starts and applies every level again, which starts the taps
    // that are needed.
    void retryStuckTaps();
    // Cancels and restarts the wait after which the taps no longer needed go.
    void scheduleBoostTeardown();
    QList<ActiveTap> activeTaps() const;

signals:
    void errorMessageChanged();
    void stuckAppNameChanged();
    void pinnedAppsChanged();
    void playingAppsChanged();
    void silentAppsChanged();
    void hiddenAppsChanged();
    void volumesChanged();
    void tapsChanged();
    void pinnedAppIDsChanged();
    void heardAppIDsChanged();
    void knownAppNamesChanged();
    void routesChanged();
    void callIgnoredAppIDsChanged();
    void callAppNameChanged();
    void callAppIDChanged();
    void duckLevelChanged();
    void isAwaitingPermissionChanged();
    // After every pass over the processes, once the levels are applied.
    void listRefreshed();

private:
    // ---- Bookkeeping, read by the tests' fixture alone ------------------------------------
    friend struct test::ControllerFixture;
    const DeadTaps& deadTaps() const { return deadTaps_; }
    const TapsToCheck& tapsToCheck() const { return tapsToCheck_; }
    const PlayingSince& playingSince() const { return playingSince_; }
    const QSet<quint32>& silentTapIDs() const { return silentTapIDs_; }

    // ---- Observed and saved fields: the one place each is assigned ----------------------
    void setErrorMessage(const std::optional<QString>& message);
    void setStuckAppName(const std::optional<QString>& name);
    void setPinnedApps(const QList<AudioApp>& apps);
    void setPlayingApps(const QList<AudioApp>& apps);
    void setSilentApps(const QList<AudioApp>& apps);
    void setHiddenApps(const QList<AudioApp>& apps);
    void setVolumes(const AppLevels& volumes);
    // Hands the store the saved levels as they are now, to encode when it needs them.
    void writeVolumes();
    void setPinnedAppIDs(const QStringList& ids);
    void setHeardAppIDs(const QSet<QString>& ids);
    void setKnownAppNames(const AppNames& names);
    void setRoutes(const AppOutputs& routes);
    void setCallIgnoredAppIDs(const QSet<QString>& ids);

    // The views' reading of the fields QML has no form for.
    QVariant errorMessageForViews() const { return platform::forViews(errorMessage_); }
    QVariant stuckAppNameForViews() const { return platform::forViews(stuckAppName_); }
    QVariantMap volumesForViews() const { return platform::forViews(volumes_); }
    QStringList heardAppIDsForViews() const { return platform::forViews(heardAppIDs_); }
    QVariantMap knownAppNamesForViews() const { return platform::forViews(knownAppNames_); }
    QVariantMap routesForViews() const { return platform::forViews(routes_); }
    QStringList callIgnoredAppIDsForViews() const { return platform::forViews(callIgnoredAppIDs_); }
    QVariant callAppNameForViews() const { return platform::forViews(calls_.callAppName()); }
    QVariant callAppIDForViews() const { return platform::forViews(calls_.callAppID()); }

    // ---- Levels ------------------------------------------------------------------------
    // One change of a level, the procedure behind the five level changes.
    void updateLevel(const QString& appID, const std::function<void(AppVolume&)>& change);
    void noteStartedChangingApp();
    // Writes one saved level; a default level removes the entry. Nothing when unchanged.
    void storeSavedLevel(const AppVolume& level, const QString& appID);

    // ---- App list ----------------------------------------------------------------------
    // One app from its processes (never empty), in monitor order.
    AudioApp makeApp(const QString& appID, const QList<AudioProcess>& processes) const;
    // Start-up housekeeping: settings of helpers move to their apps, fallback ids go.
    void migrateHelperSettings();
    void prunePlaceholderRecords();

    // ---- Taps ----------------------------------------------------------------------------
    // The first listed app with this id, or whose processes include this process.
    std::optional<AudioApp> listedApp(const QString& appID) const;
    std::optional<AudioApp> listedAppWithProcess(quint32 processID) const;
    std::optional<OutputDevice> defaultDevice() const;
    // The pieces of applyLevel, given what it already looked up.
    OutputSound::Tone tone(const std::optional<OutputDevice>& routed, bool away) const;
    float tapGain(const AudioApp& app, const AppVolume& level, const OutputSound::Tone& tone) const;
    static EQ eqGains(const AppVolume& level, const OutputSound::Tone& tone);
    // The process has a tap playing to this device.
    bool hasTap(quint32 processID, const std::optional<OutputDevice>& device) const;
    // How a new tap that applying a level needs is started: at once (one app's change), or
    // queued for the loop (a pass over every app).
    enum class TapStart { now, queued };
    // Brings the taps of all the app's processes in line with its level: a running tap gets
    // its new targets at once, a new one starts as `start` says.
    void applyLevel(const AudioApp& app, TapStart start = TapStart::now);
    // applyLevel for every one of these apps, their new taps queued.
    void applyLevels(const QList<AudioApp>& apps);
    void queueTapStart(const QString& appID);
    // Lets go of the queued starts (all taps go).
    void clearTapStartQueue();
    void watchOutputLevels();
    // A new default output: every tap starts again where it is needed.
    void rebuildTaps();
    // The device list was read again.
    void outputsChanged();
    void startTap(quint32 processID, const QString& appName, const std::optional<OutputDevice>& device,
                  float gain, double bass, double mids, double treble);
    void scheduleStartCheck(const std::shared_ptr<ProcessTap>& tap, const QString& appName);
    // The start check's verdict, 1.5 s after a start, on a tap still in place.
    void checkTapStart(const std::shared_ptr<ProcessTap>& tap, const QString& appName);
    void retryTapStart(const std::shared_ptr<ProcessTap>& tap, const QString& appName);
    void checkSilence();

    // Changes of the tap map; a removed tap is stopped at once, and its start check and
    // retry go with it.
    std::shared_ptr<ProcessTap> tapFor(quint32 processID) const;
    void insertTap(quint32 processID, std::shared_ptr<ProcessTap> tap);
    std::shared_ptr<ProcessTap> takeTap(quint32 processID);
    void removeAllTaps();

    // ---- Permission loss and recovery --------------------------------------------------
    // Lets go of every tap at once (the permission was found missing while checking
    // `seenWith`, an app's name or "panel"), tells the tray icon and starts the wait.
    void releaseAllTaps(const QString& seenWith);

    // Tasks; each holds the controller weakly and is held in a field, so replacing the
    // field or destroying the controller cancels it.
    static Task runPromotion(QPointer<VolumeController> self, Seconds delay);
    static Task runSilenceWatch(QPointer<VolumeController> self);
    static Task runTeardown(QPointer<VolumeController> self);
    static Task runStartCheck(QPointer<VolumeController> self, std::weak_ptr<ProcessTap> tap,
                              QString appName);
    static Task runDeadTapRetry(QPointer<VolumeController> self, quint32 processID);
    static Task runTapStarts(QPointer<VolumeController> self);

    // Declaration order is construction order: the monitors outlive everything that
    // listens to them, and the taps go before the monitors.
    std::unique_ptr<AudioProcessMonitor> processes_;
    std::unique_ptr<OutputDeviceMonitor> devices_;
    std::optional<QString> errorMessage_;
    std::optional<QString> stuckAppName_;
    QList<AudioApp> pinnedApps_;
    QList<AudioApp> playingApps_;
    QList<AudioApp> silentApps_;
    QList<AudioApp> hiddenApps_;
    // The same apps by id.
    QHash<QString, AudioApp> listedByID_;
    // The saved levels, shared with the store's encoder of "appVolumes": a level changes in
    // place, so a step of a drag neither copies nor encodes the others.
    std::shared_ptr<AppLevels> savedVolumes_ = std::make_shared<AppLevels>();
    AppLevels& volumes_ = *savedVolumes_;
    Taps taps_;
    DeadTaps deadTaps_;
    TapsToCheck tapsToCheck_;
    PlayingSince playingSince_;
    QSet<quint32> silentTapIDs_;
    Task silenceWatch_;
    QStringList pinnedAppIDs_;
    Task boostTeardown_;
    Task promotion_;
    QSet<QString> heardAppIDs_;
    AppNames knownAppNames_;
    AppOutputs routes_;
    PresetLevels& presets_;
    OutputSound& outputSound_;
    Features features_;
    QSet<QString> callIgnoredAppIDs_;
    // The call and its duck; a finished call lets go of the taps only the duck needed.
    CallDucking calls_;
    // Both its waits end in applying every level.
    PermissionWatch permissionWatch_;
    // The start check of each tap, and the one retry of a process whose tap never ran.
    std::map<quint32, Task> startChecks_;
    std::map<quint32, Task> deadTapRetries_;
    // Apps whose new taps wait to start, in the order they were queued, and the task that
    // starts them.
    std::deque<QString> tapStartQueue_;
    QSet<QString> queuedTapStarts_;
    Task tapStarts_;
    QSet<QString> outputsInUseBeforeRebuild_;
    // The outputs the last device refresh found: a refresh that changes nothing (the
    // server lists our own aggregate devices, so every tap start and stop refreshes) does
    // not apply every app again.
    QList<OutputDevice> appliedOutputs_;
    AudioObjectID appliedDefaultOutput_ = 0;
};

} // namespace mufflin
