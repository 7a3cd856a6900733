/*
 * Answers a tray's calls about a flat menu over the session bus and runs an entry's action when it
 * is clicked. Calls arrive at the adaptor, which turns to the menu object for whatever concerns an
 * entry. layout() and properties() build their answers afresh from the entries each time, so only
 * the entries and the revision number have to be kept in step. The stream operators carry those
 * answers as bus structures, and need registerTypes() to have run first. setEntries() swaps the
 * entries, raises the revision and has the adaptor announce it.
 */
#include "platform/tray/StatusNotifierMenu.hpp"

#include "platform/Log.hpp"

#include <QDBusAbstractAdaptor>
#include <QDBusError>
#include <QDBusMetaType>

namespace mufflin::platform {

namespace {

const Logger& menuLog() {
    static const Logger logger(QStringLiteral("StatusItem"));
    return logger;
}

// A label's underscores are mnemonics to the trays: doubled, each shows as itself.
QString label(const QString& text) {
    // replace() works in place, so it needs a copy of the caller's text: "a_b" goes out as "a__b".
    QString escaped = text;
    return escaped.replace(QLatin1Char('_'), QLatin1String("__"));
}

// Narrows the properties to the names a tray asked for. No names means all of them; a name the
// item lacks is left out without an error, so the result can be empty.
QVariantMap only(const QVariantMap& all, const QStringList& names) {
    if (names.isEmpty()) return all;
    QVariantMap some;
    for (const QString& name : names)
        if (all.contains(name)) some.insert(name, all.value(name));
    return some;
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierMenuLayout& layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // A structure cannot contain itself in a bus signature, so each child is wrapped in a variant.
    // The element type is named here because an array without children must still carry its
    // signature.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const StatusNotifierMenuLayout& child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierMenuLayout& layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    // A layout that is read into twice would otherwise keep its old children.
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        StatusNotifierMenuLayout item;
        // A structure inside a variant arrives still undecoded, as a QDBusArgument; reading it
        // calls this operator again for the child's own children.
        child.variant().value<QDBusArgument>() >> item;
        layout.children << item;
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierMenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierMenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierMenuEvent& event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierMenuEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

// The menu's interface as the bus sees it. The names are the protocol's.
class StatusNotifierMenuAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit StatusNotifierMenuAdaptor(StatusNotifierMenu* menu) : QDBusAbstractAdaptor(menu), menu_(menu) {
        setAutoRelaySignals(false);
        // Connected by hand: the two signals differ in the case of their first letter, so relaying
        // by name would not pair them.
        connect(menu, &StatusNotifierMenu::layoutUpdated, this, &StatusNotifierMenuAdaptor::LayoutUpdated);
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   mufflin::platform::StatusNotifierMenuLayout& layout) {
        const auto found = menu_->layout(parentId, recursionDepth, propertyNames);
        if (!found) {
            unknownId(parentId);
            // The error reply has already been sent in place of the normal one, so this value does
            // not reach the caller.
            return 0;
        }
        layout = *found;
        return menu_->revision();
    }

    // The lists are spelled out: the bus finds a slot's types by the names moc gives them.
    QList<mufflin::platform::StatusNotifierMenuItemProperties> GetGroupProperties(const QList<int>& ids,
                                                                                  const QStringList& names) {
        // Unknown ids are skipped, so the answer can be shorter than the question: with two
        // entries, ids 1 and 5 give one item.
        StatusNotifierMenuItemPropertiesList items;
        for (int id : ids)
            if (const auto properties = menu_->properties(id, names)) items.push_back({id, *properties});
        return items;
    }

    QDBusVariant GetProperty(int id, const QString& name) {
        const auto properties = menu_->properties(id, {name});
        if (!properties || !properties->contains(name)) {
            unknownId(id);
            return {};
        }
        return QDBusVariant(properties->value(name));
    }

    void Event(int id, const QString& eventId, const QDBusVariant&, uint) {
        if (!menu_->event(id, eventId)) unknownId(id);
    }

    QList<int> EventGroup(const QList<mufflin::platform::StatusNotifierMenuEvent>& events) {
        // Unknown ids are gathered and returned instead of raising an error, so the known events
        // in the same group still run.
        QList<int> unknown;
        for (const StatusNotifierMenuEvent& event : events)
            if (!menu_->event(event.id, event.eventId)) unknown << event.id;
        return unknown;
    }

    // The entries never change as the menu opens: nothing to fetch again.
    bool AboutToShow(int) { return false; }
    QList<int> AboutToShowGroup(const QList<int>&, QList<int>& idErrors) {
        idErrors.clear();
        return {};
    }

signals:
    void LayoutUpdated(uint revision, int parent);

private:
    // The call's context lives in the menu object, so the error is sent through it. Without a bus
    // call there is no message to reply to, hence the check.
    void unknownId(int id) {
        if (menu_->calledFromDBus())
            menu_->sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No menu item %1").arg(id));
    }

    StatusNotifierMenu* menu_;
};

void StatusNotifierMenu::registerTypes() {
    // The static's initialiser runs once, however often this is called. Each element type is
    // registered before its list, whose signature is built from the element's.
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierMenuLayout>();
        qDBusRegisterMetaType<StatusNotifierMenuItemProperties>();
        qDBusRegisterMetaType<StatusNotifierMenuItemPropertiesList>();
        qDBusRegisterMetaType<StatusNotifierMenuEvent>();
        qDBusRegisterMetaType<StatusNotifierMenuEventList>();
        return true;
    }();
    Q_UNUSED(registered);
}

StatusNotifierMenu::StatusNotifierMenu(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    registerTypes();
    // Made before the object is registered, as ExportAdaptors serves the menu through it; the menu
    // owns it as its parent. If registering fails, the menu lives on unserved and only the log
    // tells.
    new StatusNotifierMenuAdaptor(this);
    if (!bus_.registerObject(QLatin1String(path), this, QDBusConnection::ExportAdaptors))
        menuLog().error(QStringLiteral("Could not serve the tray icon's menu on the session bus"));
}

StatusNotifierMenu::~StatusNotifierMenu() {
    bus_.unregisterObject(QLatin1String(path));
}

void StatusNotifierMenu::setEntries(const QList<TrayIcon::MenuEntry>& entries) {
    entries_ = entries;
    // Raised before the signal, so that a tray fetching the layout in answer sees the new number
    // with the new entries. The first call announces revision 2; parent 0 marks the whole menu as
    // changed.
    ++revision_;
    emit layoutUpdated(revision_, 0);
}

std::optional<QVariantMap> StatusNotifierMenu::properties(int id, const QStringList& names) const {
    if (id == 0) return only({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, names);
    // Ids count from 1 and the list from 0: with three entries, id 3 reads entries_[2] and id 4
    // gives none.
    if (id < 1 || id > entries_.size()) return std::nullopt;
    const TrayIcon::MenuEntry& entry = entries_[id - 1];
    QVariantMap all{{QStringLiteral("visible"), true}};
    // An entry without text is a separator and gets no label or enabled state. One with text but
    // no action is shown greyed out.
    if (entry.text.isEmpty()) {
        all.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        all.insert(QStringLiteral("label"), label(entry.text));
        all.insert(QStringLiteral("enabled"), bool(entry.action));
    }
    return only(all, names);
}

std::optional<StatusNotifierMenuLayout> StatusNotifierMenu::layout(int parentId, int depth,
                                                                   const QStringList& names) const {
    // Also checks the id, so the ids used in the loop below, all within the range, always have
    // properties.
    const auto properties = this->properties(parentId, names);
    if (!properties) return std::nullopt;
    // Since the menu is one level deep, a depth of 1, 5 or -1 gives the same children. They are
    // filtered by the same names as the parent.
    StatusNotifierMenuLayout layout{parentId, *properties, {}};
    // Only the root has items under it; a depth of 0 asks for the item alone.
    if (parentId == 0 && depth != 0)
        for (int id = 1; id <= entries_.size(); ++id)
            layout.children.push_back({id, *this->properties(id, names), {}});
    return layout;
}

bool StatusNotifierMenu::event(int id, const QString& eventId) {
    if (id < 0 || id > entries_.size()) return false;
    // The root and events other than a click are accepted without effect; false is kept for ids
    // that do not exist.
    if (id == 0 || eventId != QLatin1String("clicked")) return true;
    // Copied: the action may set new entries.
    const std::function<void()> action = entries_[id - 1].action;
    if (action) action();
    return true;
}

} // namespace mufflin::platform

#include "StatusNotifierMenu.moc"
