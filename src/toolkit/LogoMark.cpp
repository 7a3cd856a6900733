/*
 * Parses the SVG resource afresh on every paint and scales it into the item's bounds; if it cannot
 * be loaded, nothing is drawn.
 */
#include "toolkit/LogoMark.hpp"

#include <QPainter>
#include <QSvgRenderer>

namespace mufflin {

LogoMark::LogoMark(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void LogoMark::paint(QPainter* painter) {
    QSvgRenderer renderer(QStringLiteral(":/images/LogoMark.svg"));
    if (!renderer.isValid()) return;
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(painter, QRectF(0, 0, width(), height()));
}

} // namespace mufflin
