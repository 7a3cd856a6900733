/*
 * Turns a symbol name into an image in one colour. resolve() decides whether the name stands for
 * an icon file or a glyph drawn in code, and render() paints either on the same 256-unit grid,
 * scaled to the requested pixels. Both ways into QML end there: SymbolItem renders for its own
 * size, while SymbolImageProvider first decodes an id in the form imageId() builds. Gaps and
 * cut-out digits are made by clearing pixels, so the order of drawing within a glyph matters.
 */
#include "toolkit/Symbols.hpp"

#include "toolkit/Theme.hpp"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QUrl>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <map>

namespace mufflin {
namespace {

// Symbol name to icon file (without folder and extension), all in resources/symbols.
const std::map<QString, QString>& fileTable() {
    // Built on the first call and shared afterwards. Several names may point to one file, as
    // hifispeaker and hifispeaker.2 do.
    static const std::map<QString, QString> table{
        {"airplayaudio", "airplay-bold"},
        {"airpods", "headphones-fill"},
        {"app.badge", "app-window-bold"},
        {"app.dashed", "selection-bold"},
        {"arrow.down", "arrow-down-bold"},
        {"arrow.triangle.swap", "arrows-left-right-bold"},
        {"arrow.up", "arrow-up-bold"},
        {"arrow.up.right", "arrow-up-right-bold"},
        {"arrow.uturn.backward", "arrow-u-up-left-bold"},
        {"bell.badge", "bell-ringing-bold"},
        {"bolt", "lightning-bold"},
        {"bolt.fill", "lightning-fill"},
        {"book.fill", "book-fill"},
        {"briefcase.fill", "briefcase-fill"},
        {"checklist", "list-checks-bold"},
        {"checkmark.circle.fill", "check-circle-fill"},
        {"chevron.down", "caret-down-bold"},
        {"chevron.right", "caret-right-bold"},
        {"circle", "circle-bold"},
        {"command", "command-bold"},
        {"computermouse", "mouse-bold"},
        {"computermouse.fill", "mouse-fill"},
        {"contextualmenu.and.cursorarrow", "cursor-click-bold"},
        {"cup.and.saucer", "coffee-bold"},
        {"cup.and.saucer.fill", "coffee-fill"},
        {"display", "monitor-bold"},
        {"doc.on.doc", "copy-bold"},
        {"ear", "ear-bold"},
        {"ellipsis", "dots-three-bold"},
        {"envelope", "envelope-bold"},
        {"exclamationmark.circle", "warning-circle-bold"},
        {"exclamationmark.triangle", "warning-bold"},
        {"exclamationmark.triangle.fill", "warning-fill"},
        {"eye.slash", "eye-slash-bold"},
        {"film.fill", "film-strip-fill"},
        {"gamecontroller.fill", "game-controller-fill"},
        {"globe", "globe-bold"},
        {"hand.draw", "hand-swipe-right-bold"},
        {"hand.tap", "hand-tap-bold"},
        {"headphones", "headphones-bold"},
        {"hifispeaker", "speaker-hifi-bold"},
        {"hifispeaker.2", "speaker-hifi-bold"},
        {"hifispeaker.2.fill", "speaker-hifi-fill"},
        {"hifispeaker.fill", "speaker-hifi-fill"},
        {"info", "info-bold"},
        {"ladybug", "bug-beetle-bold"},
        {"laptopcomputer", "laptop-bold"},
        {"lifepreserver", "lifebuoy-bold"},
        {"lightbulb", "lightbulb-bold"},
        {"lightbulb.max", "lightbulb-filament-bold"},
        {"menubar.arrow.up.rectangle", "arrow-square-up-bold"},
        {"menubar.rectangle", "browser-bold"},
        {"mic", "microphone-bold"},
        {"mic.fill", "microphone-fill"},
        {"moon", "moon-bold"},
        {"moon.fill", "moon-fill"},
        {"moon.zzz", "moon-stars-bold"},
        {"music.note", "music-note-fill"},
        {"paintbrush.fill", "paint-brush-fill"},
        {"phone", "phone-bold"},
        {"phone.fill", "phone-fill"},
        {"pin", "push-pin-bold"},
        {"pin.fill", "push-pin-fill"},
        {"pin.slash", "push-pin-slash-bold"},
        {"plus", "plus-bold"},
        {"questionmark.bubble.fill", "chat-circle-dots-fill"},
        {"rectangle.inset.filled.and.person.filled", "screencast-bold"},
        {"scroll", "mouse-scroll-bold"},
        {"slider.horizontal.3", "sliders-horizontal-bold"},
        {"slider.vertical.3", "faders-bold"},
        {"square.and.arrow.down", "tray-arrow-down-bold"},
        {"square.grid.2x2", "squares-four-bold"},
        {"square.grid.2x2.fill", "squares-four-fill"},
        {"square.stack.3d.up", "stack-bold"},
        {"square.stack.3d.up.fill", "stack-fill"},
        {"trash", "trash-bold"},
        {"video", "video-camera-bold"},
        {"waveform.path.ecg", "pulse-bold"},
        {"wrench.and.screwdriver.fill", "wrench-fill"},
    };
    return table;
}

// Icons with a check mark badge drawn over them: the icon leaves that corner free.
const std::map<QString, QString>& checkedTable() {
    static const std::map<QString, QString> table{
        {"phone.badge.checkmark", "phone-bold"},
    };
    return table;
}

using GlyphKind = Symbols::Entry::Kind;

// Recognises the names that are drawn in code and describes each as an Entry, changing only the
// fields that differ from its defaults. Gives nullopt for any other name, and resolve() then falls
// back to a default Entry.
std::optional<Symbols::Entry> drawnGlyph(const QString& name) {
    Symbols::Entry e;
    e.kind = GlyphKind::speaker;
    if (name == QLatin1String("speaker.fill")) return e;
    for (int waves = 1; waves <= 3; ++waves) {
        if (name == QStringLiteral("speaker.wave.%1.fill").arg(waves)) {
            e.waves = waves;
            return e;
        }
        // For example, "speaker.wave.2" gives two waves and an outlined body, while
        // "speaker.wave.2.fill" was caught above and stays filled.
        if (name == QStringLiteral("speaker.wave.%1").arg(waves)) {
            e.waves = waves;
            e.filled = false;
            return e;
        }
    }
    if (name == QLatin1String("speaker.slash.fill") || name == QLatin1String("speaker.slash")) {
        e.slashed = true;
        e.filled = name.endsWith(QLatin1String(".fill"));
        return e;
    }
    if (name == QLatin1String("waveform") || name == QLatin1String("waveform.slash")) {
        Symbols::Entry w;
        w.kind = GlyphKind::waveform;
        w.slashed = name.endsWith(QLatin1String(".slash"));
        return w;
    }
    // "<n>.square.fill" for 1...50, written without leading zeros.
    static const QRegularExpression badge(QStringLiteral("^([1-9][0-9]?)\\.square\\.fill$"));
    const auto match = badge.match(name);
    // The pattern lets 1 to 99 through, so the upper bound is tested here: "50.square.fill" is a
    // badge and "51.square.fill" is not.
    if (match.hasMatch() && match.captured(1).toInt() <= 50) {
        Symbols::Entry b;
        b.kind = GlyphKind::badge;
        b.number = match.captured(1).toInt();
        return b;
    }
    return std::nullopt;
}

// Glyphs are drawn on the icon set's 256-unit grid, with its bold line width.
constexpr double grid = 256;
constexpr double line = 22;

// The width is in grid units and scales with the painter, so strokes keep their proportion at
// every image size.
QPen roundPen(const QColor& color, double width = line) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void drawSlash(QPainter& p, const QColor& color) {
    // A gap cut around the slash keeps it readable over the shape beneath.
    const QLineF slash(QPointF(36, 36), QPointF(220, 220));
    // Saving and restoring confines the Clear mode to the gap; otherwise the slash itself would
    // erase too.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    // The cleared stroke is 22 * 2.4 = 52.8 units wide and the slash 22, which leaves a gap of
    // 15.4 on each side. Clear ignores the pen's colour.
    p.setPen(roundPen(Qt::black, line * 2.4));
    p.drawLine(slash);
    p.restore();
    p.setPen(roundPen(color));
    p.drawLine(slash);
}

void drawSpeaker(QPainter& p, const Symbols::Entry& e, const QColor& color, double level) {
    // The speaker sits left so that three waves fit; with no waves it moves to the centre.
    const double shift = e.waves == 0 && !e.slashed ? 44 : (e.slashed ? 30 : 0);
    QPainterPath body;
    body.moveTo(20 + shift, 100);
    body.lineTo(64 + shift, 100);
    body.lineTo(124 + shift, 52);
    body.lineTo(124 + shift, 204);
    body.lineTo(64 + shift, 156);
    body.lineTo(20 + shift, 156);
    body.closeSubpath();
    if (e.filled) {
        // The outline in the fill's colour rounds the corners and widens the body by 8 units on
        // every side.
        p.setPen(roundPen(color, 16));
        p.setBrush(color);
    } else {
        p.setPen(roundPen(color));
        p.setBrush(Qt::NoBrush);
    }
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);

    const int lit = Symbols::litWaves(level, e.waves);
    QColor dim = color;
    // Unlit waves take 30 percent of the colour's own alpha, so a translucent colour dims in
    // proportion.
    dim.setAlphaF(color.alphaF() * 0.3f);
    for (int i = 0; i < e.waves; ++i) {
        // The radii are 44, 78 and 112. The third wave reaches x = 236, or 247 with half the pen's
        // width, and so stays inside the grid.
        const double radius = 44 + i * 34;
        const double span = 80 - i * 6; // degrees, narrower further out
        const QRectF arc(124 - radius, 128 - radius, 2 * radius, 2 * radius);
        p.setPen(roundPen(i < lit ? color : dim));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at minus half the span centres the arc on the right: the first wave starts at
        // -640 and runs for 1280.
        p.drawArc(arc, int(-span / 2 * 16), int(span * 16));
    }
    // The slash comes last because its gap has to cut through everything drawn before it.
    if (e.slashed) drawSlash(p, color);
}

void drawWaveform(QPainter& p, const Symbols::Entry& e, const QColor& color, double level) {
    static constexpr double heights[] = {64, 132, 196, 112, 52};
    // A level lights the bars from the left, like a speaker's waves.
    const int lit = Symbols::litWaves(level, 5);
    QColor dim = color;
    dim.setAlphaF(color.alphaF() * 0.3f);
    for (int i = 0; i < 5; ++i) {
        const double x = 48 + i * 40;
        p.setPen(roundPen(i < lit ? color : dim, 24));
        // Bars are centred on y = 128, so the tallest, 196 units, runs from 30 to 226 before its
        // round caps.
        p.drawLine(QPointF(x, 128 - heights[i] / 2), QPointF(x, 128 + heights[i] / 2));
    }
    if (e.slashed) drawSlash(p, color);
}

void drawBadge(QPainter& p, int number, const QColor& color) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(20, 20, 216, 216), 52, 52);
    // The number is cut out of the square, so it shows what lies beneath.
    QFont font = TextStyles::font(number < 10 ? 158 : 124, QFont::Bold);
    p.setFont(font);
    // The square must already be painted for the digits to be cut from it. The painter is left in
    // Clear mode, so nothing may be drawn after this without resetting it; render() ends the
    // painter next.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::black);
    // The text box starts 4 units above the square at the same height, which lifts the number
    // slightly.
    p.drawText(QRectF(20, 16, 216, 216), Qt::AlignCenter, QString::number(number));
}

// Draws in the top right corner and expects the icon to be there already, in its final colour.
void drawCheckmarkBadge(QPainter& p, const QColor& color) {
    QPainterPath check;
    check.moveTo(148, 70);
    check.lineTo(178, 100);
    check.lineTo(232, 40);
    // A gap cut around it keeps it apart from the icon beneath.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(roundPen(Qt::black, line * 2.4));
    p.drawPath(check);
    p.restore();
    p.setPen(roundPen(color));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
}

void drawFallback(QPainter& p, const QColor& color) {
    QPen pen = roundPen(color, 16);
    // Dash lengths are multiples of the pen width: 35.2 units drawn and 28.8 left out. Round caps
    // add 8 at each end of a dash, so the visible gap is about 12.8.
    pen.setDashPattern({2.2, 1.8});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(28, 28, 200, 200), 44, 44);
    p.setFont(TextStyles::font(132, QFont::Bold));
    p.setPen(color);
    p.drawText(QRectF(28, 24, 200, 200), Qt::AlignCenter, QStringLiteral("?"));
}

} // namespace

// The tables are searched before the drawn glyphs, so a name added to a table takes precedence
// over a glyph of the same name.
Symbols::Entry Symbols::resolve(const QString& name) {
    const auto found = fileTable().find(name);
    if (found != fileTable().end()) {
        Entry e;
        e.kind = GlyphKind::file;
        e.file = QStringLiteral(":/symbols/%1.svg").arg(found->second);
        return e;
    }
    const auto checked = checkedTable().find(name);
    if (checked != checkedTable().end()) {
        Entry e;
        e.kind = GlyphKind::file;
        e.file = QStringLiteral(":/symbols/%1.svg").arg(checked->second);
        e.checkmark = true;
        return e;
    }
    return drawnGlyph(name).value_or(Entry{});
}

QStringList Symbols::names() {
    QStringList list;
    for (const auto* table : {&fileTable(), &checkedTable()})
        for (const auto& [name, file] : *table)
            list << name;
    // The drawn names are listed by hand, so a new glyph in drawnGlyph() has to be added here as
    // well. The badge loop likewise repeats the limit of 50.
    list << QStringLiteral("speaker.fill") << QStringLiteral("speaker.wave.1.fill")
         << QStringLiteral("speaker.wave.2.fill") << QStringLiteral("speaker.wave.3.fill")
         << QStringLiteral("speaker.wave.2") << QStringLiteral("speaker.slash.fill")
         << QStringLiteral("speaker.slash") << QStringLiteral("waveform") << QStringLiteral("waveform.slash");
    for (int n = 1; n <= 50; ++n)
        list << QStringLiteral("%1.square.fill").arg(n);
    return list;
}

// A negative level means that there is none to show, so all waves are lit. Otherwise the level is
// capped at 1 and rounded down to whole waves: 0.5 of three waves lights one. The 1e-6 makes up
// for rounding errors: 0.3333333 * 3 falls just short of 1 but still lights the first wave.
int Symbols::litWaves(double level, int waves) {
    if (level < 0) return waves;
    return std::clamp(int(std::floor(std::min(level, 1.0) * waves + 1e-6)), 0, waves);
}

QImage Symbols::render(const QString& name, const QColor& color, const QSize& size, double level) {
    // A size with a zero or negative side, such as an unset request, becomes 64 by 64.
    const QSize pixels = size.isValid() && !size.isEmpty() ? size : QSize(64, 64);
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is blended onto
    // it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Square on the grid, centred in whatever shape was asked for.
    const double side = std::min(pixels.width(), pixels.height());
    // The offset is applied before the scale and so counts in pixels. An image of 96 by 64 has a
    // side of 64, is shifted 16 to the right and is scaled by 0.25.
    p.translate((pixels.width() - side) / 2, (pixels.height() - side) / 2);
    p.scale(side / grid, side / grid);

    const Entry e = resolve(name);
    switch (e.kind) {
    case GlyphKind::file: {
        QSvgRenderer svg(e.file);
        // An icon that is missing or cannot be parsed shows as the dashed question mark instead of
        // an empty image.
        if (!svg.isValid()) {
            drawFallback(p, color);
            break;
        }
        svg.render(&p, QRectF(0, 0, grid, grid));
        // The icon files draw in one colour; take their shape and fill it with ours.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(0, 0, grid, grid), color);
        // Under SourceIn the check mark would show only where the icon already has pixels, so
        // normal blending returns first.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (e.checkmark) drawCheckmarkBadge(p, color);
        break;
    }
    case GlyphKind::speaker:
        drawSpeaker(p, e, color, level);
        break;
    case GlyphKind::waveform:
        drawWaveform(p, e, color, level);
        break;
    case GlyphKind::badge:
        drawBadge(p, e.number, color);
        break;
    case GlyphKind::fallback:
        drawFallback(p, color);
        break;
    }
    p.end();
    return image;
}

// Builds "name/colour/level", for example "mic/%23ffff0000/-1" for opaque red without a level.
// Encoding keeps a slash in the name from adding a part and the colour's # from starting a URL
// fragment. Levels below 0 become -1 and those above 1 become 1, so requests that draw alike share
// an id.
QString Symbols::imageId(const QString& name, const QColor& color, double level) {
    return QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(color.name(QColor::HexArgb))) + QLatin1Char('/') +
           QString::number(level < 0 ? -1.0 : std::min(level, 1.0));
}

// Reverses imageId(). Splitting comes before decoding, so an encoded slash stays within its part.
// A wrong number of parts, an invalid colour or an unreadable level gives nullopt, but the name is
// not checked here.
std::optional<Symbols::Request> Symbols::parseImageId(const QString& id) {
    const QStringList parts = id.split(QLatin1Char('/'));
    if (parts.size() != 3) return std::nullopt;
    Request request;
    request.name = QUrl::fromPercentEncoding(parts[0].toLatin1());
    request.color = QColor(QUrl::fromPercentEncoding(parts[1].toLatin1()));
    bool ok = false;
    request.level = parts[2].toDouble(&ok);
    if (!request.color.isValid() || !ok) return std::nullopt;
    return request;
}

SymbolItem::SymbolItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

// Like the other two setters, it ignores an equal value, then schedules a repaint with update()
// and tells bindings through changed(); neither does the other's work.
void SymbolItem::setName(const QString& name) {
    if (name_ == name) return;
    name_ = name;
    update();
    emit changed();
}

void SymbolItem::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    update();
    emit changed();
}

void SymbolItem::setLevel(double level) {
    if (level_ == level) return;
    level_ = level;
    update();
    emit changed();
}

void SymbolItem::paint(QPainter* painter) {
    if (name_.isEmpty() || width() <= 0 || height() <= 0) return;
    // An item that is not in a window has no pixel ratio to ask for and is drawn at 1.
    const double scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rendering in device pixels keeps the symbol sharp. Rounding up avoids falling short of the
    // item: 15 units at a ratio of 1.5 need 22.5 pixels and get 23.
    const QSize pixels(qCeil(width() * scale), qCeil(height() * scale));
    QImage image = Symbols::render(name_, color_, pixels, level_);
    // Tells drawImage() that the pixels are already scaled; without it the symbol would be drawn
    // too large by that ratio.
    image.setDevicePixelRatio(scale);
    painter->drawImage(QPointF(0, 0), image);
}

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

// An id that does not parse still yields an image, a grey one for a null name. The size reported
// is that of the image made, which differs from the request when render() had to choose its own.
QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    const auto request = Symbols::parseImageId(id);
    const QImage image = request
                             ? Symbols::render(request->name, request->color, requestedSize, request->level)
                             : Symbols::render(QString(), Qt::gray, requestedSize);
    if (size) *size = image.size();
    return image;
}

} // namespace mufflin
