#pragma once
// EdgeSlide: turns the contact frames of one trackpad into edge slides. One finger that
// touches down inside a strip along the left or right edge and then moves mostly up or down
// begins a slide; each further vertical movement is reported; lifting the finger or adding
// a second one ends it. A plain value without side effects: TrackpadEdgeMonitor keeps one
// per trackpad and feeds it every frame on its reader thread, under its lock.
//
// Positions are fractions of the trackpad's width and height, x growing to the right and y
// growing upward, so a slide up reports positive changes.

#include "model/Preferences.hpp"
#include "model/SettingsSchema.hpp"

#include <QtGlobal>

#include <optional>
#include <vector>

namespace mufflin {

struct EdgeSlide {
    struct Touch {
        qint32 id = 0; // stable while the finger stays down
        double x = 0;
        double y = 0;
        bool operator==(const Touch&) const = default;
    };

    struct Event {
        enum class Kind { landed, began, moved, ended };
        Kind kind = Kind::landed;
        double dy = 0; // moved only: the change of y since the last report

        static Event landed() { return {Kind::landed, 0}; }
        static Event began() { return {Kind::began, 0}; }
        static Event moved(double dy) { return {Kind::moved, dy}; }
        static Event ended() { return {Kind::ended, 0}; }
        bool operator==(const Event&) const = default;
    };

    enum class Phase { candidate, sliding, rejected };

    struct Tracked {
        qint32 id = 0;
        double startX = 0;
        double startY = 0;
        double startedAt = 0; // frame time at touch-down, seconds
        double lastY = 0;     // y of the last report
        Phase phase = Phase::candidate;
    };

    // How far a finger must go to begin: more than this much up or down, more than this
    // many times its sideways drift. Too much drift or too long a wait rejects it.
    static constexpr double beginDistance = 0.025;
    static constexpr double beginSlope = 1.5;
    static constexpr double rejectDrift = 0.03;
    static constexpr double rejectWait = 0.6;

    TrackpadEdge edge = TrackpadEdge::right;
    double width = settings::edgeSlideWidth.fallback; // the strip, as a fraction of the trackpad's width
    std::optional<Tracked> tracked;
    std::vector<qint32> previousIDs;

    // Advances by one frame: the touches in the frame's order and its time in seconds.
    std::optional<Event> update(const std::vector<Touch>& touches, double time);

private:
    bool inStrip(double x) const;
    std::optional<Event> updateTracked(const std::vector<Touch>& touches, double time);
};

} // namespace mufflin
