// VolumeController: the app-list refresh. One pass turns the process monitor's list into
// apps, keeps the since-when-playing times, the known names and the heard apps, sorts the
// apps into the four groups, schedules the promotion of a newly playing app and applies
// every app's level.
#include "model/VolumeController.hpp"

#include "platform/MainThread.hpp"

#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "platform/Collation.hpp"

#include <QHash>

#include <algorithm>
#include <vector>

namespace mufflin {

namespace {

// Clock values are sums of doubles: a promotion that wakes exactly 1 s after a start may
// read a hair less.
constexpr Seconds clockTolerance = 1e-6;

} // namespace

AudioApp VolumeController::makeApp(const QString& appID, const QList<AudioProcess>& processes) const {
    // The app's own process speaks for it; else the first.
    const auto own = std::find_if(processes.begin(), processes.end(),
                                  [](const AudioProcess& p) { return p.pid == p.appPID; });
    const AudioProcess& representative = own != processes.end() ? *own : processes.first();

    AudioApp app;
    app.id = appID;
    app.name = representative.name;
    app.pid = representative.appPID;
    app.processIDs.reserve(processes.size());
    for (const AudioProcess& p : processes) {
        app.processIDs.append(p.id);
        // A tap that has heard nothing for a while outvotes the server's "runs output".
        if (p.isPlaying && !silentTapIDs_.contains(p.id)) app.playingProcessIDs.append(p.id);
        app.isUsingInput = app.isUsingInput || p.isUsingInput;
        app.isRegularApp = app.isRegularApp || p.isRegularApp;
    }
    app.isPlaying = !app.playingProcessIDs.isEmpty();
    return app;
}

void VolumeController::syncWithProcesses() {
    platform::assertMainThread();
    const QList<AudioProcess>& processes = processes_->processes();

    // Taps of gone processes go.
    QSet<quint32> live;
    live.reserve(processes.size());
    for (const AudioProcess& p : processes)
        live.insert(p.id);
    std::vector<quint32> gone;
    for (const auto& [id, tap] : taps_)
        if (!live.contains(id)) gone.push_back(id);
    for (quint32 id : gone)
        takeTap(id);

    // A tap whose check waited for its process to play is checked now.
    for (const AudioProcess& p : processes) {
        if (!p.isPlaying) continue;
        const auto entry = tapsToCheck_.find(p.id);
        if (entry == tapsToCheck_.end()) continue;
        const QString name = *entry;
        tapsToCheck_.erase(entry);
        if (const auto tap = tapFor(p.id)) scheduleStartCheck(tap, name);
    }
    // What was kept about gone processes goes with them.
    tapsToCheck_.removeIf([&](const auto& entry) { return !live.contains(entry.key()); });
    deadTaps_.removeIf([&](const auto& entry) { return !live.contains(entry.key()); });
    std::erase_if(deadTapRetries_, [&](const auto& entry) { return !live.contains(entry.first); });

    // One moment for the whole pass; taps that heard nothing for a while.
    const Seconds now = Scheduler::shared().now();
    const QDateTime wallNow = Scheduler::shared().wallNow();
    silentTapIDs_.clear();
    for (const auto& [id, tap] : taps_)
        if (tap->checkHeard(wallNow).isSilent) silentTapIDs_.insert(id);

    // Group by bundle identifier, else by name; apps in order of their first process.
    QHash<QString, qsizetype> groupOf;
    groupOf.reserve(processes.size());
    QList<std::pair<QString, QList<AudioProcess>>> groups;
    for (const AudioProcess& p : processes) {
        const QString key = p.bundleID.value_or(p.name);
        auto it = groupOf.find(key);
        if (it == groupOf.end()) {
            it = groupOf.insert(key, groups.size());
            groups.append({key, {}});
        }
        groups[*it].second.append(p);
    }
    QList<AudioApp> apps;
    apps.reserve(groups.size());
    for (const auto& [key, members] : groups)
        apps.append(makeApp(key, members));

    // Since when each app plays: kept for those that still play.
    PlayingSince since;
    for (const AudioApp& app : apps)
        if (app.isPlaying) since.insert(app.id, playingSince_.value(app.id, now));
    playingSince_ = since;
    const auto startOf = [&](const AudioApp& app) { return since.value(app.id, now); };
    const auto playedLongEnough = [&](const AudioApp& app) {
        return app.isPlaying && since.contains(app.id) &&
               now - since.value(app.id) >= promotionDelay - clockTolerance;
    };

    // Names and heard apps, never under a fallback id; each saved once for the whole pass.
    AppNames names = knownAppNames_;
    bool namesChanged = false;
    QSet<QString> newlyHeard;
    for (const AudioApp& app : apps) {
        if (isPlaceholderName(app.name)) continue;
        const auto known = names.constFind(app.id);
        if (known == names.cend() || *known != app.name) {
            names.insert(app.id, app.name);
            namesChanged = true;
        }
        if (app.isPlaying && !heardAppIDs_.contains(app.id)) newlyHeard.insert(app.id);
    }
    if (namesChanged) setKnownAppNames(names);
    if (!newlyHeard.isEmpty()) setHeardAppIDs(heardAppIDs_ + newlyHeard);

    // Pinned, in pin order.
    QHash<QString, qsizetype> indexOf;
    indexOf.reserve(apps.size());
    for (qsizetype i = 0; i < apps.size(); ++i)
        indexOf.insert(apps[i].id, i);
    const QSet<QString> pinnedIDs(pinnedAppIDs_.begin(), pinnedAppIDs_.end());
    QList<AudioApp> pinned;
    QSet<QString> listedPinned;
    for (const QString& id : pinnedAppIDs_) {
        const auto it = indexOf.constFind(id);
        if (it == indexOf.cend() || listedPinned.contains(id)) continue;
        listedPinned.insert(id);
        pinned.append(apps[*it]);
    }
    setPinnedApps(pinned);

    // The placement in force decides the other three groups.
    std::vector<PanelPlacement> placements;
    placements.reserve(std::size_t(apps.size()));
    for (const AudioApp& app : apps)
        placements.push_back(effectiveLevel(app.id).placement);

    struct Playing {
        const AudioApp* app;
        Seconds start;
        QString composedName; // the plain order compares canonical compositions
    };
    std::vector<Playing> playing;
    std::vector<qsizetype> quiet;
    std::vector<char> inPlaying(std::size_t(apps.size()), 0);
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const AudioApp& app = apps[i];
        if (pinnedIDs.contains(app.id)) continue;
        if (placements[std::size_t(i)] == PanelPlacement::automatic && playedLongEnough(app)) {
            playing.push_back({&app, startOf(app), app.name.normalized(QString::NormalizationForm_C)});
            inPlaying[std::size_t(i)] = 1;
        }
    }
    // Newest start first; equal starts by name in plain order.
    std::stable_sort(playing.begin(), playing.end(), [](const Playing& a, const Playing& b) {
        if (a.start != b.start) return a.start > b.start;
        return platform::codePointCompare(a.composedName, b.composedName) < 0;
    });
    QList<AudioApp> playingApps;
    playingApps.reserve(qsizetype(playing.size()));
    for (const Playing& p : playing)
        playingApps.append(*p.app);
    setPlayingApps(playingApps);

    for (qsizetype i = 0; i < apps.size(); ++i) {
        const AudioApp& app = apps[i];
        if (pinnedIDs.contains(app.id) || inPlaying[std::size_t(i)]) continue;
        const PanelPlacement placement = placements[std::size_t(i)];
        if (placement == PanelPlacement::quiet ||
            (placement == PanelPlacement::automatic && app.isRegularApp))
            quiet.push_back(i);
    }
    std::stable_sort(quiet.begin(), quiet.end(), [&](qsizetype a, qsizetype b) {
        return platform::localizedCaseInsensitiveCompare(apps[a].name, apps[b].name) < 0;
    });
    QList<AudioApp> silentApps;
    silentApps.reserve(qsizetype(quiet.size()));
    std::vector<char> inQuiet(std::size_t(apps.size()), 0);
    for (qsizetype i : quiet) {
        silentApps.append(apps[i]);
        inQuiet[std::size_t(i)] = 1;
    }
    setSilentApps(silentApps);

    QList<AudioApp> hidden;
    for (qsizetype i = 0; i < apps.size(); ++i)
        if (!pinnedIDs.contains(apps[i].id) && !inPlaying[std::size_t(i)] && !inQuiet[std::size_t(i)])
            hidden.append(apps[i]);
    setHiddenApps(hidden);
    listedByID_.clear();
    listedByID_.reserve(apps.size());
    for (const AudioApp& app : apps)
        listedByID_.insert(app.id, app);

    // At most one promotion waits: for the app closest to its first second of play.
    promotion_.cancel();
    std::optional<Seconds> soonest;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const AudioApp& app = apps[i];
        if (!app.isPlaying || playedLongEnough(app) ||
            placements[std::size_t(i)] != PanelPlacement::automatic)
            continue;
        const Seconds remaining = promotionDelay - (now - since.value(app.id));
        if (!soonest || remaining < *soonest) soonest = remaining;
    }
    if (soonest) promotion_ = runPromotion(this, std::max(minimumPromotionWait, *soonest));

    // Every app's level (new taps start on the loop, after the list is out), then those
    // that follow the list (the quiet break), the call and the presets' callers.
    applyLevels(apps);
    emit listRefreshed();
    calls_.update();
    QSet<QString> callers;
    for (const AudioApp& app : apps)
        if (app.isUsingInput) callers.insert(app.id);
    presets_.setCallers(callers, callIgnoredAppIDs_);
    watchOutputLevels();
}

Task VolumeController::runPromotion(QPointer<VolumeController> self, Seconds delay) {
    const bool slept = co_await sleepFor(delay);
    if (!slept || !self) co_return;
    // The pass may start the next promotion in this field.
    self->promotion_.detach();
    self->syncWithProcesses();
}

} // namespace mufflin
