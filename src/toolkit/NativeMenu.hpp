#pragma once
// NativeMenu: shows a MenuModel as a native popup menu (a QMenu), a window of its own, so
// a menu of a small panel can reach past the panel's edges. The menu is drawn in the look
// in force (WidgetLook); texts are plain (an "&" shows as itself, never as a mnemonic);
// symbols are drawn in the text's colour; a section shows its title; a hint is a line of
// text that cannot be chosen. Choosing an item runs its action with the check state it
// now has. Main thread.

#include "toolkit/MenuModel.hpp"
#include "toolkit/Palette.hpp"

#include <QPoint>
#include <QPointer>

class QMenu;
class QWidget;
class QWindow;

namespace mufflin {

class NativeMenu {
public:
    NativeMenu() = delete;

    // The menu widget in the given look; the caller owns it.
    static QMenu* build(const MenuModel& model, ColorScheme scheme, QWidget* parent = nullptr);
    // Pops the menu up with its top-left corner at a point of the screen, in the look in
    // force; it deletes itself once closed. Over a window of ours, it stays on top of it.
    static QPointer<QMenu> popup(const MenuModel& model, QPoint globalPosition, QWindow* over = nullptr);
    // A text as a menu shows it: every "&" doubled.
    static QString escaped(const QString& text);
};

} // namespace mufflin
