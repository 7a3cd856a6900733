/*
 * Turns three equaliser gains into a painted response curve and a text label. A paint samples the
 * response at fixed frequencies, takes the largest magnitude, rounds it up to a vertical range,
 * and maps grid, marks and curve through the same two axis functions. The item stores only gains
 * and colours: range() and paint() each sample afresh, so they agree as long as the gains are the
 * same.
 */
#include "settings/EQCurve.hpp"

#include "settings/ValueSlider.hpp"
#include "toolkit/Theme.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace mufflin {
namespace eqcurve {

EQ sanitized(const EQ& eq) {
    const auto finite = [](double gain) { return std::isfinite(gain) ? gain : 0.0; };
    return EQ{finite(eq.bass), finite(eq.mids), finite(eq.treble)};
}

double frequency(int index) {
    // The exponent runs from 0 to 1: index 0 gives 20 Hz, index 80 about 632 Hz, index 160 gives
    // 20 kHz. The cast matters, since an integer division would be 0 for every index below the
    // last.
    return 20.0 * std::pow(1000.0, double(index) / (pointCount - 1));
}

QList<double> samples(const EQ& eq) {
    const EQ gains = sanitized(eq);
    QList<double> list;
    list.reserve(pointCount);
    for (int i = 0; i < pointCount; ++i)
        list << eqResponse(gains, frequency(i), sampleRate);
    return list;
}

double peak(const QList<double>& samples) {
    double largest = 0;
    // A sample that is not finite enters as 49, so range() ends at its cap of 48. An empty list
    // gives 0.
    for (double gain : samples)
        largest = std::max(largest, std::isfinite(gain) ? std::abs(gain) : largestRange + 1);
    return largest;
}

double range(double peak) {
    if (!(peak > smallestRange)) return smallestRange; // NaN too
    // Rounded up to a multiple of 6 so that the grid's steps land on both edges and on 0: a peak
    // of 12.5 gives 18, and one of exactly 18 stays 18.
    return std::min(std::ceil(peak / 6) * 6, largestRange);
}

QList<int> gridLevels(double range) {
    // The clamp bounds the loop below: 12 gives 5 levels, 48 gives 17.
    const int top = int(std::clamp(range, smallestRange, largestRange));
    QList<int> levels;
    for (int g = -top; g <= top; g += 6)
        levels << g;
    return levels;
}

QString gridLabel(int level) {
    if (level == 0) return QStringLiteral("0 dB");
    return level > 0 ? QStringLiteral("+%1").arg(level) : QString::number(level);
}

QString accessibleLabel(const EQ& eq) {
    const EQ gains = sanitized(eq);
    const auto band = [](const char* name, double gain) {
        return QLatin1String(name) + u' ' + valueslider::formattedValue(gain, 1, true) +
               QStringLiteral(" dB");
    };
    return band("Bass", gains.bass) + QStringLiteral(", ") + band("Mids", gains.mids) + QStringLiteral(", ") +
           band("Treble", gains.treble);
}

} // namespace eqcurve

EQCurveItem::EQCurveItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The MEMBER properties store a value and emit their signal but do not repaint; the item is
    // painted again only after update().
    connect(this, &EQCurveItem::gainsChanged, this, [this] { update(); });
    connect(this, &EQCurveItem::colorsChanged, this, [this] { update(); });
}

double EQCurveItem::range() const {
    return eqcurve::range(eqcurve::peak(eqcurve::samples(gains())));
}

void EQCurveItem::paint(QPainter* painter) {
    const QList<double> samples = eqcurve::samples(gains());
    const double range = eqcurve::range(eqcurve::peak(samples));
    // Leaves 30 at the left for the level labels, 6 above and 18 below for the frequency labels.
    // The floor of 1 keeps the plot's size positive in an item smaller than its margins.
    const QRectF plot(30, 6, std::max(width() - 30, 1.0), std::max(height() - 24, 1.0));
    // 20 Hz to 20 kHz is three decades, so log10(f / 20) / 3 runs from 0 to 1; 100 Hz lies at
    // about 0.233 of the width.
    const auto x = [&](double f) { return plot.left() + std::log10(f / 20) / 3 * plot.width(); };
    const auto y = [&](double g) {
        // Past the range the curve runs along the edge.
        const double clamped = std::isfinite(g) ? std::clamp(g, -range, range) : 0.0;
        // Painter y grows downwards, hence the minus. With a range of 12, a gain of 6 lies a
        // quarter of the plot's height above the centre.
        return plot.center().y() - clamped / range * plot.height() / 2;
    };
    const auto withOpacity = [](QColor c, double opacity) {
        // Scales the colour's own alpha instead of replacing it: a half-transparent colour at 0.08
        // is drawn at 0.04.
        c.setAlphaF(float(c.alphaF() * opacity));
        return c;
    };

    painter->setRenderHint(QPainter::Antialiasing);
    // The painter starts in the application's default font; the labels are the interface's.
    painter->setFont(TextStyles::font(10));

    // Grid, each level labelled at its left.
    for (int level : eqcurve::gridLevels(range)) {
        QPen pen(withOpacity(primary_, level == 0 ? 0.2 : 0.08), 1);
        if (level == 0) pen.setDashPattern({3, 3});
        painter->setPen(pen);
        const double at = y(level);
        painter->drawLine(QPointF(plot.left(), at), QPointF(plot.right(), at));
        painter->setPen(secondary_);
        painter->drawText(QRectF(0, at - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                          eqcurve::gridLabel(level));
    }
    // Frequency marks.
    const std::pair<double, const char*> marks[]{{100, "100 Hz"}, {1000, "1 kHz"}, {10000, "10 kHz"}};
    for (const auto& [f, label] : marks) {
        const double at = x(f);
        painter->setPen(QPen(withOpacity(primary_, 0.08), 1));
        painter->drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom()));
        painter->setPen(secondary_);
        painter->drawText(QRectF(at - 30, plot.bottom() + 4, 60, 14), Qt::AlignHCenter | Qt::AlignTop,
                          QLatin1String(label));
    }
    // Area, then the curve over it.
    QPainterPath curve;
    for (int i = 0; i < samples.size(); ++i) {
        const QPointF point(x(eqcurve::frequency(i)), y(samples.at(i)));
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    // A copy closed along the zero line, so that the stroke drawn from curve does not run along
    // that line too.
    QPainterPath area = curve;
    area.lineTo(plot.right(), y(0));
    area.lineTo(plot.left(), y(0));
    area.closeSubpath();
    area.setFillRule(Qt::WindingFill);
    painter->fillPath(area, withOpacity(accent_, 0.12));
    QPen stroke(accent_, 2);
    stroke.setCapStyle(Qt::RoundCap);
    stroke.setJoinStyle(Qt::RoundJoin);
    painter->strokePath(curve, stroke);
}

} // namespace mufflin
