#include "app/MenuBarImages.hpp"

#include "panel/Palette.hpp"
#include "panel/Symbols.hpp"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace mufflin::menubar {

namespace {

QColor ink(bool dark) {
    return dark ? QColor::fromRgbF(0.96f, 0.96f, 0.97f) : QColor::fromRgbF(0.11f, 0.11f, 0.12f);
}

QPen roundPen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A sound wave that swells in the middle and fades at both ends: two and a half periods.
void drawWave(QPainter& p, const QColor& color) {
    QPainterPath path;
    constexpr double left = 3, right = 19, middle = 11, amplitude = 6.5;
    constexpr int steps = 96;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double x = left + t * (right - left);
        const double envelope = std::sin(std::numbers::pi * t);
        const double y = middle - amplitude * envelope * std::sin(2 * std::numbers::pi * 2.5 * t);
        if (i == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    p.setPen(roundPen(color, 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Three mixer faders: thin tracks with a knob each, at three different levels.
void drawFaders(QPainter& p, const QColor& color) {
    constexpr double xs[] = {5.5, 11, 16.5};
    constexpr double knobs[] = {13.5, 7.5, 11};
    for (int i = 0; i < 3; ++i) {
        p.setPen(roundPen(color, 1.4));
        p.drawLine(QPointF(xs[i], 3.5), QPointF(xs[i], 18.5));
        // The knob is cut out of the track so it reads as a separate part.
        const QRectF knob(xs[i] - 2.6, knobs[i] - 1.9, 5.2, 3.8);
        p.save();
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(knob.adjusted(-1, -1, 1, 1), 2.4, 2.4);
        p.restore();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(knob, 1.6, 1.6);
    }
}

// How far the symbol set moves a speaker's body to the right when it has no waves (it
// centres the narrower shapes); the icon keeps the body where the waves' speaker has it,
// so the body stays put while the waves come and go. In units of the set's 256-unit grid.
double bodyShift(const QString& symbol) {
    const Symbols::Entry entry = Symbols::resolve(symbol);
    if (entry.kind != Symbols::Entry::Kind::speaker) return 0;
    if (entry.slashed) return 30;
    return entry.waves == 0 ? 44 : 0;
}

void drawSpeaker(QPainter& p, const QString& symbol, const QColor& color, double scale) {
    // The symbol at 13 points in a 16-point box, centred in the icon.
    constexpr double box = 16;
    const int pixels = int(std::lround(box * scale));
    const QImage image = Symbols::render(symbol, color, QSize(pixels, pixels));
    const double shift = bodyShift(symbol) / 256.0 * box;
    p.drawImage(QRectF((iconPoints - box) / 2 - shift, (iconPoints - box) / 2, box, box), image);
}

void drawBadge(QPainter& p, bool dark) {
    const QRectF dot(iconPoints - 2 - 6, 3, 6, 6);
    // A ring of clear space keeps the dot apart from the glyph under it.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(dot.adjusted(-1.2, -1.2, 1.2, 1.2));
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::warning().resolved(dark ? ColorScheme::dark : ColorScheme::light));
    p.drawEllipse(dot);
}

} // namespace

QString speakerSymbol(float volume, bool muted) {
    if (muted || volume <= 0) return QStringLiteral("speaker.slash.fill");
    if (volume < 0.1f) return QStringLiteral("speaker.fill");
    if (volume < 0.4f) return QStringLiteral("speaker.wave.1.fill");
    if (volume < 0.7f) return QStringLiteral("speaker.wave.2.fill");
    return QStringLiteral("speaker.wave.3.fill");
}

QImage render(const IconState& state, int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = double(pixels) / iconPoints;
    p.scale(scale, scale);
    const QColor color = ink(state.dark);
    switch (state.style) {
    case MenuBarIcon::wave:
        drawWave(p, color);
        break;
    case MenuBarIcon::faders:
        drawFaders(p, color);
        break;
    case MenuBarIcon::speaker:
        drawSpeaker(p, state.symbol, color, scale);
        break;
    }
    if (state.badge) drawBadge(p, state.dark);
    p.end();
    return image;
}

QImage renderIn(MenuBarIcon style, const QColor& color, int pixels) {
    IconState state;
    state.style = style;
    if (style == MenuBarIcon::speaker) state.symbol = speakerSymbol(1, false);
    QImage image = render(state, pixels);
    // Drawn as a template, so only its coverage counts: fill that with the colour.
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    return image;
}

QList<QImage> renderAll(const IconState& state) {
    QList<QImage> images;
    for (int pixels : pixelSizes)
        images << render(state, pixels);
    return images;
}

} // namespace mufflin::menubar
