/*
 * Each call to update takes one frame and returns at most one event. With no tracked finger it
 * looks for a lone new touch in the strip; otherwise updateTracked moves the tracked finger from
 * candidate to sliding or rejected. A rejected finger stays tracked until it lifts, so nothing
 * else can land meanwhile. Frames must come in time order, because previousIDs and lastY carry
 * over to the next one.
 */
#include "app/EdgeSlide.hpp"

#include <algorithm>
#include <cmath>

namespace mufflin {

bool EdgeSlide::inStrip(double x) const {
    return edge == TrackpadEdge::left ? x <= width : x >= 1 - width;
}

std::optional<EdgeSlide::Event> EdgeSlide::update(const std::vector<Touch>& touches, double time) {
    std::optional<Event> event;
    if (!tracked) {
        // A finger already down in the last frame never lands, nor one that comes down
        // beside a resting finger.
        if (touches.size() == 1) {
            const Touch& touch = touches.front();
            const bool isNew =
                std::find(previousIDs.begin(), previousIDs.end(), touch.id) == previousIDs.end();
            if (isNew && inStrip(touch.x)) {
                tracked = Tracked{touch.id, touch.x, touch.y, time, touch.y, Phase::candidate};
                event = Event::landed();
            }
        }
    } else {
        event = updateTracked(touches, time);
    }
    // Recorded on every frame, tracked or not, so a finger still down after the tracked one lifts
    // does not count as new.
    previousIDs.clear();
    for (const Touch& touch : touches)
        previousIDs.push_back(touch.id);
    return event;
}

std::optional<EdgeSlide::Event> EdgeSlide::updateTracked(const std::vector<Touch>& touches, double time) {
    Tracked& finger = *tracked;
    const auto found = std::find_if(touches.begin(), touches.end(),
                                    [&](const Touch& touch) { return touch.id == finger.id; });
    if (found == touches.end()) {
        const bool wasSliding = finger.phase == Phase::sliding;
        tracked.reset();
        return wasSliding ? std::optional(Event::ended()) : std::nullopt;
    }
    // Only a slide that has begun reports an end; a candidate is rejected silently.
    if (touches.size() > 1 && finger.phase != Phase::rejected) {
        const bool wasSliding = finger.phase == Phase::sliding;
        finger.phase = Phase::rejected;
        return wasSliding ? std::optional(Event::ended()) : std::nullopt;
    }

    switch (finger.phase) {
    case Phase::candidate: {
        // Both distances count from touch-down: dy 0.03 with dx 0.01 begins (0.03 > 0.015), but
        // with dx 0.025 it stays a candidate (0.03 < 0.0375).
        const double dy = std::abs(found->y - finger.startY);
        const double dx = std::abs(found->x - finger.startX);
        // Beginning is tested first: a frame that also exceeds a reject bound still begins.
        if (dy > beginDistance && dy > beginSlope * dx) {
            finger.phase = Phase::sliding;
            // The travel that began the slide is not reported; the first move counts from here.
            finger.lastY = found->y;
            return Event::began();
        }
        if (dx > rejectDrift || time - finger.startedAt > rejectWait) finger.phase = Phase::rejected;
        return std::nullopt;
    }
    case Phase::sliding: {
        const double d = found->y - finger.lastY;
        finger.lastY = found->y;
        if (d == 0) return std::nullopt;
        return Event::moved(d);
    }
    case Phase::rejected:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace mufflin
