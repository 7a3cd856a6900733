/*
 * Builds a fresh QMenu from the entry maps at every popup and keeps hold of it through a QPointer
 * alone, so that pointer turning null is what makes the menu count as closed. Entries set while a
 * menu is open show at the next popup.
 */
#include "settings/SettingsMenu.hpp"

#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>

namespace mufflin {

SettingsMenu::SettingsMenu(QObject* parent) : QObject(parent) {}

SettingsMenu::~SettingsMenu() {
    // The menu has no parent, so one still open is freed here; after a close the pointer is null
    // and the delete does nothing.
    delete menu_.data();
}

void SettingsMenu::setEntries(const QVariantList& entries) {
    if (entries_ == entries) return;
    entries_ = entries;
    emit entriesChanged();
}

bool SettingsMenu::isOpen() const {
    return !menu_.isNull();
}

QString SettingsMenu::menuTitle(const QString& text) {
    QString title = text;
    // Works on a copy, since replace edits in place: "Help & Feedback" becomes "Help && Feedback".
    return title.replace(u'&', QStringLiteral("&&"));
}

QVariantMap SettingsMenu::divider() {
    return {{QStringLiteral("separator"), true}};
}

void SettingsMenu::popup(QQuickItem* anchor) {
    // A second popup while a menu is open is ignored.
    if (!anchor || !anchor->window() || menu_) return;
    auto* menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < entries_.size(); ++i) {
        const QVariantMap entry = entries_.at(i).toMap();
        if (entry.value(QStringLiteral("separator")).toBool()) {
            menu->addSeparator();
            continue;
        }
        const QString title = entry.value(QStringLiteral("title")).toString();
        if (entry.value(QStringLiteral("header")).toBool()) {
            menu->addSection(menuTitle(title));
            continue;
        }
        QAction* action = menu->addAction(menuTitle(title));
        action->setEnabled(entry.value(QStringLiteral("enabled"), true).toBool());
        if (entry.contains(QStringLiteral("checked"))) {
            action->setCheckable(true);
            action->setChecked(entry.value(QStringLiteral("checked")).toBool());
        }
        // The index of the moment the menu opened: a later change of entries does not shift it.
        connect(action, &QAction::triggered, this, [this, i] { emit triggered(i); });
    }
    menu_ = menu;
    // Qt clears QPointers before it emits destroyed, so isOpen() already reads false in the
    // handlers.
    connect(menu, &QObject::destroyed, this, [this] { emit isOpenChanged(); });
    const QPointF corner = anchor->mapToGlobal(QPointF(0, anchor->height() + 2));
    menu->popup(corner.toPoint());
    emit isOpenChanged();
}

} // namespace mufflin
