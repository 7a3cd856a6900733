#pragma once
// TrayHost: the desktop's tray as the tests play it, on a bus of their choosing: it owns
// org.kde.StatusNotifierWatcher (and a host name, so items count as shown), records every
// item that registers, and calls an item's methods as a tray does when the user clicks,
// middle-clicks or scrolls its icon, or reads and chooses in the item's own menu. Its calls
// are asynchronous: the program under test runs on the same event loop (in-process) or in
// another process. The program knows this tray by none of the desktops' names, so it takes
// it for a GTK-style one: wheelUp() sends what such a tray sends. Main thread.

#include "platform/tray/StatusNotifierMenu.hpp"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QImage>
#include <QObject>
#include <QStringList>

#include <optional>

namespace mufflin::test {

class TrayHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    // Takes the watcher's name on the bus; false when it could not.
    explicit TrayHost(QDBusConnection bus, QObject* parent = nullptr);
    ~TrayHost() override;
    bool isServing() const { return serving_; }
    // Gives the name up (the tray went away) and takes it again.
    void stop();
    void restart();

    QStringList registeredItems() const { return items_; }
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // The bus name of the last item that registered, empty when none did.
    QString lastItem() const { return items_.isEmpty() ? QString() : items_.last(); }

    // What a tray does to an item.
    void activate(const QString& item, int x, int y);
    // An activation token for the click that follows, as GNOME's and Plasma's trays hand one.
    void provideActivationToken(const QString& item, const QString& token);
    void secondaryActivate(const QString& item, int x, int y);
    void contextMenu(const QString& item, int x, int y);
    void scroll(const QString& item, int delta, const QString& orientation);
    // Notches of the wheel turned up (negative: down), as a GTK-style tray counts them.
    void wheelUp(const QString& item, int notches = 1) { scroll(item, -notches, QStringLiteral("vertical")); }
    // The item's own menu as a tray reads it when it opens it: none when the item names no
    // menu or does not answer.
    std::optional<platform::StatusNotifierMenuLayout> menu(const QString& item) const;
    // Chooses an entry of the item's menu by its id, as a tray does when the user picks it.
    void chooseInMenu(const QString& item, int id);
    // Several clicks sent at once, in order, without waiting for one another.
    void activateTimes(const QString& item, int x, int y, int times);

    // A property of the item; waits for the answer with the event loop running, so an item
    // served by this process answers too.
    QVariant property(const QString& item, const QString& name) const;
    QImage largestPixmap(const QString& item) const;

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QString menuPath(const QString& item) const;
    void call(const QString& item, const QString& method, const QVariantList& arguments);

    QDBusConnection bus_;
    QStringList items_;
    bool serving_ = false;
};

} // namespace mufflin::test
