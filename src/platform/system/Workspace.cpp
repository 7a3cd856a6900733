/*
 * Keeps a list of running applications, a list of installed ones and the pid of the frontmost, and
 * answers look-ups by scanning them. The contents come either from a JSON scene, which replaces
 * everything at once, or from the setters, which change one part. Changes to the running list and
 * activations are announced by signals emitted from tasks posted to the shared scheduler, after
 * the state has been updated. The frontmost pid is only a reference into the running list, so it
 * is resolved on reading and cleared when its app goes away.
 */
#include "platform/system/Workspace.hpp"

#include "platform/Log.hpp"
#include "platform/Scheduler.hpp"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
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
    // The suffix test is limited to image types because theme names may hold dots:
    // "org.gnome.Rhythmbox3" has the suffix "Rhythmbox3" and stays a theme name, while "Logo.PNG"
    // is a file.
    static const QStringList suffixes{"png", "svg", "svgz", "jpg", "jpeg", "xpm", "ico"};
    return icon.contains(u'/') || suffixes.contains(QFileInfo(icon).suffix().toLower());
}

// A scene's "icon": a theme name as it stands, or a file of the scene's folder by its path
// there. Nothing in the scene may point the program at a file elsewhere.
QString sceneIcon(const QJsonObject& o, const QString& folder) {
    const QString icon = o.value(QLatin1String("icon")).toString();
    if (icon.isEmpty() || !namesFile(icon)) return icon;
    const QString base = QDir::cleanPath(folder);
    // Cleaning resolves ".." before the prefix test: with the folder "/scenes/a", "../b/x.png"
    // becomes "/scenes/b/x.png" and is refused. The slash added to the prefix keeps "/scenes/ab"
    // from passing as part of "/scenes/a".
    const QString path = QDir::cleanPath(base + u'/' + icon);
    if (folder.isEmpty() || QDir::isAbsolutePath(icon) || !path.startsWith(base + u'/')) {
        workspaceLog().error(
            QStringLiteral("Leaving out the icon %1: it is not a file of the scene's folder").arg(icon));
        return {};
    }
    return path;
}

// Missing keys give pid 0, empty strings and a regular app. The icon is left to loadScene(), which
// knows the scene's folder.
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
    // "/A.app/Contents/B.app/Contents/MacOS/B" loses "B", "MacOS" and "Contents" and gives
    // "/A.app/Contents/B.app". The empty part before the first slash keeps the result absolute,
    // and splitting an empty path still gives one part for removeLast() to take.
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

Workspace::Workspace() = default;
Workspace::~Workspace() = default;

std::optional<RunningApplication> Workspace::runningApplication(qint32 pid) const {
    for (const auto& app : running_)
        if (app.pid == pid) return app;
    return std::nullopt;
}

std::optional<RunningApplication> Workspace::frontmostApplication() const {
    // 0 stands for no frontmost app. Any other pid is still looked up, since loadScene() stores
    // the scene's value unchecked.
    if (frontmost_ == 0) return std::nullopt;
    return runningApplication(frontmost_);
}

std::optional<QString> Workspace::bundlePath(const QString& bundleIdentifier) const {
    // An entry without a path is passed over, so a later one with the same identifier can still
    // answer.
    for (const auto& app : installed_)
        if (app.bundleIdentifier == bundleIdentifier && !app.bundlePath.isEmpty()) return app.bundlePath;
    return std::nullopt;
}

std::optional<QString> Workspace::bundleIdentifier(const QString& bundlePath) const {
    if (auto app = installedApplication(bundlePath); app && !app->bundleIdentifier.isEmpty())
        return app->bundleIdentifier;
    return std::nullopt;
}

std::optional<QString> Workspace::displayName(const QString& bundleIdentifier) const {
    for (const auto& app : installed_)
        if (app.bundleIdentifier == bundleIdentifier && !app.name.isEmpty()) return app.name;
    return std::nullopt;
}

// Compares the path exactly as stored, unlike bundleAt(): "/Apps/X.app/" does not find
// "/Apps/X.app".
std::optional<InstalledApplication> Workspace::installedApplication(const QString& bundlePath) const {
    for (const auto& app : installed_)
        if (app.bundlePath == bundlePath) return app;
    return std::nullopt;
}

// Both sides are cleaned, so a trailing slash or a ".." makes no difference. Installed apps win; a
// running app that is not among them is converted, with a non-regular one becoming a background
// agent.
std::optional<InstalledApplication> Workspace::bundleAt(const QString& bundlePath) const {
    if (bundlePath.isEmpty()) return std::nullopt;
    const QString wanted = QDir::cleanPath(bundlePath);
    for (const auto& app : installed_)
        if (QDir::cleanPath(app.bundlePath) == wanted) return app;
    for (const auto& app : running_)
        if (!app.bundlePath.isEmpty() && QDir::cleanPath(app.bundlePath) == wanted)
            return InstalledApplication{app.bundleIdentifier, app.localizedName, app.bundlePath,
                                        !app.isRegular, app.icon};
    return std::nullopt;
}

// The order matters: processes first, then "apps" that may replace them by pid, then the installed
// list derived from the result, and last "installedApps", which overrides the derived entries. The
// signal is posted once everything is in place.
void Workspace::loadScene(const QJsonObject& scene, const QString& sceneFolder) {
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
        auto same = std::find_if(running_.begin(), running_.end(),
                                 [&](const RunningApplication& a) { return a.pid == app.pid; });
        if (same != running_.end())
            *same = app;
        else
            running_.append(app);
    }
    // A running app is also an installed one.
    for (const RunningApplication& app : running_)
        if (!app.bundleIdentifier.isEmpty() && !app.bundlePath.isEmpty() &&
            !installedApplication(app.bundlePath))
            installed_.append(
                {app.bundleIdentifier, app.localizedName, app.bundlePath, !app.isRegular, app.icon});
    for (const QJsonValue& v : scene.value(QLatin1String("installedApps")).toArray()) {
        InstalledApplication app = installedFromJson(v.toObject());
        app.icon = sceneIcon(v.toObject(), sceneFolder);
        // The path is the key: an explicit entry replaces the one derived from a running app, and
        // a later duplicate replaces an earlier one.
        installed_.removeIf([&](const InstalledApplication& a) { return a.bundlePath == app.bundlePath; });
        installed_.append(app);
    }
    // Setting the frontmost app here posts no didActivateApplication.
    frontmost_ = scene.value(QLatin1String("frontmost")).toInt(0);
    postRunningChanged();
}

// A pid already in the list is replaced and moves to the end, so launching twice leaves one entry.
// The frontmost app stays as it was.
void Workspace::launch(const RunningApplication& app) {
    running_.removeIf([&](const RunningApplication& a) { return a.pid == app.pid; });
    running_.append(app);
    postRunningChanged();
}

// An unknown pid changes nothing and posts no signal. Clearing the frontmost pid keeps a later app
// that gets the same pid from counting as frontmost.
void Workspace::terminate(qint32 pid) {
    if (running_.removeIf([&](const RunningApplication& a) { return a.pid == pid; }) == 0) return;
    if (frontmost_ == pid) frontmost_ = 0;
    postRunningChanged();
}

// Announces the activation even when the app is already frontmost, where setFrontmost() stays
// silent.
void Workspace::activate(qint32 pid) {
    if (!runningApplication(pid)) return;
    frontmost_ = pid;
    Scheduler::shared().post([self = QPointer<Workspace>(this), pid] {
        if (self) emit self->didActivateApplication(pid);
    });
}

void Workspace::addInstalled(const InstalledApplication& app) {
    installed_.removeIf([&](const InstalledApplication& a) { return a.bundlePath == app.bundlePath; });
    installed_.append(app);
}

// The comparison includes the order, so the same apps in another order count as a change. Losing
// the frontmost app is not announced separately.
void Workspace::setRunningApplications(const QList<RunningApplication>& apps) {
    if (apps == running_) return;
    running_ = apps;
    if (frontmost_ != 0 && !runningApplication(frontmost_)) frontmost_ = 0;
    postRunningChanged();
}

// A pid that is not running counts as 0, so a new app must be in the running list before it can be
// made frontmost. Falling back to 0 is stored but not announced, because there is no app to name.
void Workspace::setFrontmost(qint32 pid) {
    if (!runningApplication(pid)) pid = 0;
    if (pid == frontmost_) return;
    frontmost_ = pid;
    if (pid == 0) return;
    Scheduler::shared().post([self = QPointer<Workspace>(this), pid] {
        if (self) emit self->didActivateApplication(pid);
    });
}

// The task holds a QPointer, so it does nothing if the workspace is destroyed before it runs. The
// signal carries no data: listeners read the lists as they are by then.
void Workspace::postRunningChanged() {
    Scheduler::shared().post([self = QPointer<Workspace>(this)] {
        if (self) emit self->runningApplicationsChanged();
    });
}

} // namespace mufflin::platform
