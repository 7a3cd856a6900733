#include "platform/system/DesktopApplications.hpp"

#include "platform/system/DesktopEntries.hpp"
#include "platform/system/ProcessTable.hpp"

#include <QFileInfo>
#include <QMap>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mufflin::platform {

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
        if (XGetWindowProperty(display, root, property, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 32) {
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

} // namespace

DesktopApplications::DesktopApplications(Applications& workspace, QObject* parent)
    : QObject(parent), workspace_(workspace) {
    QList<InstalledApplication> installed;
    for (const DesktopEntry& entry : DesktopEntries::shared()->entries())
        installed.append({entry.id, entry.name, entry.path, entry.noDisplay, entry.icon});
    workspace_.setInstalledApplications(installed);

    if (::Display* display = XOpenDisplay(nullptr)) {
        XSetErrorHandler(ignoreErrors);
        x11_ = std::make_unique<X11>();
        x11_->display = display;
        x11_->root = DefaultRootWindow(display);
        x11_->clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
        x11_->activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        x11_->pidAtom = XInternAtom(display, "_NET_WM_PID", False);
        XSelectInput(display, x11_->root, PropertyChangeMask);
        XFlush(display);
        notifier_ = new QSocketNotifier(ConnectionNumber(display), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
    }
    refresh();
}

DesktopApplications::~DesktopApplications() = default;

RunningApplication DesktopApplications::describe(qint32 pid, const QString& windowClass, bool hasWindow) {
    AppHints hints;
    const SystemProcessTable machine;
    hints.flatpakId = machine.flatpakID(pid);
    if (const auto exe = machine.executablePath(pid)) hints.binary = QFileInfo(*exe).fileName();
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
    if (appIDs == audioApps_) return;
    audioApps_ = appIDs;
    refresh();
}

void DesktopApplications::readEvents() {
    bool changed = false;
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
    QSet<qint32> listed;
    qint32 front = 0;
    if (x11_) {
        for (::Window window : x11_->windows(x11_->clientList)) {
            const qint32 pid = x11_->pid(window);
            if (pid <= 0 || listed.contains(pid)) continue;
            listed.insert(pid);
            running.append(describe(pid, x11_->windowClass(window), true));
        }
        const auto active = x11_->windows(x11_->activeWindow);
        if (!active.empty() && active.front()) front = x11_->pid(active.front());
    }
    // Sound without a window: an app when a desktop entry claims it; a helper of a windowed
    // app (the same program further up) is that app's already.
    const auto responsible = SystemProcessTable().responsiblePIDFunction();
    const auto entries = DesktopEntries::shared();
    for (auto it = audioApps_.cbegin(); it != audioApps_.cend(); ++it) {
        const qint32 pid = it.key();
        if (listed.contains(pid)) continue;
        if (responsible && listed.contains(responsible(pid))) continue;
        const DesktopEntry* entry = entries->byId(it.value());
        if (!entry) continue;
        listed.insert(pid);
        running.append({pid, entry->id, entry->name, false, entry->path, false, entry->icon});
    }
    workspace_.setRunningApplications(running);
    workspace_.setFrontmost(front);
}

} // namespace mufflin::platform
