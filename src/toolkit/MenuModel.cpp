/*
 * Builds menu items as plain values and reads them back. The factories fill in just the fields
 * their kind needs, and button, toggle and picker all store an action taking a bool, so trigger
 * can run any of them the same way. Nested items are held by value inside their parent, and find
 * and outline walk them depth first, in menu order.
 */
#include "toolkit/MenuModel.hpp"

namespace mufflin {

MenuItem MenuItem::button(QString text, QString symbol, std::function<void()> action) {
    MenuItem item;
    item.text = std::move(text);
    item.symbol = std::move(symbol);
    // The wrapper is set even when no action was given, so the empty function must be tested
    // inside it; trigger's own check sees only the wrapper.
    item.action = [action = std::move(action)](bool) {
        if (action) action();
    };
    return item;
}

MenuItem MenuItem::toggle(QString text, QString symbol, bool on, std::function<void(bool)> action) {
    MenuItem item;
    item.text = std::move(text);
    item.symbol = std::move(symbol);
    item.checkable = true;
    item.checked = on;
    item.action = std::move(action);
    return item;
}

MenuItem MenuItem::separator() {
    MenuItem item;
    item.kind = Kind::separator;
    return item;
}

MenuItem MenuItem::section(QString title, QList<MenuItem> items) {
    MenuItem item;
    item.kind = Kind::section;
    item.text = std::move(title);
    item.items = std::move(items);
    return item;
}

MenuItem MenuItem::submenu(QString text, QString symbol, QList<MenuItem> items) {
    MenuItem item;
    item.kind = Kind::submenu;
    item.text = std::move(text);
    item.symbol = std::move(symbol);
    item.items = std::move(items);
    return item;
}

MenuItem MenuItem::hint(QString text) {
    MenuItem item;
    item.kind = Kind::hint;
    item.text = std::move(text);
    item.enabled = false;
    return item;
}

MenuItem MenuItem::picker(QString label, QString symbol, const QList<Choice>& choices,
                          const QString& selected, bool isInline,
                          std::function<void(const QString&)> choose) {
    QList<MenuItem> entries;
    for (const Choice& choice : choices) {
        if (choice.isDivider) {
            entries << separator();
            continue;
        }
        // Each entry keeps its own copy of choose and of its value, so the menu does not depend on
        // the choices list afterwards. Choices with equal values are checked together.
        MenuItem entry = toggle(choice.text, choice.symbol, choice.value == selected,
                                [choose, value = choice.value](bool) {
                                    if (choose) choose(value);
                                });
        // Copied here for every entry, so label may be moved from only after the loop.
        entry.group = label;
        entries << entry;
    }
    // An inline picker drops the symbol, as a section has none.
    return isInline ? section(std::move(label), std::move(entries))
                    : submenu(std::move(label), std::move(symbol), std::move(entries));
}

void MenuItem::trigger() const {
    if (kind != Kind::action || !enabled || !action) return;
    // The item itself stays unchanged; only the action learns the new state. A checked item
    // without a group passes false, while a checked one in a group passes true, since choosing it
    // again cannot clear it.
    action(checkable ? (group.isEmpty() ? !checked : true) : true);
}

namespace menumodel {

// The result points into the given menu, so it must not outlive that menu or a change to it.
// Titles of sections and submenus never match.
const MenuItem* find(const MenuModel& menu, const QString& text) {
    for (const MenuItem& item : menu) {
        if (item.kind == MenuItem::Kind::action && item.text == text) return &item;
        if (const MenuItem* inner = find(item.items, text)) return inner;
    }
    return nullptr;
}

namespace {

void outlineInto(const MenuModel& menu, const QString& indent, QStringList& lines) {
    for (const MenuItem& item : menu) {
        QString line;
        switch (item.kind) {
        case MenuItem::Kind::separator:
            lines << indent + QStringLiteral("---");
            continue;
        case MenuItem::Kind::section:
            line = QStringLiteral("# ") + item.text;
            break;
        case MenuItem::Kind::submenu:
            line = QStringLiteral("> ") + item.text;
            break;
        case MenuItem::Kind::hint:
            line = QStringLiteral("~ ") + item.text;
            break;
        case MenuItem::Kind::action:
            line =
                item.checkable ? (item.checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) : QString();
            line += item.text;
            if (!item.enabled) line += QStringLiteral(" (disabled)");
            break;
        }
        if (!item.symbol.isEmpty()) line += QStringLiteral(" {%1}").arg(item.symbol);
        lines << indent + line;
        outlineInto(item.items, indent + QStringLiteral("  "), lines);
    }
}

} // namespace

QStringList outline(const MenuModel& menu) {
    QStringList lines;
    outlineInto(menu, QString(), lines);
    return lines;
}

} // namespace menumodel

} // namespace mufflin
