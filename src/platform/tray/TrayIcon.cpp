#include "platform/tray/TrayIcon.hpp"

#include "platform/tray/SessionTrayIcon.hpp"
#include "platform/tray/StatusNotifierItem.hpp"
#include "platform/tray/XEmbedTrayIcon.hpp"

#include <QDBusConnection>

namespace mufflin::platform {

TrayIcon::~TrayIcon() = default;

std::unique_ptr<TrayIcon> TrayIcon::forSession(const QString& id, const QString& title,
                                               const QString& iconThemeFolder) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    std::unique_ptr<TrayPresence> watcher;
    if (bus.isConnected())
        watcher = std::make_unique<WatcherPresence>(bus, QLatin1String(StatusNotifierItem::watcherService));
    auto make = [bus, id, title, iconThemeFolder](Kind kind) -> std::unique_ptr<TrayIcon> {
        if (kind == Kind::statusNotifierItem)
            return std::make_unique<StatusNotifierItem>(bus, id, title, iconThemeFolder);
        return std::make_unique<XEmbedTrayIcon>();
    };
    return std::make_unique<SessionTrayIcon>(std::move(watcher), X11TrayPresence::open(), std::move(make));
}

} // namespace mufflin::platform
