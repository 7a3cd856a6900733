// The waits on the permission: the one wait for the mouse buttons to go up before a tap may
// bring up the system's question, and its end with the watch. The look-ups of a lost
// permission are proven through the controller (VolumeControllerPermissionTest).
#include "model/PermissionWatch.hpp"

#include "audio/AudioPermission.hpp"
#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace mufflin::test {
namespace {

struct PermissionWatchTest : ::testing::Test {
    TestPlatform platform;
    int applied = 0;
    std::unique_ptr<PermissionWatch> watch =
        std::make_unique<PermissionWatch>(AudioPermission::shared(), platform.input, [this] { ++applied; });
};

TEST_F(PermissionWatchTest, OneMouseUpWaitAppliesTheLevelsOnceTheButtonsAreUp) {
    platform.input.pressMouseButton();
    watch->waitForMouseUp();
    watch->waitForMouseUp(); // the same wait
    platform.advance(3);
    EXPECT_TRUE(watch->isWaitingForMouseUp());
    EXPECT_EQ(applied, 0);

    platform.input.releaseMouseButton();
    platform.advance(0.1);
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(watch->isWaitingForMouseUp());
}

TEST_F(PermissionWatchTest, TheMouseUpWaitEndsWithItsWatch) {
    platform.input.pressMouseButton();
    watch->waitForMouseUp();
    platform.advance(0.5);
    ASSERT_TRUE(watch->isWaitingForMouseUp());
    watch.reset();
    // With the button still held, a wait that outlived its watch would poll on.
    platform.advance(0.5);
    EXPECT_EQ(platform.scheduler.pendingCount(), 0u);
    EXPECT_EQ(applied, 0);
}

} // namespace
} // namespace mufflin::test
