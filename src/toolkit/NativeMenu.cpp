/*
 * Turns a MenuModel into a tree of QMenu widgets. build makes the top menu, gives it the look and
 * hands it to fill, which walks the items in order and calls itself: with the same menu for a
 * section, with a new one for a submenu. popup calls build with the look in force and shows the
 * result as a window of its own. Every text goes through escaped on its way into a menu.
 */
#include "toolkit/NativeMenu.hpp"

#include "toolkit/Symbols.hpp"
#include "toolkit/Theme.hpp"
#include "toolkit/WidgetLook.hpp"

#include <QActionGroup>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QStyle>
#include <QWidgetAction>
#include <QWindow>

namespace mufflin {
namespace {

// A symbol as a menu icon: the text's colour, white on the highlight, faint when disabled.
QIcon symbolIcon(const QString& name, const QPalette& palette) {
    const double scale = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    const int side = 16;
    // Rounded up so that the bitmap covers the whole icon at a fractional scale: 16 at 1.25 is 20
    // pixels, 16 at 1.1 is 18.
    const QSize pixels(qCeil(side * scale), qCeil(side * scale));
    const auto pixmap = [&](const QColor& color) {
        QPixmap p = QPixmap::fromImage(Symbols::render(name, color, pixels));
        // Without the ratio a bitmap of 32 pixels at scale 2 would count as 32 points wide instead
        // of 16.
        p.setDevicePixelRatio(scale);
        return p;
    };
    QIcon icon;
    icon.addPixmap(pixmap(palette.color(QPalette::Active, QPalette::Text)), QIcon::Normal);
    icon.addPixmap(pixmap(palette.color(QPalette::Active, QPalette::HighlightedText)), QIcon::Active);
    icon.addPixmap(pixmap(palette.color(QPalette::Disabled, QPalette::Text)), QIcon::Disabled);
    return icon;
}

// A line of text that is not an item: a section's title or a hint.
QAction* addLabel(QMenu& menu, const QString& text, bool isTitle) {
    QAction* action = menu.addAction(NativeMenu::escaped(text));
    action->setEnabled(false);
    QFont font = TextStyles::font(isTitle ? 11 : 12, isTitle ? QFont::DemiBold : QFont::Normal);
    action->setFont(font);
    return action;
}

// Appends the model's items to whatever the menu already holds. The group names live in this one
// call, so checkable items exclude each other only within the same list of items, not across a
// section or a submenu.
void fill(QMenu& menu, const MenuModel& model, ColorScheme scheme) {
    const QPalette palette = widgetlook::palette(scheme);
    QMap<QString, QActionGroup*> groups;
    for (const MenuItem& item : model) {
        switch (item.kind) {
        case MenuItem::Kind::separator:
            menu.addSeparator();
            break;
        case MenuItem::Kind::hint:
            addLabel(menu, item.text, false);
            break;
        case MenuItem::Kind::section:
            // A section draws a line above itself unless it comes first or a separator is already
            // there, so action, separator, section gives one line and not two. isEmpty is tested
            // first because constLast needs a list with something in it.
            if (!menu.isEmpty() && !menu.actions().constLast()->isSeparator()) menu.addSeparator();
            if (!item.text.isEmpty()) addLabel(menu, item.text, true);
            fill(menu, item.items, scheme);
            break;
        case MenuItem::Kind::submenu: {
            QMenu* sub = menu.addMenu(NativeMenu::escaped(item.text));
            if (!item.symbol.isEmpty()) sub->setIcon(symbolIcon(item.symbol, palette));
            widgetlook::apply(*sub, scheme);
            fill(*sub, item.items, scheme);
            break;
        }
        case MenuItem::Kind::action: {
            QAction* action = menu.addAction(NativeMenu::escaped(item.text));
            if (!item.symbol.isEmpty()) action->setIcon(symbolIcon(item.symbol, palette));
            action->setEnabled(item.enabled);
            if (item.checkable) {
                action->setCheckable(true);
                action->setChecked(item.checked);
                if (!item.group.isEmpty()) {
                    // The reference points into the map: the first item of a name finds null and
                    // creates the group, later ones join it. A QActionGroup is exclusive by
                    // default, so checking one item unchecks the others; the menu is its parent
                    // and deletes it.
                    QActionGroup*& group = groups[item.group];
                    if (!group) group = new QActionGroup(&menu);
                    group->addAction(action);
                }
            }
            // The callback is copied into the connection, so the menu does not need the model once
            // it is filled.
            if (item.action)
                QObject::connect(action, &QAction::triggered, action,
                                 [run = item.action](bool checked) { run(checked); });
            break;
        }
        }
    }
}

} // namespace

QString NativeMenu::escaped(const QString& text) {
    // replace works in place, hence the copy. "Bass & Treble" becomes "Bass && Treble", which Qt
    // draws with a single "&".
    QString shown = text;
    return shown.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QMenu* NativeMenu::build(const MenuModel& model, ColorScheme scheme, QWidget* parent) {
    auto* menu = new QMenu(parent);
    widgetlook::apply(*menu, scheme);
    fill(*menu, model, scheme);
    return menu;
}

QPointer<QMenu> NativeMenu::popup(const MenuModel& model, QPoint globalPosition, QWindow* over) {
    QMenu* menu = build(model, Theme::colorSchemeInForce());
    // Closing deletes the menu, and the returned QPointer then turns null; test it before each
    // later use.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (over) {
        // A widget has no windowHandle until its native window exists; winId creates it, so the
        // transient parent can be set before the menu is shown.
        menu->winId();
        if (QWindow* window = menu->windowHandle()) window->setTransientParent(over);
    }
    menu->popup(globalPosition);
    return menu;
}

} // namespace mufflin
