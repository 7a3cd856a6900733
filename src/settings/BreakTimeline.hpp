#pragma once
// BreakTimeline: the Breaks page's small drawing of the quiet-break rule with the chosen
// numbers: apps playing, a quiet stretch, then the volume turned down to the chosen level.
// The texts and the geometry are pure functions (breaktimeline), the drawing a painted
// item. Stored values that are not one of the page's own (not finite, out of range) read
// as the guard's defaults, so no text or count ever overflows. Main thread.

#include "model/SettingsSchema.hpp"

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace mufflin {

namespace breaktimeline {

inline constexpr double defaultMinutes = settings::breakMinutes.fallback;
inline constexpr double defaultVolume = settings::breakVolume.fallback;
inline constexpr double minVolume = settings::breakVolume.min, maxVolume = settings::breakVolume.max;
inline constexpr double chartTop = 4, chartBottomSpace = 20; // of the canvas height
inline constexpr double stepAt = 0.74;                       // of the chart's width
inline constexpr double levelBefore = 0.9;

// "1 hour" for 60, else "15 min".
QString timeText(double minutes);
// The volume in whole percent, halves away from zero.
int percentage(double volume);
// The fraction the chart draws the lowered level at.
double shownVolume(double volume);
// "After 15 min of quiet, the volume goes down to 40%"
QString accessibleLabel(double minutes, double volume);
// How many playing bars fit a chart of this width.
int barCount(double width);
// A bar's height as a fraction of the chart: between 0.405 and 0.9.
double barLevel(int index);
// The "After" picker's choices: {value, title, checked}, 5 to 60 minutes, the stored one ticked.
QVariantList minuteChoices(double current);
QString choiceTitle(double minutes);

} // namespace breaktimeline

class BreakTimelineItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(BreakTimelineCanvas)

    Q_PROPERTY(double minutes MEMBER minutes_ NOTIFY changed)
    Q_PROPERTY(double volume MEMBER volume_ NOTIFY changed)
    Q_PROPERTY(QColor accent MEMBER accent_ NOTIFY changed)
    Q_PROPERTY(QColor primary MEMBER primary_ NOTIFY changed)
    Q_PROPERTY(QColor secondary MEMBER secondary_ NOTIFY changed)

public:
    explicit BreakTimelineItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    double minutes_ = breaktimeline::defaultMinutes, volume_ = breaktimeline::defaultVolume;
    QColor accent_, primary_, secondary_;
};

// The page's texts for QML.
class BreakTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static QString timeText(double minutes) { return breaktimeline::timeText(minutes); }
    Q_INVOKABLE static int percentage(double volume) { return breaktimeline::percentage(volume); }
    Q_INVOKABLE static QString accessibleLabel(double minutes, double volume) {
        return breaktimeline::accessibleLabel(minutes, volume);
    }
    Q_INVOKABLE static QVariantList minuteChoices(double current) {
        return breaktimeline::minuteChoices(current);
    }
    Q_INVOKABLE static QString choiceTitle(double minutes) { return breaktimeline::choiceTitle(minutes); }
};

} // namespace mufflin
