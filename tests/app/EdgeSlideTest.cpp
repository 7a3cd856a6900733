/*
 * Feeds hand-written trackpad frames to an EdgeSlide and checks the event that each one gives. The
 * cases stand in a table, and one loop gives every case a recogniser of its own and plays its
 * frames in order, because the meaning of a frame depends on the finger tracked in the frames
 * before it. A second test changes the tracked finger's phase from outside, which the table has no
 * way to express. Time comes in with the frames, so no clock is involved.
 */
#include "app/EdgeSlide.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace mufflin;

namespace {

using Event = EdgeSlide::Event;
using Touch = EdgeSlide::Touch;

// One call of update() and its expected result. The touches are all the fingers down at that
// moment, not just those that changed, so an empty list means that every finger has lifted.
struct Frame {
    double time;
    std::vector<Touch> touches;
    // Empty means that the frame must give no event, which is checked just as strictly as an
    // event.
    std::optional<Event> expected;
    // Set before this frame is fed, as the monitor does when the setting changes.
    std::optional<TrackpadEdge> edge = std::nullopt;
};

struct Case {
    const char* name;
    TrackpadEdge edge;
    // The strip's width as a fraction of the pad. With 0.0625 the right strip starts at x = 1 -
    // 0.0625 = 0.9375 and the left one ends at 0.0625.
    double width;
    std::vector<Frame> frames;
};

// Events are compared as text, so a failure prints words. For a move the text holds dy with six
// decimals, and smaller differences go unnoticed.
std::string describe(const std::optional<Event>& event) {
    if (!event) return "none";
    switch (event->kind) {
    case Event::Kind::landed:
        return "landed";
    case Event::Kind::began:
        return "began";
    case Event::Kind::moved:
        return "moved(" + std::to_string(event->dy) + ")";
    case Event::Kind::ended:
        return "ended";
    }
    // Reached only by a kind the switch does not name. Leaving out a default lets the compiler
    // warn when a kind is added.
    return "?";
}

constexpr auto left = TrackpadEdge::left;
constexpr auto right = TrackpadEdge::right;
// These constants stand above the table because objects in one source file are initialised from
// top to bottom, and the table copies them.
const std::optional<Event> none;
const Event landed = Event::landed();
const Event began = Event::began();
const Event ended = Event::ended();

// The thresholds are strict, so the values at them are ones a double holds exactly (or
// reached from 0, so that no subtraction rounds): 2^-n steps, 0.025 from y 0, 0.03 from
// x 0, 0.6 s from time 0.
constexpr double step = 1.0 / 1024;

// A slide begins when the finger has moved more than 0.025 along y, at a slope steeper than 1.5.
// Rising 0.046875 with a drift of 0.03125 is a slope of exactly 1.5, so it does not begin, and
// since 0.03125 is more than 0.03 it is rejected as well. Beginning is tested before the wait: at
// 0.75 s, past the 0.6 s limit, a rise of 0.0625 still begins. A rejected finger stays rejected
// until it lifts, whatever it does next.
const Case cases[] = {
    {"a new touch lands inside the right strip, not outside it",
     right,
     0.08,
     {{0, {{1, 0.93, 0.5}}, landed}, {0.1, {}, none}, {0.2, {{2, 0.91, 0.5}}, none}}},
    {"the right strip's bound counts as inside",
     right,
     0.0625,
     {{0, {{1, 0.9375, 0.5}}, landed}, {0.1, {}, none}, {0.2, {{2, 0.9375 - step, 0.5}}, none}}},
    {"a new touch lands inside the left strip, not outside it",
     left,
     0.08,
     {{0, {{1, 0.07, 0.5}}, landed}, {0.1, {}, none}, {0.2, {{2, 0.09, 0.5}}, none}}},
    {"the left strip's bound counts as inside",
     left,
     0.0625,
     {{0, {{1, 0.0625, 0.5}}, landed}, {0.1, {}, none}, {0.2, {{2, 0.0625 + step, 0.5}}, none}}},
    {"moving up with a little drift begins",
     right,
     0.0625,
     {{0, {{1, 0.96875, 0.5}}, landed}, {0.1, {{1, 0.96875 - 8 * step, 0.5 + 32 * step}}, began}}},
    {"moving exactly the distance does not begin yet; further does",
     left,
     0.0625,
     {{0, {{1, 0, 0}}, landed}, {0.1, {{1, 0, 0.025}}, none}, {0.2, {{1, 0, 0.05}}, began}}},
    {"a slope of exactly 1.5 does not begin, and that drift rejects",
     left,
     0.0625,
     {{0, {{1, 0, 0}}, landed},
      {0.1, {{1, 0.03125, 0.046875}}, none},
      {0.2, {{1, 0.03125, 0.5}}, none},
      {0.3, {}, none}}},
    {"drifting more than 0.03 sideways rejects until the finger lifts",
     left,
     0.0625,
     {{0, {{1, 0, 0.5}}, landed},
      {0.1, {{1, 0.03125, 0.5}}, none},
      {0.2, {{1, 0.03125, 0.75}}, none},
      {0.3, {}, none},
      {0.4, {{2, 0, 0.5}}, landed}}},
    {"drifting exactly 0.03 does not reject",
     left,
     0.0625,
     {{0, {{1, 0, 0.5}}, landed}, {0.1, {{1, 0.03, 0.5}}, none}, {0.2, {{1, 0.03, 0.5625}}, began}}},
    {"waiting exactly 0.6 s does not reject",
     right,
     0.0625,
     {{0, {{1, 1, 0.5}}, landed}, {0.6, {{1, 1, 0.5}}, none}, {0.6, {{1, 1, 0.5625}}, began}}},
    {"waiting longer than 0.6 s rejects",
     right,
     0.0625,
     {{0, {{1, 1, 0.5}}, landed}, {0.6 + step, {{1, 1, 0.5}}, none}, {0.7, {{1, 1, 0.75}}, none}}},
    {"a frame that begins counts even past the wait",
     right,
     0.0625,
     {{0, {{1, 1, 0.5}}, landed}, {0.75, {{1, 1, 0.5625}}, began}}},
    {"while sliding, each change of y is reported with its sign",
     right,
     0.0625,
     {{0, {{1, 1, 0.5}}, landed},
      {0.1, {{1, 1, 0.5625}}, began},
      {0.2, {{1, 1, 0.5625}}, none},
      {0.3, {{1, 1, 0.5625 + 8 * step}}, Event::moved(8 * step)},
      {0.4, {{1, 1, 0.5625}}, Event::moved(-8 * step)},
      {0.5, {}, ended}}},
    {"a second finger ends a slide once; lifting both gives nothing more",
     right,
     0.0625,
     {{0, {{1, 1, 0.5}}, landed},
      {0.1, {{1, 1, 0.5625}}, began},
      {0.2, {{1, 1, 0.625}, {2, 0.5, 0.5}}, ended},
      {0.3, {{1, 1, 0.75}, {2, 0.5, 0.5}}, none},
      {0.4, {{1, 1, 0.875}}, none},
      {0.5, {}, none}}},
    {"a second finger rejects a candidate without an event",
     right,
     0.0625,
     {{0, {{1, 1, 0.5}}, landed}, {0.1, {{1, 1, 0.5}, {2, 0.5, 0.5}}, none}, {0.2, {}, none}}},
    {"a candidate that lifts gives nothing", right, 0.0625, {{0, {{1, 1, 0.5}}, landed}, {0.1, {}, none}}},
    {"a finger already down never lands, even when the edge changes under it",
     left,
     0.0625,
     {{0, {{1, 0.5, 0.5}}, none},
      {0.1, {{1, 1, 0.5}}, none},
      {0.2, {{1, 1, 0.5}}, none, right},
      {0.3, {{1, 1, 0.75}}, none}}},
    {"a finger that comes down beside a resting one never lands",
     right,
     0.0625,
     {{0, {{1, 0.5, 0.5}}, none}, {0.1, {{1, 0.5, 0.5}, {2, 1, 0.5}}, none}, {0.2, {{2, 1, 0.5}}, none}}},
    {"a frame without touches ends a slide and a new finger can land",
     right,
     0.0625,
     {{0, {{1, 1, 0.5}}, landed},
      {0.1, {{1, 1, 0.5625}}, began},
      {0.2, {}, ended},
      {0.3, {{3, 1, 0.5}}, landed}}},
};

} // namespace

TEST(EdgeSlide, RecognisesSlidesFrameByFrame) {
    for (const Case& c : cases) {
        // A fresh recogniser for each case, as some cases end with a finger still down that would
        // otherwise carry over into the next.
        EdgeSlide slide;
        slide.edge = c.edge;
        slide.width = c.width;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            const Frame& frame = c.frames[i];
            // The new edge applies from this frame on, so it has to be set before update() runs.
            if (frame.edge) slide.edge = *frame.edge;
            const auto event = slide.update(frame.touches, frame.time);
            EXPECT_EQ(describe(event), describe(frame.expected)) << c.name << ", frame " << i;
        }
    }
}

TEST(EdgeSlide, ARejectionFromOutsideEndsTheSlideWithoutAnEvent) {
    EdgeSlide slide;
    // Relies on the default edge and width taking in x = 1. The result is not checked here, but
    // the slide could not begin on the next line if the touch had not landed.
    slide.update({{1, 1, 0.5}}, 0);
    ASSERT_EQ(slide.update({{1, 1, 0.5625}}, 0.1), Event::began());
    // What a caller does to refuse a slide that has already begun. The finger stays tracked, so
    // its further moves are swallowed and not taken for a new touch.
    slide.tracked->phase = EdgeSlide::Phase::rejected;
    // A rise of 0.1875 would be reported as a move if the slide were still on.
    EXPECT_EQ(slide.update({{1, 1, 0.75}}, 0.2), std::nullopt);
    EXPECT_EQ(slide.update({}, 0.3), std::nullopt);
    // Lifting clears the tracked finger even after a rejection, so the next one can land.
    EXPECT_FALSE(slide.tracked);
}
