/*
 * Draws the icon as an image rendered for the window's pixel density, centred in the largest
 * square that fits the item.
 */
#include "settings/TrayIconItem.hpp"

#include "settings/SettingsToolkit.hpp"

#include <QPainter>
#include <QQuickWindow>
#include <QtMath>

namespace mufflin {

TrayIconItem::TrayIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void TrayIconItem::setIcon(const QString& icon) {
    if (icon_ == icon) return;
    icon_ = icon;
    update();
    emit changed();
}

void TrayIconItem::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    update();
    emit changed();
}

void TrayIconItem::paint(QPainter* painter) {
    const double side = qMin(width(), height());
    if (side <= 0) return;
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounded up to whole pixels: a side of 18 at scale 1.25 needs 22.5, so 23 are requested. The
    // ratio set next brings the image back to logical size.
    QImage image = SettingsToolkit::menuBarImage(icon_, color_, qCeil(side * scale));
    image.setDevicePixelRatio(scale);
    painter->drawImage(QPointF((width() - side) / 2, (height() - side) / 2), image);
}

} // namespace mufflin
