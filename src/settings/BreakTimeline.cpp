/*
 * Draws a small chart of volume over time and makes the texts that go with it. Minutes and volume
 * pass through two validators on their way to texts and chart, so a damaged stored number can't
 * reach an integer cast or the geometry. The painted item holds only the numbers and colours; a
 * change of one of them schedules a repaint, which works out the whole chart anew from the item's
 * size.
 */
#include "settings/BreakTimeline.hpp"

#include "toolkit/Theme.hpp"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace mufflin {
namespace breaktimeline {
namespace {

// Accepts 1 minute to 24 hours. Values such as 0, 2000 or NaN are replaced by the default, not
// moved to the nearest limit as a volume is.
double validMinutes(double minutes) {
    return std::isfinite(minutes) && minutes >= 1 && minutes <= 24 * 60 ? minutes : defaultMinutes;
}

double validVolume(double volume) {
    return std::isfinite(volume) ? std::clamp(volume, minVolume, maxVolume) : defaultVolume;
}

} // namespace

QString timeText(double minutes) {
    const double m = validMinutes(minutes);
    if (m == 60) return QStringLiteral("1 hour");
    // The cast drops the fraction, so 15.9 reads "15 min".
    return QStringLiteral("%1 min").arg(qint64(m));
}

int percentage(double volume) {
    return int(std::round(validVolume(volume) * 100));
}

double shownVolume(double volume) {
    return validVolume(volume);
}

QString accessibleLabel(double minutes, double volume) {
    return QStringLiteral("After %1 of quiet, the volume goes down to %2%")
        .arg(timeText(minutes))
        .arg(percentage(volume));
}

int barCount(double width) {
    // Bars get the left 30 % of the chart less 8, at 6 per bar. A width of 400 gives 112 / 6, so
    // 18 bars, the last ending at 105. The cap keeps the cast to int in range, and a chart too
    // narrow for one bar gets none.
    const double n = std::floor((width * 0.3 - 8) / 6);
    return std::isfinite(n) && n >= 1 ? int(std::min(n, 10000.0)) : 0;
}

double barLevel(int index) {
    // The sine makes heights look irregular yet stay the same at each repaint. Index 0 gives 0.45
    // × 0.9 = 0.405, and the peak of 0.9 equals levelBefore, so no bar rises above the dashed
    // line.
    return (std::abs(std::sin(1.7 * index)) * 0.55 + 0.45) * 0.9;
}

QString choiceTitle(double minutes) {
    if (minutes == 60) return QStringLiteral("1 hour of quiet");
    return QStringLiteral("%1 minutes of quiet").arg(qint64(validMinutes(minutes)));
}

QVariantList minuteChoices(double current) {
    QVariantList list;
    for (double m : settings::breakMinutes.accepted)
        list << QVariantMap{{QStringLiteral("value"), m},
                            {QStringLiteral("title"), choiceTitle(m)},
                            {QStringLiteral("checked"), m == current}};
    return list;
}

} // namespace breaktimeline

BreakTimelineItem::BreakTimelineItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The properties write their members directly, without setters, so this connection is what
    // brings a new value onto the screen.
    connect(this, &BreakTimelineItem::changed, this, [this] { update(); });
}

void BreakTimelineItem::paint(QPainter* painter) {
    using namespace breaktimeline;
    // An item 80 high gives a chart from 4 to 60. The minimum of 1 keeps the height positive when
    // the item is still tiny or has no size.
    const QRectF chart(0, chartTop, width(), std::max(height() - chartBottomSpace - chartTop, 1.0));
    const auto x = [&](double f) { return chart.left() + chart.width() * f; };
    // Fractions count up from the bottom while painter coordinates grow downwards: on a chart from
    // 4 to 60, 0.9 lies at 9.6.
    const auto y = [&](double f) { return chart.bottom() - chart.height() * f; };
    const auto withOpacity = [](QColor c, double opacity) {
        c.setAlphaF(float(c.alphaF() * opacity));
        return c;
    };
    painter->setRenderHint(QPainter::Antialiasing);

    painter->setPen(QPen(withOpacity(primary_, 0.12), 1));
    painter->drawLine(QPointF(chart.left(), chart.bottom()), QPointF(chart.right(), chart.bottom()));

    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(primary_, 0.25));
    for (int i = 0, n = barCount(chart.width()); i < n; ++i) {
        const double level = barLevel(i);
        painter->drawRoundedRect(QRectF(x(0) + 6 * i, y(level), 3, chart.height() * level), 1.5, 1.5);
    }

    // Flat caps keep the dashes at their length; square ones would extend into the gaps.
    QPen dashed(withOpacity(primary_, 0.3), 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({2, 2}); // 3 pt on, 3 pt off at this width
    painter->setPen(dashed);
    painter->drawLine(QPointF(x(0), y(levelBefore)), QPointF(x(stepAt), y(levelBefore)));

    const double lowered = shownVolume(volume_);
    QPainterPath step;
    step.moveTo(x(stepAt), y(levelBefore));
    step.lineTo(x(stepAt), y(lowered));
    step.lineTo(chart.right(), y(lowered));
    // The fill needs a closed shape down to the baseline, but the outline must not run along it,
    // so the step itself stays open and only its copy is closed.
    QPainterPath area = step;
    area.lineTo(chart.right(), chart.bottom());
    area.lineTo(x(stepAt), chart.bottom());
    area.closeSubpath();
    painter->fillPath(area, withOpacity(accent_, 0.12));
    QPen stroke(accent_, 2);
    stroke.setCapStyle(Qt::RoundCap);
    stroke.setJoinStyle(Qt::RoundJoin);
    painter->strokePath(step, stroke);

    // The painter starts in the application's default font; the labels are the interface's.
    painter->setFont(TextStyles::font(10));
    painter->setPen(secondary_);
    const auto label = [&](double at, const QString& text) {
        // The box is 160 wide and centred on the given fraction. Its offset of 6 and height of 14
        // use up exactly the 20 of chartBottomSpace.
        painter->drawText(QRectF(x(at) - 80, chart.bottom() + 6, 160, 14), Qt::AlignHCenter | Qt::AlignTop,
                          text);
    };
    label(0.15, QStringLiteral("Playing"));
    label(0.52, timeText(minutes_) + QStringLiteral(" of quiet"));
    label(0.87, QStringLiteral("Turned down"));
}

} // namespace mufflin
