/*
 * Draws a bubble that repaints whenever one of its properties changes: paint() insets the item's
 * bounds, path() builds the shape from them, and the result is filled, then stroked.
 */
#include "overlay/Bubble.hpp"

#include <QPainter>

#include <algorithm>

namespace mufflin {

Bubble::Bubble(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &Bubble::changed, this, [this] { update(); });
}

void Bubble::setArrowX(double x) {
    if (arrowX_ == x) return;
    arrowX_ = x;
    emit changed();
}

QPainterPath Bubble::path(const QRectF& rect, std::optional<double> arrowX, double arrowHeight) {
    const QRectF body(rect.left(), rect.top() + arrowHeight, rect.width(), rect.height() - arrowHeight);
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    outline.addRoundedRect(body, cornerRadius, cornerRadius);
    if (!arrowX) return outline;
    // The right limit is applied last: in a 200-wide rect 5 becomes 22 and 190 becomes 178, but a
    // 40-wide rect gives 18 for every input.
    const double x = rect.left() + std::min(std::max(*arrowX, arrowInset), rect.width() - arrowInset);
    QPainterPath arrow;
    // The overlap lets united() merge both shapes, so no line is stroked between them.
    arrow.moveTo(x - arrowHeight, body.top() + 0.5);
    arrow.lineTo(x, rect.top());
    arrow.lineTo(x + arrowHeight, body.top() + 0.5);
    arrow.closeSubpath();
    return outline.united(arrow);
}

void Bubble::paint(QPainter* painter) {
    // Inset by half the pen's width, so the stroke isn't clipped at the item's edges.
    const QRectF bounds(0.5, 0.5, width() - 1, height() - 1);
    const QPainterPath outline =
        path(bounds, arrowX_ >= 0 ? std::optional(arrowX_) : std::nullopt, arrowHeight_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(outline, fill_);
    painter->strokePath(outline, QPen(stroke_, 1));
}

} // namespace mufflin
