// The motion table: springs become a settling time and an eased curve through their own
// response; every role the views name is there.
#include "toolkit/Motion.hpp"
#include "toolkit/Theme.hpp"

#include <gtest/gtest.h>

namespace mufflin {
namespace {

TEST(MotionTest, ACriticallyDampedSpringEasesOutWithoutOvershoot) {
    std::unique_ptr<Motion> motion(Motion::spring({0.28, 1}));
    // Settles within half a percent a little after its response.
    EXPECT_GT(motion->duration(), 280);
    EXPECT_LT(motion->duration(), 400);
    EXPECT_DOUBLE_EQ(motion->valueAt(0), 0);
    EXPECT_DOUBLE_EQ(motion->valueAt(1), 1);
    double last = 0;
    for (int i = 1; i <= 100; ++i) {
        const double v = motion->valueAt(i / 100.0);
        EXPECT_GE(v, last - 1e-9) << i;
        EXPECT_LE(v, 1 + 1e-9) << i;
        last = v;
    }
    // Fast at first, like an ease-out: twice as far as linear in the first fifth.
    EXPECT_GT(motion->valueAt(0.2), 0.4);
    // The curve follows the spring itself.
    const double t = 0.3 * motion->duration() / 1000.0;
    EXPECT_NEAR(motion->valueAt(0.3), Motion::springValue({0.28, 1}, t), 0.01);
}

TEST(MotionTest, AnUnderdampedSpringOvershootsALittle) {
    std::unique_ptr<Motion> motion(Motion::spring({0.35, 0.8}));
    double peak = 0;
    for (int i = 0; i <= 200; ++i)
        peak = std::max(peak, motion->valueAt(i / 200.0));
    EXPECT_GT(peak, 1.005);
    EXPECT_LT(peak, 1.03);
    EXPECT_DOUBLE_EQ(motion->valueAt(1), 1);
}

TEST(MotionTest, CurvesListTheirSegmentsForQml) {
    std::unique_ptr<Motion> easeOut(Motion::easeOut(0.18, 0.1));
    EXPECT_EQ(easeOut->duration(), 180);
    EXPECT_EQ(easeOut->delay(), 100);
    EXPECT_EQ(easeOut->curve(), (QVariantList{0.0, 0.0, 0.58, 1.0, 1.0, 1.0}));
    std::unique_ptr<Motion> spring(Motion::spring({0.25, 1}));
    const QVariantList curve = spring->curve();
    ASSERT_EQ(curve.size() % 6, 0);
    EXPECT_EQ(curve.mid(curve.size() - 2), (QVariantList{1.0, 1.0}));
}

TEST(MotionTableTest, EveryRoleTheViewsNameIsThere) {
    MotionTable table;
    const QStringList roles{"content",       "toggle",       "valueText",  "overlayLevel", "mixer",
                            "clusterExpand", "clusterFold",  "trackValue", "hover",        "stripHover",
                            "tipOutline",    "checklistRow", "sheet",      "cardIn",       "cardOut",
                            "panelResize",   "bubbleIn",     "bubbleOut",  "overlayIn",    "overlayOut"};
    EXPECT_EQ(table.names(), roles);
    for (const QString& role : roles) {
        Motion* motion = table.byName(role);
        ASSERT_NE(motion, nullptr) << role.toStdString();
        EXPECT_GT(motion->duration(), 0) << role.toStdString();
    }
    EXPECT_EQ(table.byName("trackValue")->duration(), 120);
    EXPECT_EQ(table.byName("panelResize")->curve(), (QVariantList{0.2, 0.8, 0.2, 1.0, 1.0, 1.0}));
    EXPECT_GT(table.byName("mixer")->duration(), table.byName("valueText")->duration());
}

} // namespace
} // namespace mufflin
