#include "toolkit/Marshmallow.hpp"

#include "toolkit/Palette.hpp"

#include <QPainter>
#include <QRadialGradient>

#include <cstring>

namespace mufflin {

QColor MarshmallowPalette::base() {
    return srgb(0.992, 0.953, 0.965);
}
QColor MarshmallowPalette::ink() {
    return srgb(0.11, 0.063, 0.094);
}
QColor MarshmallowPalette::berry() {
    return srgb(0.6, 0.12, 0.36);
}

namespace {

// v for each pixel in memory order: s = s × 1664525 + 1013904223 (mod 2^32), v = (s >> 24) / 3.
template <class Each> void generate(Each each) {
    std::uint32_t s = grain::seed;
    for (int i = 0; i < grain::side * grain::side; ++i) {
        s = s * 1664525u + 1013904223u;
        each(i, std::uint8_t((s >> 24) / 3));
    }
}

} // namespace

std::array<std::uint8_t, 8> grain::firstValues() {
    std::array<std::uint8_t, 8> values{};
    std::uint32_t s = seed;
    for (auto& v : values) {
        s = s * 1664525u + 1013904223u;
        v = std::uint8_t((s >> 24) / 3);
    }
    return values;
}

QByteArray grain::bytes() {
    QByteArray data(side * side * 4, '\0');
    generate([&](int i, std::uint8_t v) { std::memset(data.data() + i * 4, v, 4); });
    return data;
}

const QImage& grain::image() {
    static const QImage image = [] {
        const QByteArray data = bytes();
        // Red, green, blue, alpha in that byte order, alpha premultiplied.
        QImage made(reinterpret_cast<const uchar*>(data.constData()), side, side, side * 4,
                    QImage::Format_RGBA8888_Premultiplied);
        return made.copy(); // owns its bytes
    }();
    return image;
}

const std::array<MarshmallowStage::Glow, 4>& MarshmallowStage::glows() {
    static const std::array<Glow, 4> table{{
        {QColor(Qt::white), {0.18, 0.12}, {0.7, 0.5}},
        {srgb(1.0, 0.69, 0.83), {1.0, 0.05}, {1.0, 0.55}},
        {srgb(1.0, 0.44, 0.69, 0.6), {0.7, 1.0}, {1.0, 0.45}},
        {srgb(0.984, 0.91, 0.94), {0.05, 0.85}, {0.7, 0.5}},
    }};
    return table;
}

MarshmallowStage::MarshmallowStage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void MarshmallowStage::paint(QPainter* painter) {
    paintStage(painter, size());
}

void MarshmallowStage::paintStage(QPainter* painter, const QSizeF& size) {
    const double w = size.width();
    const double h = size.height();
    if (w <= 0 || h <= 0) return;
    painter->save();
    // Within whatever clip the caller set (a rounded card's, for one).
    painter->setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
    painter->fillRect(QRectF(0, 0, w, h), MarshmallowPalette::base());

    // Each glow fades from its colour at the centre to nothing at 0.35 of its frame, the
    // frame being twice its radius: an ellipse stretched with the stage.
    for (const Glow& glow : glows()) {
        const QPointF centre(glow.center.x() * w, glow.center.y() * h);
        const double rx = 0.35 * 2 * glow.radius.width() * w;
        const double ry = 0.35 * 2 * glow.radius.height() * h;
        if (rx <= 0 || ry <= 0) continue;
        QRadialGradient gradient(QPointF(0, 0), 1.0);
        QColor clear = glow.color;
        clear.setAlphaF(0);
        gradient.setColorAt(0, glow.color);
        gradient.setColorAt(1, clear);
        QBrush brush(gradient);
        brush.setTransform(QTransform::fromScale(rx, ry) * QTransform::fromTranslate(centre.x(), centre.y()));
        painter->fillRect(QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), brush);
    }

    // The grain, tiled at a third of a point per pixel, lightens what lies beneath.
    const QImage& tile = grain::image();
    if (!tile.isNull()) {
        painter->setOpacity(grainOpacity);
        painter->setCompositionMode(QPainter::CompositionMode_Plus);
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->scale(1 / grainScale, 1 / grainScale);
        painter->fillRect(QRectF(0, 0, w * grainScale, h * grainScale), QBrush(tile));
    }
    painter->restore();
}

} // namespace mufflin
