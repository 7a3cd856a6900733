#include "platform/tray/TrayIcon.hpp"

#include "platform/Log.hpp"
#include "platform/tray/StatusNotifierItem.hpp"
#include "platform/tray/XEmbedTrayIcon.hpp"

#include <QDBusConnection>

namespace mufflin::platform {

TrayIcon::~TrayIcon() = default;

std::unique_ptr<TrayIcon> TrayIcon::forSession(const QString& id, const QString& title) {
    const Logger log(QStringLiteral("StatusItem"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (StatusNotifierItem::watcherRuns(bus)) {
        log.notice(QStringLiteral("Showing the icon in the tray through its StatusNotifierWatcher"));
        return std::make_unique<StatusNotifierItem>(bus, id, title);
    }
    if (XEmbedTrayIcon::isAvailable()) {
        log.notice(QStringLiteral("Showing the icon in the X11 tray"));
        return std::make_unique<XEmbedTrayIcon>();
    }
    log.notice(
        QStringLiteral("No tray to show the icon in: the panel opens from its shortcut or when Mufflin "
                       "is started again"));
    return std::make_unique<NoTrayIcon>();
}

} // namespace mufflin::platform
