/*
 * Plays the tray's side of the StatusNotifier protocol on a bus that the test supplies. Items
 * register through the exported watcher object, and the strings they register with then serve as
 * the bus name in the calls a tray would make on them. Clicks, scrolls and menu choices are sent
 * without waiting for an answer, while reads of properties and menus wait up to kPatienceMs with
 * the event loop running.
 */
#include "support/TrayHost.hpp"

#include "platform/tray/StatusNotifierItem.hpp"
#include "support/Patience.hpp"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace mufflin::test {

using platform::StatusNotifierItem;

TrayHost::TrayHost(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    StatusNotifierItem::registerTypes();
    platform::StatusNotifierMenu::registerTypes();
    bus_.registerObject(QLatin1String(StatusNotifierItem::watcherPath), this,
                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                            QDBusConnection::ExportAllProperties);
    // Claims the name last, so that whoever sees it appear finds the watcher object already
    // exported.
    restart();
}

TrayHost::~TrayHost() {
    bus_.unregisterObject(QLatin1String(StatusNotifierItem::watcherPath));
    stop();
}

// The watcher object stays exported; only the name goes. The list is emptied too, so items have to
// register again after restart().
void TrayHost::stop() {
    if (!serving_) return;
    bus_.unregisterService(QLatin1String(StatusNotifierItem::watcherService));
    serving_ = false;
    items_.clear();
}

void TrayHost::restart() {
    // When the name is not granted, serving_ stays false and a later stop() does nothing.
    serving_ = bus_.registerService(QLatin1String(StatusNotifierItem::watcherService));
}

void TrayHost::RegisterStatusNotifierItem(const QString& service) {
    // Kept as given and without a check for duplicates: an item registering twice is listed twice.
    items_ << service;
    emit StatusNotifierItemRegistered(service);
}

void TrayHost::RegisterStatusNotifierHost(const QString&) {
    emit StatusNotifierHostRegistered();
}

void TrayHost::call(const QString& item, const QString& method, const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(item, QLatin1String(StatusNotifierItem::itemPath),
                                       QLatin1String(StatusNotifierItem::itemInterface), method);
    message.setArguments(arguments);
    // The reply is dropped, so an error goes unnoticed here and a test has to wait for the effect.
    // Calls still arrive in the order sent: a token provided before activate() gets there first.
    bus_.asyncCall(message);
}

void TrayHost::activate(const QString& item, int x, int y) {
    call(item, QStringLiteral("Activate"), {x, y});
}

void TrayHost::provideActivationToken(const QString& item, const QString& token) {
    call(item, QStringLiteral("ProvideXdgActivationToken"), {token});
}

void TrayHost::secondaryActivate(const QString& item, int x, int y) {
    call(item, QStringLiteral("SecondaryActivate"), {x, y});
}

void TrayHost::contextMenu(const QString& item, int x, int y) {
    call(item, QStringLiteral("ContextMenu"), {x, y});
}

void TrayHost::scroll(const QString& item, int delta, const QString& orientation) {
    call(item, QStringLiteral("Scroll"), {delta, orientation});
}

void TrayHost::activateTimes(const QString& item, int x, int y, int times) {
    for (int i = 0; i < times; ++i)
        activate(item, x, y);
}

QVariant TrayHost::property(const QString& item, const QString& name) const {
    QDBusMessage message = QDBusMessage::createMethodCall(item, QLatin1String(StatusNotifierItem::itemPath),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message << QLatin1String(StatusNotifierItem::itemInterface) << name;
    // BlockWithGui keeps events running during the wait, so other slots and timers can run inside
    // this call.
    const QDBusReply<QDBusVariant> reply = bus_.call(message, QDBus::BlockWithGui, kPatienceMs);
    return reply.isValid() ? reply.value().variant() : QVariant();
}

// Empty both when the item says it has no menu and when the property could not be read.
QString TrayHost::menuPath(const QString& item) const {
    const QString path = property(item, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    return path == QLatin1String(platform::StatusNotifierMenu::noMenuPath) ? QString() : path;
}

std::optional<platform::StatusNotifierMenuLayout> TrayHost::menu(const QString& item) const {
    const QString path = menuPath(item);
    if (path.isEmpty()) return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(
        item, path, QLatin1String(platform::StatusNotifierMenu::interface), QStringLiteral("GetLayout"));
    // From the root (0), at unlimited depth (-1), with all properties (empty list).
    message << 0 << -1 << QStringList();
    const QDBusMessage reply = bus_.call(message, QDBus::BlockWithGui, kPatienceMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) return std::nullopt;
    platform::StatusNotifierMenuLayout layout;
    // The first argument is the layout's revision; the tree is the second.
    reply.arguments().at(1).value<QDBusArgument>() >> layout;
    return layout;
}

void TrayHost::chooseInMenu(const QString& item, int id) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        item, menuPath(item), QLatin1String(platform::StatusNotifierMenu::interface),
        QStringLiteral("Event"));
    // The types make the signature "isvu": QDBusVariant keeps the data a variant, and a plain 0
    // would go out as a signed integer.
    message << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString())) << 0u;
    bus_.asyncCall(message);
}

QImage TrayHost::largestPixmap(const QString& item) const {
    const QVariant value = property(item, QStringLiteral("IconPixmap"));
    platform::StatusNotifierImages images;
    if (value.canConvert<QDBusArgument>()) value.value<QDBusArgument>() >> images;
    QImage largest;
    for (const auto& image : images)
        if (image.width > largest.width()) largest = image.toImage();
    return largest;
}

} // namespace mufflin::test
