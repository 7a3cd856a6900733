/*
 * Moves the pointer with xdotool on an Xvfb display and checks that warping to a location read
 * earlier brings it back there.
 */
#include "platform/touch/X11Pointer.hpp"

#include "support/Xvfb.hpp"

#include <gtest/gtest.h>

using namespace mufflin;

TEST(X11Pointer, PutsThePointerBackWhereItWasRead) {
    test::Xvfb xvfb;
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", xvfb.display());
    platform::X11Pointer pointer;
    // A null value means DISPLAY was unset before, so it is removed again instead of being left
    // set but empty.
    display.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", display);

    ASSERT_TRUE(xvfb.xdotool({"mousemove", "300", "200"}));
    const auto start = pointer.location();
    ASSERT_EQ(start, QPoint(300, 200));
    ASSERT_TRUE(xvfb.xdotool({"mousemove", "310", "420"}));
    EXPECT_EQ(pointer.location(), QPoint(310, 420));
    pointer.warp(*start);
    EXPECT_EQ(pointer.location(), QPoint(300, 200));
}
