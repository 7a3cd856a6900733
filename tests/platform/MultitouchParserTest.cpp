#include "platform/touch/MultitouchParser.hpp"

#include "support/InputFixtures.hpp"

#include <gtest/gtest.h>

using namespace mufflin;
using platform::Contact;
using platform::ContactFrame;

namespace {

void expectFrames(const std::vector<ContactFrame>& actual, const std::vector<ContactFrame>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i].time, expected[i].time) << "frame " << i;
        ASSERT_EQ(actual[i].contacts.size(), expected[i].contacts.size()) << "frame " << i;
        for (std::size_t c = 0; c < expected[i].contacts.size(); ++c) {
            EXPECT_EQ(actual[i].contacts[c].id, expected[i].contacts[c].id) << "frame " << i;
            EXPECT_DOUBLE_EQ(actual[i].contacts[c].x, expected[i].contacts[c].x) << "frame " << i;
            EXPECT_DOUBLE_EQ(actual[i].contacts[c].y, expected[i].contacts[c].y) << "frame " << i;
        }
    }
}

} // namespace

TEST(MultitouchParser, GivesOneFrameAReportWithYGrowingUpward) {
    // 1170 of 1200 across; 600 of 800 down is a quarter of the way up.
    expectFrames(test::loadInputFixture("edge-slide-up.events").frames(),
                 {{0.0, {{101, 0.975, 0.25}}},
                  {0.012, {{101, 0.975, 0.3}}},
                  {0.024, {{101, 1168.0 / 1200, 0.375}}},
                  {0.036, {{101, 1168.0 / 1200, 0.45}}},
                  {0.048, {}}});
}

TEST(MultitouchParser, FollowsSlotsAndLeavesPalmsOut) {
    const Contact first{20, 0.25, 0.5};
    const Contact second{21, 0.75, 0.75};
    expectFrames(test::loadInputFixture("fingers-and-palm.events").frames(),
                 {{0.00, {first}},
                  {0.01, {first, second}},
                  {0.02, {first, second}}, // the palm
                  {0.03, {first, second}},
                  {0.04, {first, second}}, // a new contact in the palm's slot is still a palm
                  {0.05, {first, second, {23, 0, 0}}},
                  {0.06, {first, {23, 0, 0}}}});
}

TEST(MultitouchParser, SkipsWhatADropCutAndStartsAgainFromTheDevicesState) {
    // The half-frame after the drop (y 300, slot 3) never shows; the state read back does,
    // at the time of the report that ended the drop, and events go on in its slot.
    expectFrames(test::loadInputFixture("dropped.events").frames(),
                 {{0.00, {{7, 1180.0 / 1200, 0.5}}}, {0.03, {{8, 0.5, 0.5}}}, {0.04, {{8, 0.55, 0.5}}}});
}

TEST(MultitouchParser, IgnoresSlotsTheDeviceDidNotAnnounceAndFlatAxes) {
    platform::MultitouchParser parser({0, 100}, {0, 0}, 2);
    const auto abs = [](quint16 code, qint32 value) { return platform::InputEvent{0, EV_ABS, code, value}; };
    for (const auto& event :
         {abs(ABS_MT_SLOT, 5), abs(ABS_MT_TRACKING_ID, 9), abs(ABS_MT_SLOT, 1), abs(ABS_MT_TRACKING_ID, 3),
          abs(ABS_MT_POSITION_X, 150), abs(ABS_MT_POSITION_Y, 40)})
        EXPECT_FALSE(parser.feed(event));
    const auto frame = parser.feed({0.5, EV_SYN, SYN_REPORT, 0});
    ASSERT_TRUE(frame);
    // Clamped across; an axis without a range gives 0, the top once y is flipped.
    EXPECT_EQ(frame->contacts, (std::vector<Contact>{{3, 1.0, 1.0}}));
}
