#pragma once
// DesktopApplications: keeps the workspace current on a real desktop.
//
// - Installed applications: the XDG desktop entries (DesktopEntries), by their ids.
// - Running applications: every process with a window on the X11 session (EWMH client
//   list, _NET_WM_PID, WM_CLASS), shown as regular apps, and every process that plays or
//   records sound without a window but matches a desktop entry (noteAudioProcesses), shown
//   as background apps. Each is named by the shared app-id scheme.
// - The app in front: the active window's pid (_NET_ACTIVE_WINDOW).
//
// Window changes arrive as property changes on the root window, read from the X
// connection's socket on the main loop. Without a display only the sound-playing processes
// and the installed entries are known. Owned by the desktop world; main thread.

#include "platform/system/Applications.hpp"

#include <QMap>
#include <QObject>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace mufflin::platform {

class DesktopApplications : public QObject {
    Q_OBJECT
public:
    explicit DesktopApplications(Applications& workspace, QObject* parent = nullptr);
    ~DesktopApplications() override;

    // The processes that have audio streams now, with the app id the audio server found
    // for each (it knows what their streams say about themselves).
    void noteAudioProcesses(const QMap<qint32, QString>& appIDs);
    // Reads the windows again and updates the workspace.
    void refresh();

    // A running application for a pid, from what the process and its window tell.
    static RunningApplication describe(qint32 pid, const QString& windowClass, bool hasWindow);

private:
    struct X11;
    void readEvents();

    Applications& workspace_;
    std::unique_ptr<X11> x11_;
    QSocketNotifier* notifier_ = nullptr;
    QMap<qint32, QString> audioApps_;
};

} // namespace mufflin::platform
