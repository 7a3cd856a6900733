#include "model/AppList.hpp"

#include "platform/Collation.hpp"
#include "platform/MainThread.hpp"
#include "platform/Observed.hpp"
#include "platform/system/Applications.hpp"

#include <QDir>

#include <algorithm>
#include <vector>

namespace mufflin {

namespace {

// Clock values are sums of doubles: a promotion that wakes exactly 1 s after a start may
// read a hair less.
constexpr Seconds clockTolerance = 1e-6;

// The folder that holds a path; empty when there is none above it.
QString parentFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0) return {};
    if (slash == 0) return path == QLatin1String("/") ? QString() : QStringLiteral("/");
    return path.left(slash);
}

// The root alone is one component, and so is a lone relative name.
bool hasTwoComponents(const QString& path) {
    const qsizetype names = path.split(u'/', Qt::SkipEmptyParts).size();
    return names + (path.startsWith(u'/') ? 1 : 0) >= 2;
}

// "app" for ".../Chat.app"; a name that only starts with a dot has no extension.
QString pathExtension(const QString& path) {
    const QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

// Where the bundle of an app id lies: the installed application, else a running one.
std::optional<QString> bundleLocation(const platform::Applications& workspace, const QString& appID) {
    if (const auto installed = workspace.bundlePath(appID)) return installed;
    const auto running = workspace.runningApplicationWithID(appID);
    if (!running || running->bundlePath.isEmpty()) return std::nullopt;
    return running->bundlePath;
}

// The ids of a helper that is not installed (any more) end in ".helper", possibly followed
// by a dot and more; its app is what comes before, when that is installed.
std::optional<QString> ownerByName(const platform::Applications& workspace, const QString& appID) {
    static const QString marker = QStringLiteral(".helper");
    const qsizetype at = appID.lastIndexOf(marker, -1, Qt::CaseInsensitive);
    if (at < 0) return std::nullopt;
    const qsizetype after = at + marker.size();
    if (after < appID.size() && appID.at(after) != u'.') return std::nullopt;
    const QString prefix = appID.left(at);
    if (!workspace.bundlePath(prefix)) return std::nullopt;
    return prefix;
}

} // namespace

AppList::AppList(const platform::Applications& workspace, std::function<void()> promote, QObject* parent)
    : QObject(parent), workspace_(workspace), promote_(std::move(promote)) {}

AppList::~AppList() = default;

// ---- Looking apps up ----------------------------------------------------------------------

QList<AudioApp> AppList::allApps() const {
    QList<AudioApp> apps;
    apps.reserve(pinnedApps_.size() + playingApps_.size() + silentApps_.size() + hiddenApps_.size());
    apps << pinnedApps_ << playingApps_ << silentApps_ << hiddenApps_;
    return apps;
}

std::optional<AudioApp> AppList::app(const QString& appID) const {
    const auto it = listedByID_.constFind(appID);
    if (it == listedByID_.cend()) return std::nullopt;
    return *it;
}

std::optional<AudioApp> AppList::appWithProcess(quint32 processID) const {
    for (const QList<AudioApp>* group : {&pinnedApps_, &playingApps_, &silentApps_, &hiddenApps_})
        for (const AudioApp& app : *group)
            if (app.processIDs.contains(processID)) return app;
    return std::nullopt;
}

std::optional<QString> AppList::appIDForPID(qint32 pid) const {
    for (const QList<AudioApp>* group : {&pinnedApps_, &playingApps_, &silentApps_, &hiddenApps_})
        for (const AudioApp& app : *group)
            if (app.pid == pid) return app.id;
    return std::nullopt;
}

// ---- A pass -------------------------------------------------------------------------------

AudioApp AppList::makeApp(const QString& appID, const QList<AudioProcess>& processes,
                          const QSet<quint32>& silentProcessIDs) {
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
        if (p.isPlaying && !silentProcessIDs.contains(p.id)) app.playingProcessIDs.append(p.id);
        app.isUsingInput = app.isUsingInput || p.isUsingInput;
        app.isRegularApp = app.isRegularApp || p.isRegularApp;
    }
    app.isPlaying = !app.playingProcessIDs.isEmpty();
    return app;
}

QList<AudioApp> AppList::makeApps(const QList<AudioProcess>& processes, const QSet<quint32>& silentProcessIDs,
                                  Seconds now) {
    platform::assertMainThread();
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
        apps.append(makeApp(key, members, silentProcessIDs));

    // Since when each app plays: kept for those that still play.
    PlayingSince since;
    for (const AudioApp& app : apps)
        if (app.isPlaying) since.insert(app.id, playingSince_.value(app.id, now));
    playingSince_ = since;
    return apps;
}

bool AppList::playedLongEnough(const AudioApp& app, Seconds now) const {
    return app.isPlaying && playingSince_.contains(app.id) &&
           now - playingSince_.value(app.id) >= promotionDelay - clockTolerance;
}

void AppList::sort(const QList<AudioApp>& apps, const QStringList& pinnedAppIDs,
                   const std::function<PanelPlacement(const QString& appID)>& placementOf, Seconds now) {
    platform::assertMainThread();
    // Pinned, in pin order.
    QHash<QString, qsizetype> indexOf;
    indexOf.reserve(apps.size());
    for (qsizetype i = 0; i < apps.size(); ++i)
        indexOf.insert(apps[i].id, i);
    const QSet<QString> pinnedIDs(pinnedAppIDs.begin(), pinnedAppIDs.end());
    QList<AudioApp> pinned;
    QSet<QString> listedPinned;
    for (const QString& id : pinnedAppIDs) {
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
        placements.push_back(placementOf(app.id));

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
        if (placements[std::size_t(i)] == PanelPlacement::automatic && playedLongEnough(app, now)) {
            playing.push_back(
                {&app, playingSince_.value(app.id, now), app.name.normalized(QString::NormalizationForm_C)});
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
        if (!app.isPlaying || playedLongEnough(app, now) ||
            placements[std::size_t(i)] != PanelPlacement::automatic)
            continue;
        const Seconds remaining = promotionDelay - (now - playingSince_.value(app.id));
        if (!soonest || remaining < *soonest) soonest = remaining;
    }
    if (soonest) promotion_ = runPromotion(this, std::max(minimumPromotionWait, *soonest));
}

Task AppList::runPromotion(QPointer<AppList> self, Seconds delay) {
    const bool slept = co_await sleepFor(delay);
    if (!slept || !self) co_return;
    // The pass may start the next promotion in this field.
    self->promotion_.detach();
    self->promote_();
}

using platform::assignObserved;

void AppList::setPinnedApps(const QList<AudioApp>& apps) {
    assignObserved(this, pinnedApps_, apps, &AppList::pinnedAppsChanged);
}

void AppList::setPlayingApps(const QList<AudioApp>& apps) {
    assignObserved(this, playingApps_, apps, &AppList::playingAppsChanged);
}

void AppList::setSilentApps(const QList<AudioApp>& apps) {
    assignObserved(this, silentApps_, apps, &AppList::silentAppsChanged);
}

void AppList::setHiddenApps(const QList<AudioApp>& apps) {
    assignObserved(this, hiddenApps_, apps, &AppList::hiddenAppsChanged);
}

// ---- Helper processes ---------------------------------------------------------------------

std::optional<QString> AppList::owningAppID(const QString& appID) const {
    const auto location = bundleLocation(workspace_, appID);
    if (!location) return ownerByName(workspace_, appID);

    const QString bundle = QDir::cleanPath(*location);
    // The outermost ".app" folder around the bundle, the bundle itself not counted.
    std::optional<QString> enclosing;
    for (QString folder = parentFolder(bundle); hasTwoComponents(folder); folder = parentFolder(folder))
        if (pathExtension(folder) == QLatin1String("app")) enclosing = folder;
    if (!enclosing) return std::nullopt;

    // Suites ship whole apps inside their own bundle; only an agent there is a helper, or
    // such an app would lose its level, route and pin at every start.
    const auto own = workspace_.bundleAt(bundle);
    if (!own || !own->isBackgroundAgent) return std::nullopt;

    const auto owner = workspace_.bundleAt(*enclosing);
    if (!owner || owner->bundleIdentifier.isEmpty() || owner->bundleIdentifier == appID) return std::nullopt;
    return owner->bundleIdentifier;
}

} // namespace mufflin
