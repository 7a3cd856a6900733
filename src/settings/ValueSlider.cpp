/*
 * Does the arithmetic between a place on the slider's track, the value there and the text of it.
 * valueAt and knobCentre undo each other inside the range, and typedValue chains cleanedText,
 * parsedNumber and rounded before it scales and limits the result.
 */
#include "settings/ValueSlider.hpp"

#include <algorithm>
#include <cmath>

namespace mufflin::valueslider {

double rounded(double value, int decimals) {
    const double factor = std::pow(10.0, std::max(decimals, 0));
    return std::round(value * factor) / factor;
}

QString formattedValue(double value, int decimals, bool isSigned) {
    double r = rounded(value, decimals);
    if (r == 0) r = 0; // no "-0"
    const QString sign = isSigned && r > 0 ? QStringLiteral("+") : QString();
    // The bound keeps the cast inside qint64, which ends near 9.22e18; a larger whole number is
    // written with its decimals below.
    if (r == std::floor(r) && std::abs(r) < 9.2e18) return sign + QString::number(qint64(r));
    // QString::number always writes a full stop, whatever the user's locale.
    return sign + QString::number(r, 'f', std::max(decimals, 0));
}

double snapped(double position, double step) {
    // Negated so that a NaN step also gives the position back. With step 0.25, position 0.6 is 2.4
    // steps, which rounds to 2 and lands on 0.5.
    if (!(step > 0)) return position;
    return std::round(position / step) * step;
}

double valueAt(double position, double length, double knob, double minimum, double maximum) {
    const double travel = length - knob;
    if (!(travel > 0) || !(maximum > minimum)) return minimum;
    // With length 120, knob 20 and a range of 0 to 50, position 60 gives (60 - 10) / 100 = 0.5, so
    // 25.
    const double fraction = std::clamp((position - knob / 2) / travel, 0.0, 1.0);
    return minimum + fraction * (maximum - minimum);
}

double knobCentre(double value, double length, double knob, double minimum, double maximum) {
    if (!(maximum > minimum)) return knob / 2;
    const double fraction = std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
    return knob / 2 + fraction * std::max(length - knob, 0.0);
}

QString cleanedText(const QString& typed) {
    QString out;
    for (QChar c : typed) {
        if (c == u',') c = u'.';
        if ((c >= u'0' && c <= u'9') || c == u'.' || c == u'-') out.append(c);
    }
    return out;
}

std::optional<double> parsedNumber(const QString& cleaned) {
    int digits = 0, points = 0, minuses = 0;
    for (qsizetype i = 0; i < cleaned.size(); ++i) {
        const QChar c = cleaned.at(i);
        if (c.isDigit())
            ++digits;
        else if (c == u'.')
            ++points;
        else if (c == u'-' && i == 0)
            ++minuses;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1 || minuses > 1) return std::nullopt;
    // "5." and ".5" are numbers; toDouble reads the C locale's form of the rest.
    QString text = cleaned;
    if (text.endsWith(u'.')) text.append(u'0');
    text.replace(QLatin1String("-."), QLatin1String("-0."));
    if (text.startsWith(u'.')) text.prepend(u'0');
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return number;
}

std::optional<double> typedValue(const QString& typed, int decimals, double scale, double minimum,
                                 double maximum) {
    const auto number = parsedNumber(cleanedText(typed));
    // The shown number is the stored one times scale, so "150" at scale 100 stores 1.5; a scale of
    // zero has no way back.
    if (!number || scale == 0) return std::nullopt;
    const double stored = rounded(*number, decimals) / scale;
    // Should minimum lie above maximum, this gives maximum, where std::clamp would be undefined.
    return std::min(std::max(stored, minimum), maximum);
}

} // namespace mufflin::valueslider
