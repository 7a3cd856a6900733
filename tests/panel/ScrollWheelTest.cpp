// Scrolling over a card or strip: which wheel events count and the level after each.
#include "panel/ScrollWheelReader.hpp"
#include "platform/touch/HapticPerformer.hpp"

#include "support/TestPlatform.hpp"
#include "support/ViewHarness.hpp"

#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

WheelStep lines(double dy, bool inverted = false) {
    return {0, dy, false, inverted, false};
}
WheelStep points(double dy, bool inverted = false) {
    return {0, dy, true, inverted, false};
}

TEST(SteppedVolumeTest, WheelLinesStepByTheSpeedRoundedToHundredths) {
    struct Row {
        float from;
        double dy, speed;
        float to;
    };
    const Row rows[] = {
        {0.5f, 1, 1, 0.52f},    {0.995f, 1, 1, 1.0f},    {0.013f, -1, 1, 0.0f},  {0.5f, -3, 1, 0.48f},
        {0.5f, 1, 0.25, 0.51f}, {0.5f, 1, 0.75, 0.52f},  {0.5f, 1, 1.25, 0.53f}, {0.5f, 1, 1.5, 0.53f},
        {0.5f, 1, 4, 0.58f},    {0.333f, 0.2, 1, 0.35f}, // a fraction of a line still steps once
        {1.0f, 1, 1, 1.0f},     {0.0f, -1, 1, 0.0f},
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(ScrollWheelReader::steppedVolume(lines(row.dy), row.from, row.speed), row.to)
            << row.from << " by " << row.dy << " at " << row.speed;
}

TEST(SteppedVolumeTest, TrackpadPointsMoveTheLevelContinuously) {
    EXPECT_NEAR(ScrollWheelReader::steppedVolume(points(10), 0.5f, 1), 0.508f, 1e-6);
    EXPECT_NEAR(ScrollWheelReader::steppedVolume(points(10), 0.5f, 4), 0.532f, 1e-6);
    EXPECT_NEAR(ScrollWheelReader::steppedVolume(points(-3), 0.5f, 1), 0.4976f, 1e-6);
    EXPECT_FLOAT_EQ(ScrollWheelReader::steppedVolume(points(-900), 0.2f, 4), 0.0f);
    EXPECT_FLOAT_EQ(ScrollWheelReader::steppedVolume(points(0), 0.37f, 1), 0.37f);
}

TEST(SteppedVolumeTest, NaturalScrollingDoesNotChangeWhichWayIsLouder) {
    // The same finger movement arrives with reversed deltas and the inverted flag.
    EXPECT_FLOAT_EQ(ScrollWheelReader::steppedVolume(lines(-1, true), 0.5f, 1), 0.52f);
    EXPECT_NEAR(ScrollWheelReader::steppedVolume(points(-10, true), 0.5f, 1), 0.508f, 1e-6);
    EXPECT_FLOAT_EQ(ScrollWheelReader::steppedVolume(lines(0, true), 0.5f, 1), 0.5f);
}

// A wheel event at a point of the harness's window; whether something took it.
bool sendWheel(test::ViewHarness& harness, QPointF at, QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
    QWheelEvent event(at, harness.window().mapToGlobal(at.toPoint()), pixels, angle, Qt::NoButton,
                      Qt::NoModifier, phase, false);
    QCoreApplication::sendEvent(&harness.window(), &event);
    harness.settle();
    return event.isAccepted();
}

// The reader QML makes reads the speed from its engine's store at every scroll.
TEST(ScrollWheelReaderTest, InAViewEachScrollReadsTheStoredSpeed) {
    test::TestPlatform platform;
    test::ViewHarness harness(platform.defaults, platform.services());
    ASSERT_NE(harness.load(test::ViewHarness::withImports(
                  R"(ScrollWheelReader { objectName: "reader"; width: 200; height: 60; level: 0.5 })")),
              nullptr);
    auto* reader = qobject_cast<ScrollWheelReader*>(harness.item("reader"));
    ASSERT_NE(reader, nullptr);
    QSignalSpy scrolled(reader, &ScrollWheelReader::scrolled);
    const auto scrollOneLine = [&] {
        sendWheel(harness, {100, 30}, {}, {0, 120}, Qt::NoScrollPhase);
        return scrolled.isEmpty() ? -1.0f : scrolled.takeLast().at(0).toFloat();
    };
    EXPECT_FLOAT_EQ(scrollOneLine(), 0.52f);
    platform.defaults.set("scrollSpeed", 4.0);
    EXPECT_FLOAT_EQ(scrollOneLine(), 0.58f);
    platform.defaults.set("scrollSpeed", 100.0); // clamped to 4
    EXPECT_FLOAT_EQ(scrollOneLine(), 0.58f);
}

TEST(ScrollWheelReaderTest, TakesVerticalScrollsButNotSwipesOrMomentum) {
    EXPECT_TRUE(ScrollWheelReader::accepts({0, 1, false, false, false}));
    EXPECT_TRUE(ScrollWheelReader::accepts({2, -2, true, false, false}));
    EXPECT_TRUE(ScrollWheelReader::accepts({0, 0, true, false, false}));
    EXPECT_FALSE(ScrollWheelReader::accepts({5, 1, true, false, false}));
    EXPECT_FALSE(ScrollWheelReader::accepts({0, 8, true, false, true}));
}

// Over something that scrolls sideways, the reader steps the level on vertical scrolls
// and leaves sideways swipes and momentum to what lies beneath.
TEST(ScrollWheelReaderTest, InAViewSwipesReachTheListBeneathAndScrollsStepTheLevel) {
    test::TestPlatform platform;
    platform::CountingHaptics& haptics = platform.haptics;
    test::ViewHarness harness(platform.defaults, platform.services());
    QQuickItem* root = harness.load(test::ViewHarness::withImports(R"(
        MouseArea {
            property int passedOn: 0
            width: 200; height: 60
            onWheel: wheel => { passedOn += 1; wheel.accepted = true }
            ScrollWheelReader { objectName: "reader"; anchors.fill: parent; level: 0.48 }
        })"));
    ASSERT_NE(root, nullptr);
    auto* reader = qobject_cast<ScrollWheelReader*>(harness.item("reader"));
    ASSERT_NE(reader, nullptr);
    QSignalSpy scrolled(reader, &ScrollWheelReader::scrolled);

    const auto send = [&](QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
        return sendWheel(harness, {100, 30}, pixels, angle, phase);
    };

    send({}, {0, 120}, Qt::NoScrollPhase);
    ASSERT_EQ(scrolled.count(), 1);
    EXPECT_FLOAT_EQ(scrolled.at(0).at(0).toFloat(), 0.5f);
    EXPECT_EQ(haptics.performed.size(), 1u) << "0.5 is a detent";

    EXPECT_EQ(root->property("passedOn").toInt(), 0) << "taken, so nothing beneath scrolls";

    // Momentum after a flick changes nothing.
    send({0, 40}, {0, 40}, Qt::ScrollMomentum);
    EXPECT_EQ(scrolled.count(), 1);
    EXPECT_EQ(root->property("passedOn").toInt(), 1);

    // A sideways swipe goes on to what lies beneath.
    send({-40, 2}, {-40, 2}, Qt::ScrollUpdate);
    EXPECT_EQ(scrolled.count(), 1);
    EXPECT_EQ(root->property("passedOn").toInt(), 2);
}

} // namespace
} // namespace mufflin
