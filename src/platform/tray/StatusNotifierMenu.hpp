#pragma once
// StatusNotifierMenu: the tray icon's own menu as trays read it over the session bus, in the
// form they share for an item's menu (the com.canonical.dbusmenu interface), served beside
// the StatusNotifierItem that names its path in the item's Menu property. The menu is one
// flat level of entries (texts and separators, TrayIcon::MenuEntry): a tray asks for the
// layout as it opens the menu and sends a "clicked" event for the entry chosen, which runs
// that entry's action. Texts are plain: an underscore shows as itself, never as a mnemonic.
// Each change of the entries gives a new layout revision, announced to the trays.
//
// Owned by the item, on the item's connection. Main thread.

#include "platform/tray/TrayIcon.hpp"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QList>
#include <QVariantMap>

#include <optional>

namespace mufflin::platform {

// One item of the menu and the items under it, as GetLayout carries it: (ia{sv}av), each
// child a variant holding the same structure.
struct StatusNotifierMenuLayout {
    int id = 0;
    QVariantMap properties;
    QList<StatusNotifierMenuLayout> children;
};

// An item's properties, as GetGroupProperties carries them.
struct StatusNotifierMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using StatusNotifierMenuItemPropertiesList = QList<StatusNotifierMenuItemProperties>;

// One event of EventGroup.
struct StatusNotifierMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using StatusNotifierMenuEventList = QList<StatusNotifierMenuEvent>;

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierMenuEvent& event);

// A call's context is the menu's, not its bus adaptor's.
class StatusNotifierMenu final : public QObject, protected QDBusContext {
    Q_OBJECT
    friend class StatusNotifierMenuAdaptor;

public:
    static constexpr char path[] = "/MenuBar";
    static constexpr char interface[] = "com.canonical.dbusmenu";
    // The Menu property of an item that has none.
    static constexpr char noMenuPath[] = "/NO_DBUSMENU";

    // Registers the bus types; any code that reads the menu calls it first.
    static void registerTypes();

    // Serves the menu on the connection at once, with no entries.
    explicit StatusNotifierMenu(QDBusConnection bus, QObject* parent = nullptr);
    ~StatusNotifierMenu() override;

    void setEntries(const QList<TrayIcon::MenuEntry>& entries);
    bool isEmpty() const { return entries_.isEmpty(); }
    uint revision() const { return revision_; }

    // What the bus asks, in its units: the entries have the ids 1, 2, ... in order under the
    // root, 0. An unknown id gives none.
    std::optional<StatusNotifierMenuLayout> layout(int parentId, int depth, const QStringList& names) const;
    std::optional<QVariantMap> properties(int id, const QStringList& names) const;
    // A tray's event on an item; "clicked" runs its action. False for an unknown id.
    bool event(int id, const QString& eventId);

signals:
    // For the bus adaptor.
    void layoutUpdated(uint revision, int parent);

private:
    QDBusConnection bus_;
    QList<TrayIcon::MenuEntry> entries_;
    uint revision_ = 1;
};

} // namespace mufflin::platform

Q_DECLARE_METATYPE(mufflin::platform::StatusNotifierMenuLayout)
Q_DECLARE_METATYPE(mufflin::platform::StatusNotifierMenuItemProperties)
Q_DECLARE_METATYPE(mufflin::platform::StatusNotifierMenuEvent)
