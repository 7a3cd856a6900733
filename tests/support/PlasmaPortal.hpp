#pragma once
// PlasmaPortal: Plasma's desktop portal on a WaylandDesktop (KWin), for end-to-end tests of
// the global shortcuts: xdg-desktop-portal with the KDE backend alone, and that backend, on
// the desktop's bus and compositor. The portal reads its backends from a folder of its own
// (XDG_DESKTOP_PORTAL_DIR) that holds kde.portal and nothing else, so no other desktop's
// backend answers. KWin 5.27 keeps the global shortcuts itself (kglobalaccel runs inside
// kwin_wayland), and the private bus starts nothing on demand, so this starts the two services
// itself, the backend first, as a session does. The portal can be stopped and started again
// on its own, as a crash or an upgrade does. A monitor on the bus counts the calls the portal
// hands on to the backend's GlobalShortcuts: a BindShortcuts there is Plasma opening its
// shortcut settings, the desktop asking about the shortcuts. Everything it started ends with
// it, and with the test at the latest. Waits are bounded. Main thread.
//
//   WaylandDesktop desktop(WaylandDesktop::XWayland::without);
//   PlasmaPortal portal(desktop);
//   if (!desktop.start() || !portal.start()) GTEST_SKIP() << ...;
//   ASSERT_TRUE(desktop.startProgram());
//   ASSERT_TRUE(portal.stopPortal() && portal.startPortal());
//   EXPECT_EQ(portal.calls("BindShortcuts"), 0);

#include "support/WaylandDesktop.hpp"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace mufflin::test {

class PlasmaPortal {
public:
    explicit PlasmaPortal(WaylandDesktop& desktop);
    ~PlasmaPortal();
    PlasmaPortal(const PlasmaPortal&) = delete;
    PlasmaPortal& operator=(const PlasmaPortal&) = delete;

    enum class Portal { now, later };
    // The monitor and the backend, then the portal unless it comes later (startPortal()), on
    // a desktop that has started. False with skipReason (a package is missing) or failure set.
    bool start(Portal portal = Portal::now);
    QString skipReason;
    QString failure;

    // xdg-desktop-portal, until it owns its name on the bus.
    bool startPortal();
    // Ends xdg-desktop-portal and waits until its name has gone from the bus.
    bool stopPortal();

    // The calls of `method` the portal has handed on to the backend's GlobalShortcuts so far.
    int calls(const QString& method);

private:
    bool startService(QProcess& process, const QString& program, const QProcessEnvironment& environment,
                      const QString& name, const QString& log);
    bool owned(const QString& name);
    QString logOf(const QString& name) const;

    WaylandDesktop& desktop_;
    QTemporaryDir folder_;
    QDBusConnection bus_;
    QString portalProgram_;
    QProcess monitor_;
    QProcess backend_;
    QProcess portal_;
    QString monitored_; // what the monitor has printed
};

} // namespace mufflin::test
