// The volume controller with taps on real IO threads (run under ThreadSanitizer by
// scripts/test): the main thread drags a level, checks the tap's start and tears the tap
// down while its render runs. Waits are for conditions, with generous limits.
#include "model/VolumeControllerFixture.hpp"
#include "support/Helpers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace mufflin::test {
namespace {

struct VolumeControllerThreadedTest : VolumeControllerFixture {
    void SetUp() override {
        VolumeControllerFixture::SetUp();
        platform.server.setIOMode(SimulatedAudioServer::IOMode::freeRunning);
    }
};

TEST_F(VolumeControllerThreadedTest, DragsChecksAndTearsDownATapWhileItRenders) {
    make();
    vc().setVolume(music, 0.5f);
    ASSERT_EQ(vc().taps().size(), 1u);
    const auto tap = vc().taps().at(101);
    int step = 0;
    ASSERT_TRUE(waitFor([&] { return tap->stats().ioCycles >= 20; },
                        [&] { vc().setVolume(music, ++step % 2 ? 0.3f : 0.6f); }));

    platform.advance(1.5); // the start check reads the cycles the IO thread counted
    EXPECT_EQ(vc().taps().size(), 1u);
    // A tap that failed its check would be gone and its failure logged.
    EXPECT_THAT(platform.capture.messages("Permission", LogLevel::Error), ::testing::IsEmpty());

    vc().setVolume(music, 1.0f);
    platform.advance(2.0);
    EXPECT_TRUE(vc().taps().empty());
    EXPECT_EQ(platform.server.runningIOProcCount(), 0u);
}

} // namespace
} // namespace mufflin::test
