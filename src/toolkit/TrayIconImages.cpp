#include "toolkit/TrayIconImages.hpp"

#include "toolkit/Palette.hpp"
#include "toolkit/Symbols.hpp"

#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

namespace mufflin::trayicon {

namespace {

// The wave and the faders are drawn from the symbolic icons installed for the trays that draw
// themed icons themselves, so both kinds of tray show the same artwork. Only the files'
// coverage counts: it is filled with the ink.
void drawArtwork(QPainter& p, const QString& name, const QColor& color, double scale) {
    const int pixels = int(std::lround(iconPoints * scale));
    QImage layer(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer svg(QStringLiteral(":/images/%1.svg").arg(name));
    svg.render(&lp, QRectF(0, 0, pixels, pixels));
    lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    lp.fillRect(layer.rect(), color);
    lp.end();
    p.drawImage(QRectF(0, 0, iconPoints, iconPoints), layer);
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

void drawBadge(QPainter& p, const QColor& ink) {
    // The warning's shade for the look the ink is made for: a light ink sits on a dark place.
    const bool dark = ink.lightnessF() > 0.5;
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

// The picture with a rim of that colour around everything drawn: each pixel takes the most
// coverage found within the rim's width, fading over the last pixel so the rim stays round.
QImage withRim(const QImage& picture, const QColor& rim, double width) {
    const QImage source = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int reach = int(std::ceil(width));
    QImage result(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            double coverage = 0;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= source.width() || sy >= source.height()) continue;
                    const double weight = std::clamp(width + 1 - std::hypot(dx, dy), 0.0, 1.0);
                    coverage = std::max(coverage, qAlpha(source.pixel(sx, sy)) / 255.0 * weight);
                }
            QColor shade = rim;
            shade.setAlphaF(float(coverage * rim.alphaF()));
            result.setPixel(x, y, qPremultiply(shade.rgba()));
        }
    QPainter p(&result);
    p.drawImage(0, 0, source);
    p.end();
    return result;
}

} // namespace

QColor lightInk() {
    return QColor::fromRgbF(0.96f, 0.96f, 0.97f);
}

QColor darkInk() {
    return QColor::fromRgbF(0.11f, 0.11f, 0.12f);
}

QColor inkFor(const platform::TrayIcon::Backdrop& backdrop, bool darkDesktop) {
    if (backdrop.foreground) return backdrop.foreground->toRgb();
    if (backdrop.background) {
        const QColor behind = *backdrop.background;
        return contrastRatio(lightInk(), behind) > contrastRatio(darkInk(), behind) ? lightInk() : darkInk();
    }
    return backdrop.dark.value_or(darkDesktop) ? lightInk() : darkInk();
}

std::optional<QColor> rimFor(const platform::TrayIcon::Backdrop& backdrop, const QColor& ink) {
    if (backdrop.foreground || backdrop.background) return std::nullopt;
    return ink.lightnessF() > 0.5 ? darkInk() : lightInk();
}

QString artworkName(TrayIconStyle style) {
    switch (style) {
    case TrayIconStyle::wave:
        return QStringLiteral("app.mufflin.Mufflin-symbolic");
    case TrayIconStyle::faders:
        return QStringLiteral("app.mufflin.Mufflin-faders-symbolic");
    case TrayIconStyle::speaker:
        break;
    }
    return {};
}

QString themedIconName(const IconState& state) {
    // A themed icon has no badge, and none shows the speaker's changing waves.
    return state.badge ? QString() : artworkName(state.style);
}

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
    if (state.style == TrayIconStyle::speaker)
        drawSpeaker(p, state.symbol, state.ink, scale);
    else
        drawArtwork(p, artworkName(state.style), state.ink, scale);
    if (state.badge) drawBadge(p, state.ink);
    p.end();
    return state.rim ? withRim(image, *state.rim, rimPoints * scale) : image;
}

QImage renderIn(TrayIconStyle style, const QColor& color, int pixels) {
    IconState state;
    state.style = style;
    if (style == TrayIconStyle::speaker) state.symbol = speakerSymbol(1, false);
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

} // namespace mufflin::trayicon
