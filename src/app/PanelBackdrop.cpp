#include "app/PanelBackdrop.hpp"

#include "toolkit/Marshmallow.hpp"
#include "toolkit/Palette.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtMath>

namespace mufflin {

PanelBackdrop::Kind PanelBackdrop::kindFor(PanelBackground background) {
    if (background == PanelBackground::marshmallow) return Kind::marshmallowStage;
    // Without glass, every other background is the panel surface.
    return Kind::popoverSurface;
}

QColor PanelBackdrop::surfaceFill(bool dark) {
    return Palette::windowBackground(dark ? ColorScheme::dark : ColorScheme::light);
}

QColor PanelBackdrop::hairline(Kind kind, bool dark) {
    if (kind == Kind::marshmallowStage) return QColor::fromRgbF(0.6f, 0.12f, 0.36f, 0.12f);
    return dark ? QColor::fromRgbF(1, 1, 1, 0.12f) : QColor::fromRgbF(0, 0, 0, 0.12f);
}

PanelBackdrop::PanelBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setFlag(ItemHasContents, paintsStage());
}

void PanelBackdrop::setBackground(const QString& raw) {
    const PanelBackground value = panelbackground::fromRaw(raw).value_or(PanelBackground::frosted);
    if (value == background_) return;
    background_ = value;
    // Only the stage is painted; the surface is the frame's rectangle.
    setFlag(ItemHasContents, paintsStage());
    update();
    emit changed();
}

void PanelBackdrop::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    update();
    emit changed();
}

void PanelBackdrop::setCornerRadius(double radius) {
    if (radius == cornerRadius_) return;
    cornerRadius_ = radius;
    update();
    emit changed();
}

void PanelBackdrop::paint(QPainter* painter) {
    const QRectF bounds(0, 0, width(), height());
    if (bounds.isEmpty()) return;
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
    const Kind kind = kindFor(background_);
    if (kind == Kind::marshmallowStage) {
        // The stage clips itself to a plain rectangle; drawn into an image first, it fills
        // the rounded shape as a texture.
        const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        const QSize pixels(qCeil(bounds.width() * ratio), qCeil(bounds.height() * ratio));
        if (stage_.size() != pixels) {
            stage_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            stage_.fill(Qt::transparent);
            QPainter stagePainter(&stage_);
            stagePainter.scale(ratio, ratio);
            MarshmallowStage::paintStage(&stagePainter, bounds.size());
        }
        QBrush brush(stage_);
        brush.setTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
        painter->fillPath(shape, brush);
    } else {
        painter->fillPath(shape, surfaceFill(dark_));
    }
    // A hairline edge keeps the panel apart from a background of the same shade.
    QPainterPath edge;
    edge.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius_ - 0.5, cornerRadius_ - 0.5);
    painter->setPen(QPen(hairline(kind, dark_), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(edge);
}

} // namespace mufflin
