/*
 * Holds the lists of running and installed applications and answers lookups by pid, identifier or
 * bundle path. Scenes and callers change the lists on the main thread; each such change drops
 * index_, and the next lookup that needs it rebuilds it. Changes to the running list and
 * activations are announced through the scheduler, so observers hear of them after the changing
 * call and read the state as it is by then. Changes to the installed list alone are silent.
 */
#include "platform/system/Applications.hpp"
#include "platform/MainThread.hpp"

#include "platform/Log.hpp"
#include "platform/Scheduler.hpp"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace mufflin::platform {

namespace {

const Logger& workspaceLog() {
    static const Logger logger(QStringLiteral("Workspace"));
    return logger;
}

// An icon that names a file rather than a theme icon: it has a folder or an image suffix.
bool namesFile(const QString& icon) {
    // The suffix list keeps dotted theme names apart from files: "org.example.Player" has the
    // suffix "player" and stays a theme icon, while "player.SVG" counts as a file.
    static const QStringList suffixes{"png", "svg", "svgz", "jpg", "jpeg", "xpm", "ico"};
    return icon.contains(u'/') || suffixes.contains(QFileInfo(icon).suffix().toLower());
}

// A scene's "icon": a theme name as it stands, or a file of the scene's folder by its path
// there. Nothing in the scene may point the program at a file elsewhere.
QString sceneIcon(const QJsonObject& o, const QString& folder) {
    const QString icon = o.value(QLatin1String("icon")).toString();
    if (icon.isEmpty() || !namesFile(icon)) return icon;
    const QString base = QDir::cleanPath(folder);
    const QString path = QDir::cleanPath(base + u'/' + icon);
    // cleanPath has already resolved any "..", so with the folder /scenes/a the icon ../b/x.png
    // becomes /scenes/b/x.png and fails the prefix test. The slash after base also keeps out
    // /scenes/ab. An empty folder is refused separately, because its prefix would be just "/",
    // which every path here begins with.
    if (folder.isEmpty() || QDir::isAbsolutePath(icon) || !path.startsWith(base + u'/')) {
        workspaceLog().error(
            QStringLiteral("Leaving out the icon %1: it is not a file of the scene's folder").arg(icon));
        return {};
    }
    return path;
}

RunningApplication runningFromJson(const QJsonObject& o) {
    RunningApplication app;
    app.pid = o.value(QLatin1String("pid")).toInt();
    app.bundleIdentifier = o.value(QLatin1String("bundleID")).toString();
    app.localizedName = o.value(QLatin1String("name")).toString();
    app.isRegular = o.value(QLatin1String("regular")).toBool(true);
    app.bundlePath = o.value(QLatin1String("bundlePath")).toString();
    return app;
}

// The ".app" folder that holds an executable (the innermost, for a helper app inside
// another app); empty when there is none.
QString enclosingBundle(const QString& executablePath) {
    // Drops the executable's own name, then folders from the end until one ends in .app:
    // /Apps/A.app/Contents/B.app/Contents/MacOS/b gives /Apps/A.app/Contents/B.app. An empty path
    // still splits into one part, so removeLast has something to remove.
    QStringList parts = executablePath.split(u'/');
    parts.removeLast();
    while (!parts.isEmpty() && !parts.last().endsWith(QLatin1String(".app")))
        parts.removeLast();
    return parts.join(u'/');
}

// A scene process with an activation policy is a running application.
std::optional<RunningApplication> runningFromProcess(const QJsonObject& o) {
    const QString activation = o.value(QLatin1String("activation")).toString();
    if (activation != QLatin1String("regular") && activation != QLatin1String("background"))
        return std::nullopt;
    RunningApplication app;
    app.pid = o.value(QLatin1String("pid")).toInt();
    app.bundleIdentifier = o.value(QLatin1String("bundleID")).toString();
    app.localizedName = o.value(QLatin1String("name")).toString();
    app.isRegular = activation == QLatin1String("regular");
    app.bundlePath = enclosingBundle(o.value(QLatin1String("executablePath")).toString());
    return app;
}

InstalledApplication installedFromJson(const QJsonObject& o) {
    InstalledApplication app;
    app.bundleIdentifier = o.value(QLatin1String("bundleID")).toString();
    app.name = o.value(QLatin1String("name")).toString();
    app.bundlePath = o.value(QLatin1String("bundlePath")).toString();
    app.isBackgroundAgent = o.value(QLatin1String("backgroundAgent")).toBool(false);
    return app;
}
} // namespace

Applications::Applications() = default;
Applications::~Applications() = default;

std::optional<RunningApplication> Applications::runningApplication(qint32 pid) const {
    for (const auto& app : running_)
        if (app.pid == pid) return app;
    return std::nullopt;
}

std::optional<RunningApplication> Applications::frontmostApplication() const {
    // Zero stands for no frontmost application, so a listed process whose pid is 0 is never
    // reported here.
    if (frontmost_ == 0) return std::nullopt;
    return runningApplication(frontmost_);
}

std::optional<RunningApplication>
Applications::runningApplicationWithID(const QString& bundleIdentifier) const {
    const auto at = index().runningByID.constFind(bundleIdentifier);
    if (at == index().runningByID.cend()) return std::nullopt;
    return running_.at(*at);
}

// The tables hold positions in installed_ and running_, not copies. Any code that adds, removes or
// reorders entries must therefore reset index_ before the next lookup, or that lookup returns the
// wrong application or runs past the end.
const Applications::Index& Applications::index() const {
    if (index_) return *index_;
    Index& index = index_.emplace();
    // The earliest entry wins: if positions 0 and 3 share an identifier, the table keeps 0.
    const auto first = [](QHash<QString, qsizetype>& hash, const QString& key, qsizetype at) {
        if (!hash.contains(key)) hash.insert(key, at);
    };
    for (qsizetype i = 0; i < installed_.size(); ++i) {
        const InstalledApplication& app = installed_[i];
        first(index.installedByPath, app.bundlePath, i);
        first(index.installedByCleanPath, QDir::cleanPath(app.bundlePath), i);
        // Blank paths and names are skipped separately, so two entries with one identifier can
        // complement each other: if the first has only a path and the second only a name,
        // bundlePath answers from the first and displayName from the second.
        if (!app.bundlePath.isEmpty()) first(index.pathByID, app.bundleIdentifier, i);
        if (!app.name.isEmpty()) first(index.nameByID, app.bundleIdentifier, i);
    }
    for (qsizetype i = 0; i < running_.size(); ++i) {
        const RunningApplication& app = running_[i];
        if (!app.bundlePath.isEmpty()) first(index.runningByCleanPath, QDir::cleanPath(app.bundlePath), i);
        // A terminated application that is still listed can't be found by identifier, but the line
        // above keeps it findable by path.
        if (!app.isTerminated) first(index.runningByID, app.bundleIdentifier, i);
    }
    return index;
}

std::optional<QString> Applications::bundlePath(const QString& bundleIdentifier) const {
    const auto at = index().pathByID.constFind(bundleIdentifier);
    if (at == index().pathByID.cend()) return std::nullopt;
    return installed_.at(*at).bundlePath;
}

std::optional<QString> Applications::bundleIdentifier(const QString& bundlePath) const {
    if (auto app = installedApplication(bundlePath); app && !app->bundleIdentifier.isEmpty())
        return app->bundleIdentifier;
    return std::nullopt;
}

std::optional<QString> Applications::displayName(const QString& bundleIdentifier) const {
    const auto at = index().nameByID.constFind(bundleIdentifier);
    if (at == index().nameByID.cend()) return std::nullopt;
    return installed_.at(*at).name;
}

// Matches the path exactly as stored, so a trailing slash makes it miss; bundleAt compares cleaned
// paths instead.
std::optional<InstalledApplication> Applications::installedApplication(const QString& bundlePath) const {
    const auto at = index().installedByPath.constFind(bundlePath);
    if (at == index().installedByPath.cend()) return std::nullopt;
    return installed_.at(*at);
}

std::optional<InstalledApplication> Applications::bundleAt(const QString& bundlePath) const {
    // Installed entries without a path are indexed under the empty string, so an empty request
    // would otherwise match one of them.
    if (bundlePath.isEmpty()) return std::nullopt;
    const QString wanted = QDir::cleanPath(bundlePath);
    if (const auto at = index().installedByCleanPath.constFind(wanted);
        at != index().installedByCleanPath.cend())
        return installed_.at(*at);
    // Installed entries take precedence; a bundle known only because it is running is converted,
    // with isRegular inverted into the background flag.
    if (const auto at = index().runningByCleanPath.constFind(wanted);
        at != index().runningByCleanPath.cend()) {
        const RunningApplication& app = running_.at(*at);
        return InstalledApplication{app.bundleIdentifier, app.localizedName, app.bundlePath, !app.isRegular,
                                    app.icon};
    }
    return std::nullopt;
}

void Applications::loadScene(const QJsonObject& scene, const QString& sceneFolder) {
    assertMainThread();
    index_.reset();
    running_.clear();
    installed_.clear();
    for (const QJsonValue& v : scene.value(QLatin1String("processes")).toArray())
        if (auto app = runningFromProcess(v.toObject())) {
            app->icon = sceneIcon(v.toObject(), sceneFolder);
            running_.append(*app);
        }
    // "apps" adds running apps the audio server does not know; one with the pid of a
    // process takes its place.
    for (const QJsonValue& v : scene.value(QLatin1String("apps")).toArray()) {
        RunningApplication app = runningFromJson(v.toObject());
        app.icon = sceneIcon(v.toObject(), sceneFolder);
        // The replacement is whole: a field missing from the "apps" entry gets its default, not
        // the process's value. Position in the list is kept.
        auto same = std::find_if(running_.begin(), running_.end(),
                                 [&](const RunningApplication& a) { return a.pid == app.pid; });
        if (same != running_.end())
            *same = app;
        else
            running_.append(app);
    }
    // A running app is also an installed one.
    QSet<QString> paths;
    // Several processes of one bundle give a single installed entry, taken from the first of them
    // in running_.
    for (const RunningApplication& app : running_)
        if (!app.bundleIdentifier.isEmpty() && !app.bundlePath.isEmpty() && !paths.contains(app.bundlePath)) {
            paths.insert(app.bundlePath);
            installed_.append(
                {app.bundleIdentifier, app.localizedName, app.bundlePath, !app.isRegular, app.icon});
        }
    for (const QJsonValue& v : scene.value(QLatin1String("installedApps")).toArray()) {
        InstalledApplication app = installedFromJson(v.toObject());
        app.icon = sceneIcon(v.toObject(), sceneFolder);
        // An explicit entry replaces the one derived from a running app with the same path. It
        // also moves to the end, so an earlier entry with the same identifier wins in the index.
        installed_.removeIf([&](const InstalledApplication& a) { return a.bundlePath == app.bundlePath; });
        installed_.append(app);
    }
    // The pid isn't checked against running_ here; frontmostApplication looks it up on each call
    // and returns nothing if it isn't listed. No activation is announced for it.
    frontmost_ = scene.value(QLatin1String("frontmost")).toInt(0);
    postRunningChanged();
}

void Applications::launch(const RunningApplication& app) {
    assertMainThread();
    index_.reset();
    // Removing first keeps one entry per pid, so launching with a known pid updates that
    // application and moves it to the end.
    running_.removeIf([&](const RunningApplication& a) { return a.pid == app.pid; });
    running_.append(app);
    postRunningChanged();
}

void Applications::terminate(qint32 pid) {
    assertMainThread();
    if (running_.removeIf([&](const RunningApplication& a) { return a.pid == pid; }) == 0) return;
    index_.reset();
    // Cleared so that a later process given the same pid doesn't appear frontmost. No activation
    // signal follows, since nothing has taken its place.
    if (frontmost_ == pid) frontmost_ = 0;
    postRunningChanged();
}

void Applications::activate(qint32 pid) {
    assertMainThread();
    // An unknown pid is ignored and the frontmost application stays. Activating the one already in
    // front still posts the signal, unlike setFrontmost.
    if (!runningApplication(pid)) return;
    frontmost_ = pid;
    Scheduler::shared().post([self = QPointer<Applications>(this), pid] {
        if (self) emit self->didActivateApplication(pid);
    });
}

void Applications::addInstalled(const InstalledApplication& app) {
    assertMainThread();
    index_.reset();
    installed_.removeIf([&](const InstalledApplication& a) { return a.bundlePath == app.bundlePath; });
    installed_.append(app);
}

void Applications::setRunningApplications(const QList<RunningApplication>& apps) {
    assertMainThread();
    // An identical list costs no index rebuild and no signal, so callers may pass repeated
    // snapshots. Order counts: the same applications in another order are a change.
    if (apps == running_) return;
    index_.reset();
    running_ = apps;
    // Must follow the assignment, because runningApplication searches the new list.
    if (frontmost_ != 0 && !runningApplication(frontmost_)) frontmost_ = 0;
    postRunningChanged();
}

void Applications::setInstalledApplications(const QList<InstalledApplication>& apps) {
    assertMainThread();
    index_.reset();
    installed_ = apps;
}

void Applications::setFrontmost(qint32 pid) {
    assertMainThread();
    // An unknown pid means that nothing is frontmost, whereas activate would keep the old one.
    // With 12 in front, passing an unlisted 99 sets 0 and posts nothing, and passing 12 again
    // returns early.
    if (!runningApplication(pid)) pid = 0;
    if (pid == frontmost_) return;
    frontmost_ = pid;
    if (pid == 0) return;
    Scheduler::shared().post([self = QPointer<Applications>(this), pid] {
        if (self) emit self->didActivateApplication(pid);
    });
}

// Calls aren't merged: two launches in a row post two signals, and observers may already see both
// applications at the first.
void Applications::postRunningChanged() {
    Scheduler::shared().post([self = QPointer<Applications>(this)] {
        if (self) emit self->runningApplicationsChanged();
    });
}

} // namespace mufflin::platform
