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
    auto x11Tray = X11TrayPresence::open();
    // Qt decides once per process, when first asked, whether its tray icons go on the bus or
    // into an X11 tray. Asked now, while no watcher runs, it embeds them from then on, even
    // when a panel brings up its watcher in the same moment as its X11 tray.
    if (x11Tray && !(watcher && watcher->isPresent())) XEmbedTrayIcon::isAvailable();
    return std::make_unique<SessionTrayIcon>(std::move(watcher), std::move(x11Tray), std::move(make));
}

} // namespace mufflin::platform
