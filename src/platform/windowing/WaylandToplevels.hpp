#pragma once
// WaylandToplevels: the compositor's list of windows, on a Wayland connection of Mufflin's
// own (opened when WAYLAND_DISPLAY names a compositor, whether Mufflin's windows run there or
// on XWayland). The wlroots compositors offer it to any client
// (zwlr_foreign_toplevel_manager_v1); KWin offers its own (org_kde_plasma_window_management,
// which also names each window's process) only to the programs its desktop entry allows;
// GNOME offers nothing of the kind. Without one the source stays unavailable.
//
// Nothing here waits on the compositor: the connection's socket is read on the main loop
// when it has something, and every answer, the list of globals included, arrives that way.
// A compositor that goes away leaves the source unavailable, said once in the log. Owned by
// the desktop world; main thread.

#include "platform/windowing/Toplevels.hpp"

#include <memory>

class QSocketNotifier;

namespace mufflin::platform {

class WaylandToplevels final : public Toplevels {
    Q_OBJECT
public:
    explicit WaylandToplevels(QObject* parent = nullptr);
    ~WaylandToplevels() override;

    bool isAvailable() const override;
    QList<Toplevel> toplevels() const override;

    struct Connection;

private:
    void readEvents();
    void lose(const QString& why);

    std::unique_ptr<Connection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    QList<Toplevel> told_; // what changed() last told
    bool available_ = false;
};

} // namespace mufflin::platform
