#include "settings/PreviewStage.hpp"

#include "panel/Marshmallow.hpp"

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
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, width(), height()), radius_, radius_);
    painter->setClipPath(shape);
    MarshmallowStage::paintStage(painter, size());
}

} // namespace mufflin
