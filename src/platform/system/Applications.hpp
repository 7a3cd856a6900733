#pragma once
// Applications: the applications the system knows, as the program sees them: the running
// applications in the system's order, the frontmost one, and the applications installed
// (display names, bundle locations, whether an app is a background agent).
//
// On a simulated machine a scene fills the workspace at start, and scenes and tests change
// it at run time (an app launches, quits, comes to the front); on the desktop,
// DesktopApplications keeps it current from the windows and the desktop entries. Change
// notifications are delivered queued on the main loop, never inside
// the call that caused them. One shared instance, installed by the world the program runs
// in or the test fixture; every change asserts the main thread.

#include "platform/Installed.hpp"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace mufflin::platform {

struct RunningApplication {
    qint32 pid = 0;
    QString bundleIdentifier; // empty when the app has none
    QString localizedName;    // empty when the app has none
    bool isRegular = true;    // shows in the Dock (regular activation policy), not an agent
    QString bundlePath; // the app bundle's folder (on the desktop, its entry's file); empty when unknown
    bool isTerminated = false;
    QString icon; // a theme icon name or a file; empty when unknown

    bool operator==(const RunningApplication&) const = default;
};

struct InstalledApplication {
    QString bundleIdentifier;
    QString name;
    QString bundlePath;
    bool isBackgroundAgent = false; // a helper without a Dock icon
    QString icon;                   // a theme icon name or a file; empty when unknown

    bool operator==(const InstalledApplication&) const = default;
};

class Applications : public QObject, public Installed<Applications> {
    Q_OBJECT
public:
    Applications();
    ~Applications() override;

    // Running applications, in the workspace's order.
    QList<RunningApplication> runningApplications() const { return running_; }
    std::optional<RunningApplication> runningApplication(qint32 pid) const;
    // The first running application with this bundle identifier that has not terminated.
    std::optional<RunningApplication> runningApplicationWithID(const QString& bundleIdentifier) const;
    std::optional<RunningApplication> frontmostApplication() const;

    // Installed applications.
    std::optional<QString> bundlePath(const QString& bundleIdentifier) const;
    std::optional<QString> bundleIdentifier(const QString& bundlePath) const;
    std::optional<QString> displayName(const QString& bundleIdentifier) const;
    std::optional<InstalledApplication> installedApplication(const QString& bundlePath) const;
    // The bundle at a location as the system reads it from disk: the installed application
    // there, else the bundle of a running application there (a running app need not be
    // registered as installed); none when no bundle lies there.
    std::optional<InstalledApplication> bundleAt(const QString& bundlePath) const;
    QList<InstalledApplication> installedApplications() const { return installed_; }

    // The simulated world.
    // Reads a scene: the running applications are its "processes" that have an activation
    // policy (bundle path: the ".app" folder around the executable), in scene order, then
    // its "apps" (running apps the audio server does not know); then "installedApps" and
    // "frontmost" (a pid). An "icon" is a theme icon name or an image file in the scene's
    // folder; a file named outside that folder, or with no folder given, is left out.
    void loadScene(const QJsonObject& scene, const QString& sceneFolder = {});
    void launch(const RunningApplication& app);
    void terminate(qint32 pid);
    void activate(qint32 pid);
    void addInstalled(const InstalledApplication& app);
    // The whole picture at once, as the desktop reports it; notifies only on a change.
    void setRunningApplications(const QList<RunningApplication>& apps);
    void setInstalledApplications(const QList<InstalledApplication>& apps);
    // A pid that is not running leaves no app in front.
    void setFrontmost(qint32 pid);

signals:
    void runningApplicationsChanged();
    void didActivateApplication(qint32 pid);

private:
    void postRunningChanged();

    // Where to find an application by identifier or location: made on the first look-up
    // after a change, so a start that looks up every saved app costs one pass over them.
    struct Index {
        QHash<QString, qsizetype> installedByPath;      // first installed at this exact path
        QHash<QString, qsizetype> installedByCleanPath; // first installed at this clean path
        QHash<QString, qsizetype> pathByID;             // first installed with this id and a path
        QHash<QString, qsizetype> nameByID;             // first installed with this id and a name
        QHash<QString, qsizetype> runningByCleanPath;   // first running at this clean path
        QHash<QString, qsizetype> runningByID;          // first running, not terminated, with this id
    };
    const Index& index() const;

    QList<RunningApplication> running_;
    QList<InstalledApplication> installed_;
    mutable std::optional<Index> index_;
    qint32 frontmost_ = 0;
};

using ScopedApplications = ScopedInstall<Applications>;

} // namespace mufflin::platform
