#pragma once
// The marshmallow look: a warm, light stage of a pale pink base, four large soft glows
// and a faint grain, on which white, softly shadowed platters sit. Its colours, the glow
// table and the grain are fixed; the stage paints them at any size, the glows stretching
// with it (their centres and radii are fractions of the stage).
//
// MarshmallowStage is a view of its own (Qt Quick item, painted in C++: the grain is an
// image and the glows gradients, which the software renderer draws without shaders). The
// colours, glows and grain are made once on first use and kept; main thread for the item.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>

namespace mufflin {

class MarshmallowPalette {
public:
    MarshmallowPalette() = delete;

    static QColor base();  // the stage's base
    static QColor ink();   // a dark ink for previews
    static QColor berry(); // the shadow colour of platters
};

// The grain: 160 × 160 pixels, each white at alpha v / 255 with v from a fixed
// linear-congruential sequence, so it is the same on every launch.
namespace grain {
inline constexpr int side = 160;
inline constexpr std::uint32_t seed = 24301;
// The first count values of v in pixel order (0...85).
std::array<std::uint8_t, 8> firstValues();
// Every byte of the image: four equal bytes (red, green, blue, alpha) per pixel.
QByteArray bytes();
// The image, premultiplied (each pixel is white at alpha v / 255).
const QImage& image();
} // namespace grain

class MarshmallowStage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    struct Glow {
        QColor color;
        QPointF center; // fractions of the stage's width and height
        QSizeF radius;  // fractions of the stage's width and height
    };
    static const std::array<Glow, 4>& glows();

    // A tile of grain is 160 / 3 points: one pixel is a third of a point.
    static constexpr double grainScale = 3;
    static constexpr double grainOpacity = 0.3;

    explicit MarshmallowStage(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;
    // Paints a stage of the given size; the item and its image tests share it.
    static void paintStage(QPainter* painter, const QSizeF& size);
};

} // namespace mufflin
