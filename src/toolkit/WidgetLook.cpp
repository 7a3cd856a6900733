/*
 * Builds a palette, a font and one shared style, and puts all three on a widget tree. Colours flow
 * from the scheme through palette, which flattens translucent ones against the popup background,
 * into the QPalette that PopupStyle reads back while painting. PopupStyle takes over menu items
 * only: sizeFromContents reserves the room and drawControl fills it, so both must agree on the
 * same columns and gaps. Everything else goes to the Fusion base style.
 */
#include "toolkit/WidgetLook.hpp"

#include "toolkit/Theme.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QWidget>

namespace mufflin::widgetlook {
namespace {

// A translucent colour of the look made opaque over the popup's background, since widget
// palettes draw text and lines without blending.
QColor flat(const QColor& color, const QColor& background) {
    // Ordinary source-over blending, done per channel. White at alpha 0.2 over a channel of 0.17
    // gives 0.2 + 0.17 × 0.8 = 0.336, with full opacity.
    const double a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + background.redF() * (1 - a)),
                            float(color.greenF() * a + background.greenF() * (1 - a)),
                            float(color.blueF() * a + background.blueF() * (1 - a)));
}

// The one style of every popup: the desktop-independent base style, with menu items drawn
// the way the program's menus read: a check mark in a column of its own, beside the item's
// symbol rather than in its place; a rounded highlight; plain texts, where "&&" is an "&".
class PopupStyle final : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the base style it is given.
    PopupStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    static constexpr int padding = 10;     // before the first column and after the text
    static constexpr int checkColumn = 18; // while any item of the menu can be checked
    static constexpr int iconColumn = 24;  // while any item has a symbol: 16 and a gap
    static constexpr int arrowColumn = 18;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return 4;
        // Matches the 16 × 16 square in which drawControl paints the symbol.
        case PM_SmallIconSize:
            return 16;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // Measures an item with the columns drawControl will use. A change to a column, a gap or the
    // padding there has to be made here as well, or texts are clipped or overlap.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item) return QProxyStyle::sizeFromContents(type, option, size, widget);
        if (item->menuItemType == QStyleOptionMenuItem::Separator) return {size.width(), 9};
        const QFontMetrics metrics(item->font);
        // A menu item's text carries its shortcut after a tab. Without a tab the list has one
        // part, and value() returns an empty string for a part that does not exist.
        const QStringList parts = item->text.split(u'\t');
        // In a menu with both check marks and symbols, a label 80 wide needs 10 + 18 + 24 + 80 +
        // 10 = 142.
        int width =
            padding + columnsBeforeText(*item) + metrics.horizontalAdvance(plain(parts.value(0))) + padding;
        // The 24 is the least gap between label and shortcut, since both are drawn in one
        // rectangle from opposite ends.
        if (parts.size() > 1) width += 24 + metrics.horizontalAdvance(parts.value(1));
        if (item->menuItemType == QStyleOptionMenuItem::SubMenu) width += arrowColumn;
        // A font 18 high gives a row of 26; one 14 high would give 22 and is raised to 24.
        return {width, std::max(metrics.height() + 8, 24)};
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        // Every path from here on must reach a restore, which is why the separator branch has its
        // own before returning.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect r = item->rect;
        const QPalette& pal = item->palette;
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            painter->setPen(QPen(pal.color(QPalette::Mid), 1));
            // A separator of height 9 starting at 0 has its integer centre at 4, so the line lies
            // at 4.5, the middle of a pixel row, and a pen of width 1 fills that row instead of
            // blurring over two.
            const double y = r.center().y() + 0.5;
            painter->drawLine(QPointF(r.left() + 6, y), QPointF(r.right() - 6, y));
            painter->restore();
            return;
        }
        const bool enabled = item->state & State_Enabled;
        // A disabled item is never highlighted, even when the menu reports it as selected.
        const bool selected = enabled && (item->state & State_Selected);
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(pal.color(QPalette::Highlight));
            // Half a pixel is taken off the top and bottom, so highlights of neighbouring rows
            // would not touch.
            painter->drawRoundedRect(QRectF(r).adjusted(0, 0.5, 0, -0.5), 5, 5);
        }
        const QColor ink = !enabled   ? pal.color(QPalette::Disabled, QPalette::Text)
                           : selected ? pal.color(QPalette::HighlightedText)
                                      : pal.color(QPalette::Active, QPalette::Text);
        int x = r.left() + padding;
        const double cy = r.center().y() + 0.5;
        if (item->menuHasCheckableItems) {
            if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
                QPen pen(ink, 1.8);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                painter->setPen(pen);
                painter->setBrush(Qt::NoBrush);
                QPainterPath check;
                check.moveTo(x + 1.5, cy + 0.5);
                check.lineTo(x + 5, cy + 4);
                check.lineTo(x + 11.5, cy - 4);
                painter->drawPath(check);
            }
            // The column is passed whether or not this item is checked, so the labels of one menu
            // stay aligned. The symbol column below works the same way.
            x += checkColumn;
        }
        if (item->maxIconWidth > 0) {
            if (!item->icon.isNull()) {
                const QIcon::Mode mode = !enabled   ? QIcon::Disabled
                                         : selected ? QIcon::Active
                                                    : QIcon::Normal;
                // The pixmap is requested for the screen's pixel ratio, so symbols stay sharp on
                // dense displays. Without a widget the ratio is taken as 1.
                const double scale = widget ? widget->devicePixelRatioF() : 1.0;
                const QPixmap pixmap = item->icon.pixmap(QSize(16, 16), scale, mode);
                // The source rectangle is in the pixmap's own pixels and the target in logical
                // units, so a 32 × 32 pixmap at ratio 2 still fills the 16 × 16 square.
                painter->drawPixmap(QRectF(x, cy - 8, 16, 16), pixmap, QRectF(pixmap.rect()));
            }
            x += iconColumn;
        }
        const QStringList parts = item->text.split(u'\t');
        painter->setFont(item->font);
        painter->setPen(ink);
        const bool opens = item->menuItemType == QStyleOptionMenuItem::SubMenu;
        // With r from 0 to 199 and no columns, x is 10 and the width 199 − 10 − 10 = 179; a
        // submenu's arrow takes 18 more, leaving 161.
        const QRect textRect(x, r.top(), r.right() - x - padding - (opens ? arrowColumn : 0), r.height());
        // TextHideMnemonic draws "&&" as "&", which is why sizeFromContents passes the label
        // through plain before measuring it.
        painter->drawText(textRect,
                          Qt::AlignVCenter | Qt::AlignLeft | Qt::TextHideMnemonic | Qt::TextSingleLine,
                          parts.value(0));
        if (parts.size() > 1) {
            // The shortcut uses the fainter disabled colour, except on the highlight, where it
            // takes the highlighted text's colour like the label.
            painter->setPen(selected ? ink : pal.color(QPalette::Disabled, QPalette::Text));
            painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine,
                              parts.value(1));
        }
        if (opens) {
            QPen pen(ink, 1.6);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter->setPen(pen);
            const double ax = r.right() - padding - 3;
            painter->drawPolyline(
                QPolygonF{QPointF(ax - 3, cy - 4), QPointF(ax + 1, cy), QPointF(ax - 3, cy + 4)});
        }
        painter->restore();
    }

private:
    static QString plain(QString text) { return text.replace(QLatin1String("&&"), QLatin1String("&")); }
    // Both conditions describe the whole menu rather than this item, and they mirror the two
    // advances of x in drawControl.
    static int columnsBeforeText(const QStyleOptionMenuItem& item) {
        return (item.menuHasCheckableItems ? checkColumn : 0) + (item.maxIconWidth > 0 ? iconColumn : 0);
    }
};

} // namespace

QPalette palette(ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    const QColor background = dark ? srgb(0.17, 0.17, 0.185) : srgb(0.965, 0.965, 0.97);
    const QColor text = flat(Palette::primary(scheme), background);
    const QColor faint = flat(Palette::secondary(scheme), background);
    const QColor highlight = Palette::hue(Palette::Hue::blue).resolved(scheme);

    QPalette p;
    // All three groups are filled so that a popup looks the same whether or not its window is
    // active. Only the text roles differ, in the disabled group.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, background);
        p.setColor(group, QPalette::Base, dark ? background.lighter(115) : QColor(Qt::white));
        p.setColor(group, QPalette::AlternateBase, background);
        p.setColor(group, QPalette::Button, dark ? background.lighter(130) : QColor(Qt::white));
        p.setColor(group, QPalette::Light, dark ? background.lighter(150) : QColor(Qt::white));
        p.setColor(group, QPalette::Midlight, dark ? background.lighter(125) : background.darker(104));
        p.setColor(group, QPalette::Mid, flat(withOpacity(Palette::primary(scheme), 0.2), background));
        p.setColor(group, QPalette::Dark, flat(withOpacity(Palette::primary(scheme), 0.3), background));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, dark ? 160 : 60));
        p.setColor(group, QPalette::Highlight, highlight);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, background);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Link, highlight);
        p.setColor(group, QPalette::PlaceholderText, faint);
        // This faint colour is also what PopupStyle reads for disabled items and for shortcuts.
        const bool disabled = group == QPalette::Disabled;
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            p.setColor(group, role, disabled ? faint : text);
        p.setColor(group, QPalette::BrightText, dark ? QColor(Qt::white) : QColor(Qt::black));
    }
    return p;
}

QFont font() {
    return TextStyles::font(13);
}

// QWidget::setStyle does not take ownership, so one object can serve all widgets and must outlive
// them. It is created on the first call.
QStyle* style() {
    static QStyle* const popups = new PopupStyle; // lives as long as the process
    return popups;
}

void apply(QWidget& widget, ColorScheme scheme) {
    const QPalette colours = palette(scheme);
    // A widget's style does not pass to the widgets inside it.
    widget.setStyle(style());
    // findChildren searches all levels, but only widgets that exist now are reached; a child added
    // later needs apply again to get the style.
    for (QWidget* child : widget.findChildren<QWidget*>())
        child->setStyle(style());
    // Unlike the style, the palette and font pass down to child widgets by Qt's own inheritance,
    // so setting them on the outer widget is enough.
    widget.setPalette(colours);
    widget.setFont(font());
}

// The scheme is read once, at the call; a later change of look needs another call.
void apply(QWidget& widget) {
    apply(widget, Theme::colorSchemeInForce());
}

} // namespace mufflin::widgetlook
