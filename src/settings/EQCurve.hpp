#pragma once
// EQCurve: the EQ page's drawing of the equaliser's frequency response, from the engine's
// own response function: 161 points from 20 Hz to 20 kHz on a logarithmic axis, a grid
// every 6 dB over a range that grows with the peak, and marks at 100 Hz, 1 kHz and 10 kHz.
// The numbers are pure functions (eqcurve), the drawing a painted item whose three gains
// QML animates. Damaged stored gains stay drawable: a gain that is not a finite number
// counts as 0, and the range (so the number of grid lines) is capped. Main thread.

#include "audio/EQ.hpp"

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

namespace eqcurve {

inline constexpr int pointCount = 161;
inline constexpr double sampleRate = 48000;
inline constexpr double smallestRange = 12;
// Beyond it a curve is clipped at the plot's edges rather than given more lines.
inline constexpr double largestRange = 48;

// Non-finite gains as 0.
EQ sanitized(const EQ& eq);
// 20 Hz × 1000^(i / 160).
double frequency(int index);
// The response in dB at each of the 161 frequencies.
QList<double> samples(const EQ& eq);
// The largest magnitude among the samples; a sample that is not finite counts as past the
// largest range.
double peak(const QList<double>& samples);
// max(12, ⌈peak / 6⌉ × 6), at most largestRange.
double range(double peak);
// The grid's levels from -range to +range in steps of 6.
QList<int> gridLevels(double range);
// "0 dB", "+6", "-12".
QString gridLabel(int level);
// Bass +6 dB, Mids 0 dB, Treble -2.5 dB
QString accessibleLabel(const EQ& eq);

} // namespace eqcurve

class EQCurveItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(EQCurve)

    Q_PROPERTY(double bass MEMBER bass_ NOTIFY gainsChanged)
    Q_PROPERTY(double mids MEMBER mids_ NOTIFY gainsChanged)
    Q_PROPERTY(double treble MEMBER treble_ NOTIFY gainsChanged)
    Q_PROPERTY(QColor accent MEMBER accent_ NOTIFY colorsChanged)
    Q_PROPERTY(QColor primary MEMBER primary_ NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondary MEMBER secondary_ NOTIFY colorsChanged)
    Q_PROPERTY(double range READ range NOTIFY gainsChanged)

public:
    explicit EQCurveItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
    double range() const;

signals:
    void gainsChanged();
    void colorsChanged();

private:
    EQ gains() const { return eqcurve::sanitized(EQ{bass_, mids_, treble_}); }

    double bass_ = 0, mids_ = 0, treble_ = 0;
    QColor accent_, primary_, secondary_;
};

} // namespace mufflin
