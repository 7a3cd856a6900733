#pragma once
// ProcessTaps: one tap per audio process that needs one, in line with its app's targets. A
// running tap on the right output only gets new targets; a process that needs processing
// gets a new ProcessTap (at once for one app's change, queued a few per turn of the loop for
// a pass over every app); a tap on another output is replaced. 1.5 s after each start a
// check looks whether it ran: a tap that never ran on a playing process is retried once
// after a second, then its app is named as stuck, and a silent process is checked once it
// plays. Taps that are no longer needed go 2 s after the last change; a silence watch asks
// for a new pass when the set of taps that heard nothing for a while changes (it runs while
// there are taps or silent ones to forget, and the next tap starts it again); a new default
// output starts every tap again where it is needed. A missing permission lets go of all
// taps. The only thing shared with an IO thread is each tap's RenderState.
//
// Owned by VolumeController, which hands it the monitors, the permission and its watch, the
// app list, and what it needs of the model: each app's targets, what to do when the
// permission is needed, where an error is shown and a new pass. Its tasks hold it weakly.
// Main thread only.

#include "audio/AudioProcess.hpp"
#include "audio/OutputDevice.hpp"
#include "audio/ProcessTap.hpp"
#include "model/AppRecords.hpp"
#include "model/LevelsInForce.hpp"
#include "platform/Task.hpp"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace mufflin {

class AppList;
class AudioPermission;
class AudioProcessMonitor;
class OutputDeviceMonitor;
class PermissionWatch;

class ProcessTaps final : public QObject {
    Q_OBJECT

public:
    // One tap per audio-server process object id. Only this map owns a tap for good; the
    // start check holds it weakly.
    using Taps = std::map<quint32, std::shared_ptr<ProcessTap>>;
    // Failed tap starts per process object id.
    using DeadTaps = QMap<quint32, int>;
    // Taps whose start check waits for their process to play, with the app's name.
    using TapsToCheck = QMap<quint32, QString>;

    // One row of the panel's diagnostics: a tapped process, its tap's statistics and the
    // device the tap plays to.
    struct ActiveTap {
        AudioProcess process;
        ProcessTap::Stats stats;
        OutputDevice device;
        bool operator==(const ActiveTap&) const = default;
    };

    static constexpr Seconds startCheckDelay = 1.5; // after a tap starts, whether it runs
    static constexpr Seconds deadTapRetryDelay = 1.0;
    static constexpr Seconds teardownDelay = 2.0; // after the last change, unneeded taps go
    static constexpr Seconds silenceWatchInterval = 1.0;
    // A pass over every app starts its new taps on the loop, this many per turn, so the app
    // list shows first and a quit is heard between two turns.
    static constexpr int tapStartsPerTurn = 32;

    // What the taps read and do of the model.
    struct Model {
        std::function<LevelsInForce::Targets(const AudioApp& app)> targets;
        // A tap cannot be made or kept for lack of permission.
        std::function<void()> permissionNeeded;
        // A tap failed to start (a message), or one started (none).
        std::function<void(const std::optional<QString>& message)> showError;
        // The taps that heard nothing for a while are others now.
        std::function<void()> silenceChanged;
    };

    ProcessTaps(const AudioProcessMonitor& processes, OutputDeviceMonitor& devices,
                AudioPermission& permission, PermissionWatch& permissionWatch, const AppList& apps,
                Model model, QObject* parent = nullptr);
    ~ProcessTaps() override;

    // tapsChanged tells of every tap that starts, goes or is replaced.
    const Taps& taps() const { return taps_; }
    const DeadTaps& deadTaps() const { return deadTaps_; }
    const TapsToCheck& tapsToCheck() const { return tapsToCheck_; }
    // The tapped processes that heard nothing for a while, as of the last followProcesses.
    const QSet<quint32>& silentTapIDs() const { return silentTapIDs_; }
    // The app whose tap failed its start twice.
    const std::optional<QString>& stuckAppName() const { return stuckAppName_; }
    QList<ActiveTap> activeTaps() const;

    // The process list changed: taps and bookkeeping of gone processes go, a tap whose check
    // waited for its process to play is checked, and the silent taps are looked up anew.
    void followProcesses();

    // How a new tap that applying a level needs is started: at once (one app's change), or
    // queued for the loop (a pass over every app).
    enum class TapStart { now, queued };
    // Brings the taps of all the app's processes in line with its targets: a running tap
    // gets its new targets at once, a new one starts as `start` says.
    void applyLevel(const AudioApp& app, TapStart start = TapStart::now);
    // The same with the targets the caller has just worked out.
    void applyLevel(const AudioApp& app, const LevelsInForce::Targets& targets,
                    TapStart start = TapStart::now);
    // applyLevel for every one of these apps, their new taps queued.
    void applyLevels(const QList<AudioApp>& apps);
    // A new default output: every tap starts again where it is needed.
    void rebuild();
    // Forgets the failed starts and the stuck app, and applies every level again.
    void retryStuck();
    // Cancels and restarts the wait after which the taps no longer needed go.
    void scheduleTeardown();
    // Whether the silence watch runs: only while there is a tap, or a silent one to forget.
    bool isWatchingSilence() const { return silenceWatch_.isRunning(); }
    // Lets go of every tap at once (the permission was found missing while checking
    // `seenWith`, an app's name or "panel"), tells the model and starts the wait.
    void releaseAll(const QString& seenWith);

signals:
    void tapsChanged();
    void stuckAppNameChanged();

private:
    void setStuckAppName(const std::optional<QString>& name);
    // The process has a tap playing to this device.
    bool hasTap(quint32 processID, const std::optional<OutputDevice>& device) const;
    void queueTapStart(const QString& appID);
    // Lets go of the queued starts (all taps go).
    void clearTapStartQueue();
    void startTap(quint32 processID, const QString& appName, const std::optional<OutputDevice>& device,
                  float gain, const EQ& eq);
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

    // Each holds this object weakly and is held in a field, so replacing the field or
    // destroying the object cancels it.
    static Task runSilenceWatch(QPointer<ProcessTaps> self);
    static Task runTeardown(QPointer<ProcessTaps> self);
    static Task runStartCheck(QPointer<ProcessTaps> self, std::weak_ptr<ProcessTap> tap, QString appName);
    static Task runDeadTapRetry(QPointer<ProcessTaps> self, quint32 processID);
    static Task runTapStarts(QPointer<ProcessTaps> self);

    const AudioProcessMonitor& processes_;
    OutputDeviceMonitor& devices_;
    AudioPermission& permission_;
    PermissionWatch& permissionWatch_;
    const AppList& apps_;
    Model model_;
    Taps taps_;
    DeadTaps deadTaps_;
    TapsToCheck tapsToCheck_;
    QSet<quint32> silentTapIDs_;
    std::optional<QString> stuckAppName_;
    Task silenceWatch_;
    Task teardown_;
    // The start check of each tap, and the one retry of a process whose tap never ran.
    std::map<quint32, Task> startChecks_;
    std::map<quint32, Task> deadTapRetries_;
    // Apps whose new taps wait to start, in the order they were queued, and the task that
    // starts them.
    std::deque<QString> tapStartQueue_;
    QSet<QString> queuedTapStarts_;
    Task tapStarts_;
    QSet<QString> outputsInUseBeforeRebuild_;
};

} // namespace mufflin
