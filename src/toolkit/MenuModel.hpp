#pragma once
// MenuModel: a menu as a control describes it, before it is shown: items with a plain text,
// a symbol, a check state, an exclusive group and an action; separators; sections with a
// title; submenus; pickers (one choice among several, inline or as a submenu); and
// plain-text hints. A control builds its menu from the model's state at the moment the menu
// opens, so what it shows is always current; the menu's decisions (which items, their
// texts, checks and actions) are tested on this model, and NativeMenu shows it. Plain
// values; main thread (the actions call into the model).

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace mufflin {

struct MenuItem {
    enum class Kind { action, separator, section, submenu, hint };

    // One entry of a picker; a divider separates entries.
    struct Choice {
        QString text;
        QString symbol;
        QString value;
        bool isDivider = false;

        static Choice divider() { return {QString(), QString(), QString(), true}; }
    };

    Kind kind = Kind::action;
    QString text; // plain text, shown exactly ("&" included)
    QString symbol;
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    // Checkable items of one group in one menu are exclusive.
    QString group;
    // Runs when the item is chosen, with its check state after the choice (true for an
    // item that is not checkable).
    std::function<void(bool)> action;
    // A section's or a submenu's items.
    QList<MenuItem> items;

    static MenuItem button(QString text, QString symbol, std::function<void()> action);
    static MenuItem toggle(QString text, QString symbol, bool on, std::function<void(bool)> action);
    static MenuItem separator();
    static MenuItem section(QString title, QList<MenuItem> items);
    static MenuItem submenu(QString text, QString symbol, QList<MenuItem> items);
    static MenuItem hint(QString text);
    // A single choice: every entry checkable in one group, the one whose value is selected
    // checked; choosing an entry calls choose with its value. Inline, the entries stand in
    // the menu under the label as a section title; otherwise they open from a submenu.
    static MenuItem picker(QString label, QString symbol, const QList<Choice>& choices,
                           const QString& selected, bool isInline,
                           std::function<void(const QString&)> choose);

    // Chooses the item as a click would: flips a checkable item outside a group, checks one
    // in a group, and runs its action.
    void trigger() const;
};

using MenuModel = QList<MenuItem>;

namespace menumodel {
// The first item with this text, searching sections and submenus; null when none.
const MenuItem* find(const MenuModel& menu, const QString& text);
// One line per item, nested items indented by two spaces: "---" a separator, "# T" a
// section, "> T" a submenu, "~ T" a hint, "[x] T" or "[ ] T" a checkable item; a symbol
// follows in braces and "(disabled)" marks an item that cannot be chosen. For tests.
QStringList outline(const MenuModel& menu);
} // namespace menumodel

} // namespace mufflin
