#pragma once
// SessionTrayIcon: the program's one tray icon for the whole session, in whichever tray runs
// now: the StatusNotifierItem while a StatusNotifierWatcher owns its name on the bus, else
// Qt's icon in an X11 tray while one owns the tray selection, else none. It follows both
// (TrayPresence) as they come and go: at login the panel often starts after the program, and
// a panel restarts now and then; the icon moves to a tray within moments of its appearing,
// and the log says where it went. The icon, the tooltip and the menu set on it are carried
// over to the icon in the new tray, whose inputs and backdrop become its own. An item whose
// watcher went away is kept while no X11 tray runs, since it registers again as soon as the
// watcher is back.
//
// Made by TrayIcon::forSession(); tests hand in fake presences and icons. Main thread.

#include "platform/Log.hpp"
#include "platform/tray/TrayIcon.hpp"
#include "platform/tray/TrayPresence.hpp"

#include <functional>

namespace mufflin::platform {

class SessionTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    // Makes the icon for a tray of that kind (a StatusNotifierItem or an X11 tray's).
    using Factory = std::function<std::unique_ptr<TrayIcon>(Kind kind)>;

    // A null presence is a kind of tray that never runs here.
    SessionTrayIcon(std::unique_ptr<TrayPresence> watcher, std::unique_ptr<TrayPresence> x11Tray,
                    Factory make, QObject* parent = nullptr);
    ~SessionTrayIcon() override;

    Kind kind() const override { return current_->kind(); }
    bool isShown() const override { return current_->isShown(); }
    void setIcon(const Icon& icon) override;
    void setToolTip(const QString& text) override;
    void setMenu(const QList<MenuEntry>& entries) override;
    std::optional<QRect> geometry() const override { return current_->geometry(); }
    Backdrop backdrop() const override { return current_->backdrop(); }

    // The icon in the tray of the moment.
    TrayIcon& current() const { return *current_; }

private:
    // Moves the icon to the tray that runs now, if it is not there yet.
    void follow();
    void adopt(std::unique_ptr<TrayIcon> icon, bool wasShown, const Backdrop& wasOn);

    std::unique_ptr<TrayPresence> watcher_;
    std::unique_ptr<TrayPresence> x11Tray_;
    Factory make_;
    std::unique_ptr<TrayIcon> current_;
    std::optional<Icon> icon_;
    QString toolTip_;
    QList<MenuEntry> menu_;
    Logger log_{QStringLiteral("StatusItem")};
};

} // namespace mufflin::platform
