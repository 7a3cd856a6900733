#include "settings/PreviewStage.hpp"

#include "toolkit/Marshmallow.hpp"

#include <QPainter>
#include <QPainterPath>

namespace mufflin {

PreviewStage::PreviewStage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void PreviewStage::setRadius(double radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

void PreviewStage::paint(QPainter* painter) {
    MarshmallowStage::paintStage(painter, size());
    // A clip path's edge is not smoothed: the corners are cut away instead, leaving a soft
    // edge like the other cards' rounded rectangles.
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, width(), height());
    QPainterPath corners;
    corners.addRect(bounds);
    corners.addRoundedRect(bounds, radius_, radius_);
    corners.setFillRule(Qt::OddEvenFill);
    painter->setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter->fillPath(corners, Qt::black);
}

} // namespace mufflin
