/*
 * Gathers running apps from X11 client windows, the compositor's window list and processes with
 * sound, merges them by pid and hands the result to the workspace with the app in front. Control
 * meets in refresh(), reached from the constructor, X property changes, compositor list changes
 * and new audio processes. The sources are read in that order, and the first to list a pid decides
 * how it is described. Look-ups for compositor windows are cached between refreshes; the front app
 * comes last, because it is searched for among the apps just gathered.
 */
#include "platform/system/DesktopApplications.hpp"

#include "platform/Log.hpp"
#include "platform/system/DesktopEntries.hpp"
#include "platform/system/ProcessTable.hpp"
#include "platform/windowing/Toplevels.hpp"

#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QSocketNotifier>

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mufflin::platform {

// Owns the connection to the X server and closes it when destroyed. The readers below turn a
// missing property or a vanished window into an empty result or 0, which refresh() skips.
struct DesktopApplications::X11 {
    ::Display* display = nullptr;
    ::Window root = 0;
    Atom clientList = 0, activeWindow = 0, pidAtom = 0;

    ~X11() {
        if (display) XCloseDisplay(display);
    }

    std::vector<::Window> windows(Atom property) const {
        std::vector<::Window> result;
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so at most 4096 windows are read. A property of another
        // type still gives Success, but with no items, so the result stays empty.
        if (XGetWindowProperty(display, root, property, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 32) {
            // Xlib hands out format 32 data as an array of long, which is 8 bytes wide on 64-bit
            // Linux; reading it as 32-bit integers would split each id in two.
            const auto* ids = reinterpret_cast<const unsigned long*>(data);
            result.assign(ids, ids + count);
        }
        if (data) XFree(data);
        return result;
    }

    qint32 pid(::Window window) const {
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        qint32 result = 0;
        // Success alone does not mean there is a value: an absent property or one of another type
        // also reports it, with a count of 0. Hence the check for exactly one item before the data
        // is read.
        if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            data && count == 1 && format == 32)
            result = qint32(*reinterpret_cast<const unsigned long*>(data));
        if (data) XFree(data);
        return result;
    }

    QString windowClass(::Window window) const {
        XClassHint hint{};
        if (!XGetClassHint(display, window, &hint)) return {};
        const QString result = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
        // Xlib allocates both strings separately and leaves them to the caller, so the unused name
        // has to be freed as well.
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return result;
    }
};

namespace {

// A window that went between listing and reading is not an error worth a message.
int ignoreErrors(::Display*, XErrorEvent*) {
    return 0;
}

const Logger& appsLog() {
    static const Logger logger(QStringLiteral("Apps"));
    return logger;
}

// An app id names a desktop entry as a window class does: by the entry's id, its
// StartupWMClass or the program it starts, in any case.
AppHints hintsOf(const Toplevel& window) {
    AppHints hints;
    hints.applicationId = window.appId;
    hints.windowClass = window.appId;
    return hints;
}

} // namespace

// Fills in the installed applications first, then connects to the X server if there is one.
// Without a display x11_ and notifier_ stay null, and the refresh at the end still reports what
// the other sources know.
DesktopApplications::DesktopApplications(Applications& workspace, const ProcessTable& processes,
                                         Toplevels* toplevels, QObject* parent)
    : QObject(parent), workspace_(workspace), processes_(processes), toplevels_(toplevels) {
    QList<InstalledApplication> installed;
    for (const DesktopEntry& entry : DesktopEntries::shared()->entries())
        installed.append({entry.id, entry.name, entry.path, entry.noDisplay, entry.icon});
    workspace_.setInstalledApplications(installed);

    if (::Display* display = XOpenDisplay(nullptr)) {
        // Xlib's default handler ends the process on a protocol error, and asking about a window
        // that has just closed causes one. The handler applies to the whole process, not to this
        // connection alone.
        XSetErrorHandler(ignoreErrors);
        x11_ = std::make_unique<X11>();
        x11_->display = display;
        x11_->root = DefaultRootWindow(display);
        x11_->clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
        x11_->activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        x11_->pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        // Asks the server for property changes on the root window, where the client list and the
        // active window are kept. Without this mask no PropertyNotify would arrive for them.
        XSelectInput(display, x11_->root, PropertyChangeMask);
        XFlush(display);
        notifier_ = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    }
    if (toplevels_) connect(toplevels_, &Toplevels::changed, this, &DesktopApplications::refresh);
    refresh();
}

// Defined here because the unique_ptr member needs the complete X11 type to delete it, and the
// header only declares that type.
DesktopApplications::~DesktopApplications() = default;

// Collects the hints a process gives and lets the desktop entries identify it. The name falls back
// from the entry's name to the window class and then to the id: a program "foo" with class "Foo"
// and no matching entry gets the id "foo" and the name "Foo".
RunningApplication DesktopApplications::describe(qint32 pid, const QString& windowClass,
                                                 bool hasWindow) const {
    AppHints hints;
    hints.flatpakId = processes_.flatpakID(pid);
    if (const auto exe = processes_.executablePath(pid)) hints.binary = QFileInfo(*exe).fileName();
    hints.windowClass = windowClass;
    const AppIdentity identity = DesktopEntries::shared()->identify(hints);
    RunningApplication app;
    app.pid = pid;
    app.bundleIdentifier = identity.id;
    app.localizedName = !identity.name.isEmpty() ? identity.name
                        : !windowClass.isEmpty() ? windowClass
                                                 : identity.id;
    app.isRegular = hasWindow;
    app.bundlePath = identity.entryPath;
    app.icon = identity.icon;
    return app;
}

void DesktopApplications::noteAudioProcesses(const QMap<qint32, QString>& appIDs) {
    // An unchanged set ends here, so repeated reports of the same streams do not cause another
    // reading of the windows.
    if (appIDs == audioApps_) return;
    audioApps_ = appIDs;
    refresh();
}

void DesktopApplications::readEvents() {
    bool changed = false;
    // Takes out every queued event before acting, so a burst of changes, such as a new window that
    // also becomes active, costs one refresh. Other root properties are read and dropped.
    while (XPending(x11_->display)) {
        XEvent event;
        XNextEvent(x11_->display, &event);
        if (event.type == PropertyNotify &&
            (event.xproperty.atom == x11_->clientList || event.xproperty.atom == x11_->activeWindow))
            changed = true;
    }
    if (changed) refresh();
}

void DesktopApplications::refresh() {
    QList<RunningApplication> running;
    // The pids already in the list, shared by the three passes below, so that a process appears
    // once however many windows or streams it has.
    QSet<qint32> listed;
    qint32 x11Front = 0;
    if (x11_) {
        for (::Window window : x11_->windows(x11_->clientList)) {
            const qint32 pid = x11_->pid(window);
            // A window without a usable pid cannot be tied to a process and is left out. For a
            // process with several windows, the first in the client list supplies the class.
            if (pid <= 0 || listed.contains(pid)) continue;
            listed.insert(pid);
            running.append(describe(pid, x11_->windowClass(window), true));
        }
        const auto active = x11_->windows(x11_->activeWindow);
        // The property can hold window 0 when no window is active, so the id is checked before its
        // pid is asked for.
        if (!active.empty() && active.front()) x11Front = x11_->pid(active.front());
    }
    const bool compositorTells = toplevels_ && toplevels_->isAvailable();
    if (compositorTells) {
        readToplevelProcesses();
        for (const RunningApplication& app : std::as_const(toplevelApps_)) {
            if (listed.contains(app.pid)) continue;
            listed.insert(app.pid);
            running.append(app);
        }
    }
    // Sound without a window: an app when a desktop entry claims it; a helper of a windowed
    // app (the same program further up) is that app's already.
    const auto responsible = processes_.responsiblePIDFunction();
    // Holding the shared pointer keeps the entry pointers below valid even if reload() replaces
    // the index meanwhile.
    const auto entries = DesktopEntries::shared();
    for (auto it = audioApps_.cbegin(); it != audioApps_.cend(); ++it) {
        const qint32 pid = it.key();
        if (listed.contains(pid)) continue;
        // The set also holds audio processes added earlier in this loop, which runs by ascending
        // pid. If 200 has been listed and 210 answers to 200, then 210 is left out.
        if (responsible && listed.contains(responsible(pid))) continue;
        const DesktopEntry* entry = entries->byId(it.value());
        if (!entry) continue;
        listed.insert(pid);
        running.append({pid, entry->id, entry->name, false, entry->path, false, entry->icon});
    }
    // The list has to be set before the front app, since a pid the workspace does not know as
    // running leaves no app in front.
    workspace_.setRunningApplications(running);
    workspace_.setFrontmost(compositorTells ? compositorFront(running, x11Front) : x11Front);
    // The answer is read back from the workspace, which may have rejected the pid, and logged just
    // when it differs from the last one; 0 stands for no app.
    if (const auto front = workspace_.frontmostApplication(); (front ? front->pid : 0) != loggedFront_) {
        loggedFront_ = front ? front->pid : 0;
        appsLog().debug(
            front
                ? QStringLiteral("The app in front: %1 (pid %2)").arg(front->bundleIdentifier).arg(front->pid)
                : QStringLiteral("No app in front"));
    }
}

QString DesktopApplications::appIdOf(const Toplevel& toplevel) const {
    return DesktopEntries::shared()->identify(hintsOf(toplevel)).id;
}

// A pid, where the compositor gives one, settles the question alone. Otherwise the app id is
// compared with the program's own identifier, then with the id the desktop entries give its own
// process; an empty id there counts as no match.
bool DesktopApplications::isOwn(const Toplevel& toplevel) const {
    const qint32 own = processes_.ownPID();
    if (toplevel.pid > 0) return toplevel.pid == own;
    if (toplevel.appId.compare(QLatin1String(bundleIdentifier), Qt::CaseInsensitive) == 0) return true;
    if (own <= 0) return false;
    const QString ownId = describe(own, {}, false).bundleIdentifier;
    return !ownId.isEmpty() && appIdOf(toplevel).compare(ownId, Qt::CaseInsensitive) == 0;
}

// Rebuilds toplevelApps_ and toplevelPIDs_ from the compositor's windows, or leaves them alone
// when the windows are the same as last time and the listed processes still exist. That check
// matters because the rebuild may walk the whole process table.
void DesktopApplications::readToplevelProcesses() {
    // What the processes are looked up by: the windows' app ids and named processes, in the
    // list's order, without the active state.
    QList<Toplevel> windows;
    for (Toplevel toplevel : toplevels_->toplevels()) {
        if ((toplevel.appId.isEmpty() && toplevel.pid <= 0) || isOwn(toplevel)) continue;
        // Cleared so that switching between windows compares as no change; it also lets windows
        // that differ in nothing else collapse into one below.
        toplevel.activated = false;
        if (!windows.contains(toplevel)) windows.append(toplevel);
    }
    // A process gone while the list kept its apps (a window closed and another of the same
    // app opened between two reads) is looked for again.
    const bool allThere = std::all_of(toplevelApps_.cbegin(), toplevelApps_.cend(), [this](const auto& app) {
        return processes_.executablePath(app.pid).has_value();
    });
    if (windows == toplevelWindows_ && allThere) return;
    toplevelWindows_ = windows;
    toplevelApps_.clear();
    toplevelPIDs_.clear();

    // A compositor that names no process: every process the scheme gives the window's app id;
    // failing those, every process of the program the app's entry starts (an entry that starts
    // a program under an app id of its own, as a web app or a second terminal profile does).
    const auto entries = DesktopEntries::shared();
    // Ids are kept in lower case because they are compared without regard to case, while binaries
    // are matched exactly. Windows that come with a pid add nothing here, and if all do, the
    // process table is not walked.
    QSet<QString> wanted, wantedBinaries;
    for (const Toplevel& window : std::as_const(windows)) {
        if (window.pid > 0) continue;
        wanted.insert(appIdOf(window).toLower());
        if (const DesktopEntry* entry = entries->match(hintsOf(window)))
            if (!entry->binary.isEmpty()) wantedBinaries.insert(entry->binary);
    }
    QHash<QString, QList<qint32>> found, foundByBinary;
    if (!wanted.isEmpty()) {
        // Built afresh and swapped in after the walk, so that processes which have ended drop out
        // of the cache.
        QHash<qint32, std::pair<QString, QString>> seen;
        for (const std::int32_t pid : processes_.allPIDs()) {
            const auto exe = processes_.executablePath(pid);
            if (!exe || pid == processes_.ownPID()) continue;
            const QString binary = QFileInfo(*exe).fileName();
            QString id;
            // A known pid still running the same executable keeps its id, which saves the Flatpak
            // look-up and the search through the entries.
            if (const auto known = processAppIds_.constFind(pid);
                known != processAppIds_.cend() && known->first == *exe) {
                id = known->second;
            } else {
                AppHints hints;
                hints.flatpakId = processes_.flatpakID(pid);
                hints.binary = binary;
                // Without a matching entry the id is the binary's name, so a window with app id
                // "foo" still finds a program "foo" that has no desktop entry.
                id = entries->identify(hints).id;
            }
            seen.insert(pid, {*exe, id});
            if (wanted.contains(id.toLower())) found[id.toLower()].append(pid);
            if (wantedBinaries.contains(binary)) foundByBinary[binary].append(pid);
        }
        processAppIds_ = seen;
    }
    // One app, not each of its helpers: a process that works for another of the same app is
    // that one's.
    const auto responsible = processes_.responsiblePIDFunction();
    QSet<qint32> listed;
    for (const Toplevel& window : std::as_const(windows)) {
        QList<qint32> pids;
        if (window.pid > 0) {
            if (processes_.executablePath(window.pid)) pids.append(window.pid);
        } else {
            QList<qint32> ofApp = found.value(appIdOf(window).toLower());
            // Matching by binary is a fallback for when no process has the window's id, so
            // processes that do have it are not mixed with others running the same program.
            if (const DesktopEntry* entry = entries->match(hintsOf(window)); ofApp.isEmpty() && entry)
                ofApp = foundByBinary.value(entry->binary);
            // With processes 100 and 101, where 101 answers to 100, just 100 stays. If 100 is not
            // among the app's processes, 101 stays, as nothing else would represent it.
            for (const qint32 pid : ofApp)
                if (!responsible || responsible(pid) == pid || !ofApp.contains(responsible(pid)))
                    pids.append(pid);
        }
        // Recorded before the duplicates are skipped, so the app id keeps its processes even when
        // another window's app has already claimed them; compositorFront() relies on this.
        if (window.pid <= 0) toplevelPIDs_.insert(window.appId, pids);
        for (const qint32 pid : std::as_const(pids)) {
            if (listed.contains(pid)) continue;
            listed.insert(pid);
            if (window.pid > 0) {
                toplevelApps_.append(describe(pid, window.appId, true));
                continue;
            }
            // The identity comes from the window, not the process: where several entries start one
            // program, the process alone could lead to a different entry than the window's app id.
            const AppIdentity identity = entries->identify(hintsOf(window));
            toplevelApps_.append({pid, identity.id, !identity.name.isEmpty() ? identity.name : window.appId,
                                  true, identity.entryPath, false, identity.icon});
        }
    }
}

// Turns the compositor's active window into a pid, or 0 when no window is active or the active one
// belongs to this program. The surest source comes first: the window's own pid, then a running app
// with the same id, then the processes recorded for the app id.
qint32 DesktopApplications::compositorFront(const QList<RunningApplication>& running, qint32 x11Front) const {
    const QList<Toplevel> list = toplevels_->toplevels();
    const auto active =
        std::find_if(list.cbegin(), list.cend(), [](const Toplevel& t) { return t.activated; });
    if (active == list.cend() || isOwn(*active)) return 0;
    if (active->pid > 0) return active->pid;
    // A window the compositor gives no app id (an X11 window without a class) is the active
    // X11 window.
    if (active->appId.isEmpty()) return x11Front;
    const QString id = appIdOf(*active);
    // Apps known just by their sound are not regular and are passed over, since they have no
    // window that could be active.
    for (const RunningApplication& app : running)
        if (app.isRegular && app.bundleIdentifier.compare(id, Qt::CaseInsensitive) == 0) return app.pid;
    // Its processes went to another window's app first (two entries that start one program):
    // the program is still the one in front.
    const QList<qint32> pids = toplevelPIDs_.value(active->appId);
    return pids.isEmpty() ? 0 : pids.front();
}

} // namespace mufflin::platform
