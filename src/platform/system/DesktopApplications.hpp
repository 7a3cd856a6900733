#pragma once
// DesktopApplications: keeps the workspace current on a real desktop.
//
// - Installed applications: the XDG desktop entries (DesktopEntries), by their ids.
// - Running applications: every process with a window on the X11 session (EWMH client
//   list, _NET_WM_PID, WM_CLASS) and, where the compositor lists its windows (Toplevels),
//   the processes of every app with a window there, shown as regular apps; and every process
//   that plays or records sound without a window but matches a desktop entry
//   (noteAudioProcesses), shown as background apps. Each is named by the shared app-id
//   scheme.
// - The app in front: where the compositor tells which window is active, that window's app
//   (its app id mapped to a desktop entry as a window class is, then to the app's running
//   processes); else the active X11 window's pid (_NET_ACTIVE_WINDOW). Mufflin's own windows
//   are never the compositor's app in front.
//
// Window changes arrive as property changes on the root window, read from the X
// connection's socket on the main loop, and as the compositor's list changes. Without a
// display only the sound-playing processes and the installed entries are known. Owned by
// the desktop world; main thread.

#include "platform/system/Applications.hpp"
#include "platform/windowing/Toplevels.hpp"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace mufflin::platform {

class ProcessTable;

class DesktopApplications : public QObject {
    Q_OBJECT
public:
    // `toplevels`, when given, outlives this object or is destroyed with its parent.
    DesktopApplications(Applications& workspace, const ProcessTable& processes,
                        Toplevels* toplevels = nullptr, QObject* parent = nullptr);
    ~DesktopApplications() override;

    // The processes that have audio streams now, with the app id the audio server found
    // for each (it knows what their streams say about themselves).
    void noteAudioProcesses(const QMap<qint32, QString>& appIDs);
    // Reads the windows again and updates the workspace.
    void refresh();

    // A running application for a pid, from what the process and its window tell.
    RunningApplication describe(qint32 pid, const QString& windowClass, bool hasWindow) const;

private:
    struct X11;
    void readEvents();
    // The app id the shared scheme gives a compositor's window, and whether it is Mufflin's.
    QString appIdOf(const Toplevel& toplevel) const;
    bool isOwn(const Toplevel& toplevel) const;
    // The running processes of each app with a window in the compositor's list, read again
    // when the list's apps change (not when only the active window does).
    void readToplevelProcesses();
    qint32 compositorFront(const QList<RunningApplication>& running, qint32 x11Front) const;

    Applications& workspace_;
    const ProcessTable& processes_;
    QPointer<Toplevels> toplevels_;
    std::unique_ptr<X11> x11_;
    QSocketNotifier* notifier_ = nullptr;
    QMap<qint32, QString> audioApps_;

    // The compositor's windows as last read (without the active state), and the processes
    // found for them.
    QList<Toplevel> toplevelWindows_;
    QList<RunningApplication> toplevelApps_;
    // The processes found for each app id, listed under its app or another's.
    QHash<QString, QList<qint32>> toplevelPIDs_;
    // The app id each process was last found to have, with the executable it had then (a
    // pid used again by another program is read again).
    QHash<qint32, std::pair<QString, QString>> processAppIds_;
    qint32 loggedFront_ = 0;
};

} // namespace mufflin::platform
