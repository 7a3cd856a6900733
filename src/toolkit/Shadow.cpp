/*
 * Draws a blurred rounded rectangle in software. A new size or parameter goes through invalidate,
 * which schedules a repaint; paint then takes the shape's size from the item's by removing the
 * extent on each side and calls render. render draws the shape as an alpha mask, blurs it with
 * boxBlur and tints the result.
 */
#include "toolkit/Shadow.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>
#include <vector>

namespace mufflin {
namespace {

// One box blur of the alpha channel along rows (then columns, by transposing the index).
void boxBlur(std::vector<float>& alpha, int width, int height, int radius, bool horizontal) {
    // A radius of 0 leaves the mask as it is, so a shadow without blur keeps its sharp edge.
    if (radius <= 0) return;
    std::vector<float> out(alpha.size());
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const float norm = 1.0f / float(2 * radius + 1);
    for (int line = 0; line < lines; ++line) {
        auto at = [&](int i) -> float {
            // Pixels beyond the edge count as transparent, so the blur fades out at the border of
            // the image.
            if (i < 0 || i >= length) return 0.0f;
            return horizontal ? alpha[std::size_t(line * width + i)] : alpha[std::size_t(i * width + line)];
        };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < length; ++i) {
            const std::size_t index =
                horizontal ? std::size_t(line * width + i) : std::size_t(i * width + line);
            out[index] = sum * norm;
            sum += at(i + radius + 1) - at(i - radius);
        }
    }
    // The result is built apart because the sliding sum still reads original values behind the
    // pixel being written.
    alpha.swap(out);
}

} // namespace

Shadow::Shadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    connect(this, &QQuickItem::widthChanged, this, &Shadow::invalidate);
    connect(this, &QQuickItem::heightChanged, this, &Shadow::invalidate);
}

// Each setter ignores an equal value. The one signal also announces extent, which depends on the
// blur and the offsets, so margins bound to it follow.
#define MUFFLIN_SHADOW_SETTER(setter, field, Type)                                                           \
    void Shadow::setter(Type value) {                                                                        \
        if (field == value) return;                                                                          \
        field = value;                                                                                       \
        invalidate();                                                                                        \
        emit changed();                                                                                      \
    }
MUFFLIN_SHADOW_SETTER(setColor, color_, const QColor&)
MUFFLIN_SHADOW_SETTER(setCornerRadius, cornerRadius_, double)
MUFFLIN_SHADOW_SETTER(setBlur, blur_, double)
MUFFLIN_SHADOW_SETTER(setOffsetX, offsetX_, double)
MUFFLIN_SHADOW_SETTER(setOffsetY, offsetY_, double)
#undef MUFFLIN_SHADOW_SETTER

double Shadow::extent() const {
    // Three standard deviations of the blur (half its radius), plus the offset.
    return std::ceil(1.5 * blur_ + std::max(std::abs(offsetX_), std::abs(offsetY_)));
}

void Shadow::invalidate() {
    update();
}

void Shadow::itemChange(ItemChange change, const ItemChangeData& value) {
    // The scene graph paints an item with contents even while it is hidden.
    if (change == ItemVisibleHasChanged) {
        // The flag is set before update is called, since update only takes effect on an item that
        // has contents. The repaint on showing picks up what changed while the item was hidden.
        setFlag(ItemHasContents, value.boolValue);
        if (value.boolValue) update();
    }
    QQuickPaintedItem::itemChange(change, value);
}

QImage Shadow::render(QSizeF shape, double cornerRadius, double blur, QPointF offset, const QColor& color,
                      double extent, double scale) {
    // Sizes are in points until here: a shape 100 wide with an extent of 6 at scale 2 needs (100 +
    // 12) * 2 = 224 pixels.
    const int width = int(std::ceil((shape.width() + 2 * extent) * scale));
    const int height = int(std::ceil((shape.height() + 2 * extent) * scale));
    // An item no larger than twice its extent leaves an empty shape, and the null image tells
    // paint to draw nothing.
    if (width <= 0 || height <= 0 || shape.isEmpty()) return {};
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The block ends the painter before the mask's pixels are read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(extent, extent) + offset, shape), cornerRadius, cornerRadius);
        p.fillPath(path, Qt::black);
    }
    // The floats are packed without gaps, while the mask's rows may be padded; that is why the
    // mask is read through its scan lines. Floats also avoid rounding to 8 bits after each of the
    // six passes.
    std::vector<float> alpha(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            alpha[std::size_t(y * width + x)] = mask.constScanLine(y)[x] / 255.0f;
    // Three box passes each way come close to a Gaussian of sigma blur / 2.
    const double sigma = blur / 2 * scale;
    // A box 2r + 1 wide has a variance of ((2r + 1)² - 1) / 12; three of them must add up to
    // sigma², which solved for r gives this line. Blur 4 at scale 1 has sigma 2, so (√17 - 1) / 2
    // = 1.56 rounds to 2; three passes then reach 6 pixels, just the extent for that blur without
    // an offset.
    const int radius = int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, width, height, radius, true);
        boxBlur(alpha, width, height, radius, false);
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float a = alpha[std::size_t(y * width + x)] * float(color.alphaF());
            // The image format holds premultiplied colours, so the components must be scaled by
            // the alpha. With the default colour a fully covered pixel gets an alpha of 64.
            line[x] =
                qPremultiply(qRgba(color.red(), color.green(), color.blue(), int(std::lround(a * 255))));
        }
    }
    // Makes the image count in points again, so that paint can draw it at the origin and have it
    // fill the item.
    image.setDevicePixelRatio(scale);
    return image;
}

// Painted only when the shadow changed: the item keeps what it painted, so a copy kept
// here would be one more image of the item's whole size.
void Shadow::paint(QPainter* painter) {
    // The extent already includes the offset, so the shape stays in the middle of the item and
    // only its shadow moves.
    const double e = extent();
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage image = render(QSizeF(width() - 2 * e, height() - 2 * e), cornerRadius_, blur_,
                                QPointF(offsetX_, offsetY_), color_, e, scale);
    if (!image.isNull()) painter->drawImage(QPointF(0, 0), image);
}

} // namespace mufflin
