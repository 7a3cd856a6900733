#pragma once
// WidgetLook: the program's few widgets outside its Quick views (popup menus, alerts, help
// tips) drawn in the look in force, the same light or dark look the panel draws in (light
// under marshmallow), not in whatever palette the desktop hands the process. They all take
// one style, so they look alike on every desktop, the interface's font, and a palette made
// from the shared palette's colours. Main thread.

#include "toolkit/Palette.hpp"

#include <QFont>
#include <QPalette>

class QStyle;
class QWidget;

namespace mufflin::widgetlook {

// The colours of a popup in the look: its background, text, hints (disabled text), the
// highlight of the item under the pointer and the text on it.
QPalette palette(ColorScheme scheme);
QFont font();
// The one style every popup takes, made once.
QStyle* style();
// Gives the widget and every widget in it the style, the palette of the look and the font.
void apply(QWidget& widget, ColorScheme scheme);
// The same in the look in force now.
void apply(QWidget& widget);

} // namespace mufflin::widgetlook
