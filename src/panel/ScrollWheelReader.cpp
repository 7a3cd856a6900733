/*
 * A wheel event is reduced to a WheelStep, tested by accepts and turned by steppedVolume into a
 * level that goes out through scrolled. The handler leaves level_ alone: the owner has to hand the
 * new level back through setLevel, or the next event starts from the old one. classBegin fetches
 * the store that wheelEvent reads the speed from, so it must run before the first event.
 */
#include "panel/ScrollWheelReader.hpp"

#include "model/Preferences.hpp"
#include "platform/UserDefaults.hpp"
#include "toolkit/ViewServices.hpp"
#include "toolkit/VolumeTrack.hpp"

#include <QWheelEvent>

#include <cmath>

namespace mufflin {

WheelStep WheelStep::from(const QWheelEvent& event) {
    WheelStep step;
    step.precise = !event.pixelDelta().isNull();
    // Angle deltas come as 120 to a usual wheel notch, so one notch gives 1.0; pixel deltas stay
    // unscaled.
    const QPointF delta = step.precise ? QPointF(event.pixelDelta()) : QPointF(event.angleDelta()) / 120.0;
    step.dx = delta.x();
    step.dy = delta.y();
    step.inverted = event.inverted();
    step.momentum = event.phase() == Qt::ScrollMomentum;
    return step;
}

bool ScrollWheelReader::accepts(const WheelStep& step) {
    if (step.momentum) return false;
    return std::abs(step.dy) >= std::abs(step.dx);
}

float ScrollWheelReader::steppedVolume(const WheelStep& step, float level, double speed) {
    const float dy = float(step.dy);
    // Natural scrolling reverses the deltas; undo it so the same finger movement is louder.
    const float d = step.inverted ? -dy : dy;
    // Two zero deltas pass accepts; without this the wheel branch would take them for a step down.
    if (dy == 0) return level;
    const float s = float(speed);
    // At speed 1, 50 pixels move the level by 0.04.
    if (step.precise) return std::clamp(level + d * 0.0008f * s, 0.0f, 1.0f);
    // The sign of d gives the direction, but its size does not count. Speed 1 gives 2 hundredths,
    // speed 0.25 gives round(0.5) = 1.
    float lines = std::round(2 * s); // half away from zero
    if (lines < 1) lines = 1;
    const float stepSize = lines / 100;
    const float sum = d > 0 ? level + stepSize : level - stepSize;
    // Lands on whole hundredths: 0.333 up by 0.02 is 0.353, which becomes 0.35.
    return std::clamp(std::round(sum * 100) / 100, 0.0f, 1.0f);
}

ScrollWheelReader::ScrollWheelReader(QQuickItem* parent) : QQuickItem(parent) {
    // Wheel events only: presses go to whatever lies around and above.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void ScrollWheelReader::classBegin() {
    QQuickItem::classBegin();
    store_ = &ViewServices::of(*this).store();
}

void ScrollWheelReader::setLevel(float level) {
    if (level_ == level) return;
    level_ = level;
    emit levelChanged();
}

void ScrollWheelReader::wheelEvent(QWheelEvent* event) {
    const WheelStep step = WheelStep::from(*event);
    if (!accepts(step)) {
        event->ignore();
        return;
    }
    // Taken, even when the level does not move: nothing beneath scrolls.
    event->accept();
    const float next = steppedVolume(step, level_, Preferences(*store_).scrollSpeed());
    // At an end of the range the clamp returns the same level, so there is no tick and no signal.
    if (next == level_) return;
    volumetrack::detentHaptic(next);
    emit scrolled(next);
}

} // namespace mufflin
