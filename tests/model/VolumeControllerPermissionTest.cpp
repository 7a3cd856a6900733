// Permission loss and recovery: letting go of every tap at once, the one wait that looks the
// permission up again, putting the levels back, and holding tap starts while a mouse button
// is down and the permission is still unknown.
#include "model/VolumeControllerFixture.hpp"

#include "audio/AudioPermission.hpp"
#include "platform/privacy/PrivacyDatabase.hpp"

#include <gmock/gmock.h>

namespace mufflin::test {
namespace {

using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Answer = platform::PrivacyDatabase::Answer;
using State = AudioPermission::State;

struct PermissionTest : VolumeControllerFixture {
    // The in-process look-ups of the permission, at their times since `origin`.
    QList<Seconds> lookUps;
    Seconds origin = 0;

    void SetUp() override {
        VolumeControllerFixture::SetUp();
        auto& permission = AudioPermission::shared();
        // Only the in-process answer counts here; no child copy is started.
        permission.childCheck = [](const QString&) { return std::nullopt; };
        permission.inProcessCheck = [this]() -> std::optional<std::int32_t> {
            lookUps << platform.scheduler.now() - origin;
            return std::int32_t(platform.privacy.audioCapture());
        };
    }
    void startCounting() {
        lookUps.clear();
        origin = platform.scheduler.now();
    }
};

TEST_F(PermissionTest, ALostPermissionLetsGoOfEveryTapAndOneWaitPutsTheLevelsBack) {
    make();
    const float direct = platform.server.sink(40).rms(0);
    int needed = 0;
    QObject::connect(&vc(), &VolumeController::permissionNeeded, [&] { ++needed; });
    vc().setVolume(music, 0.5f);
    vc().setVolume(browser, 0.5f);
    vc().setVolume(notes, 0.4f);
    ASSERT_THAT(tapped(), ElementsAre(101, 102, 103, 104));

    // The user takes the permission back; the first start check sees it.
    platform.privacy.setAudioCapture(Answer::denied);
    platform.advance(1.5);
    EXPECT_THAT(
        platform.capture.messages("Permission", LogLevel::Default),
        ElementsAre("No System Audio Recording permission (seen with Music); letting go of all taps"));
    EXPECT_TRUE(vc().taps().empty());
    EXPECT_EQ(platform.server.liveTapCount(), 0u);
    EXPECT_EQ(platform.server.liveAggregateCount(), 0u);
    EXPECT_EQ(needed, 1);
    EXPECT_TRUE(vc().isAwaitingPermission());
    platform.server.runIOCycles(1);
    EXPECT_NEAR(platform.server.sink(40).rms(0), direct, direct * 0.02f); // Music at full level

    // A later start tells the tray icon again but starts no second wait, which would find
    // the permission at its third look-up, well before the first wait's 14 s one.
    platform.advance(3.5);
    vc().setVolume(music, 0.25f);
    EXPECT_TRUE(vc().taps().empty());
    EXPECT_EQ(needed, 2);

    platform.advance(5);
    platform.privacy.setAudioCapture(Answer::granted);
    platform.advance(5.49);
    EXPECT_TRUE(vc().taps().empty());
    EXPECT_TRUE(vc().isAwaitingPermission());
    platform.advance(0.01);
    EXPECT_THAT(tapped(), ElementsAre(101, 102, 103, 104));
    EXPECT_FLOAT_EQ(targetGain(101), 0.25f * 0.25f);
    EXPECT_FLOAT_EQ(targetGain(103), 0.25f);
    EXPECT_FLOAT_EQ(targetGain(104), 0.4f * 0.4f);
    EXPECT_FALSE(vc().isAwaitingPermission());
    EXPECT_EQ(platform.capture.messages("Permission", LogLevel::Default).last(),
              "System Audio Recording allowed; putting volumes back");
    EXPECT_EQ(needed, 2);
}

TEST_F(PermissionTest, AMissingPermissionIsLookedUpAtGrowingIntervalsThenEveryMinute) {
    platform.privacy.setAudioCapture(Answer::denied);
    make();
    int needed = 0;
    QObject::connect(&vc(), &VolumeController::permissionNeeded, [&] { ++needed; });
    platform.advance(1); // Music has moved to the playing group: no more refreshes to come
    startCounting();
    vc().setVolume(music, 0.5f); // the start's own look-up, then the wait's
    platform.advance(250);
    const auto at = [](Seconds s) { return DoubleNear(s, 1e-6); };
    EXPECT_THAT(lookUps,
                ElementsAre(at(0), at(0), at(2), at(6), at(14), at(30), at(62), at(122), at(182), at(242)));
    EXPECT_EQ(needed, 1);
    EXPECT_TRUE(vc().taps().empty());
    EXPECT_TRUE(vc().isAwaitingPermission());

    // Allowed: the next look-up puts the level back and the wait ends.
    platform.privacy.setAudioCapture(Answer::granted);
    platform.advance(52);
    EXPECT_THAT(tapped(), ElementsAre(101));
    EXPECT_FALSE(vc().isAwaitingPermission());
    platform.server.runIOCycles(1); // so the new tap passes its start check
    startCounting();
    platform.advance(300);
    EXPECT_THAT(lookUps, ElementsAre(at(1.5))); // the start check's, and no more
}

// While nobody has decided yet, starting a tap may bring up the system's question: not while
// the user drags a slider.
TEST_F(PermissionTest, WhileThePermissionIsUnknownTapsWaitForTheMouseButtonToGoUp) {
    platform.privacy.setAudioCapture(Answer::undecided);
    AudioPermission::shared().setState(State::unknown);
    make();
    platform.input.pressMouseButton();
    platform.advance(0.05);
    vc().setVolume(music, 0.5f);
    platform.runPending();
    EXPECT_TRUE(vc().taps().empty());
    vc().setVolume(notes, 0.5f); // the same wait
    platform.advance(3);
    EXPECT_TRUE(vc().taps().empty());

    platform.input.releaseMouseButton();
    platform.advance(0.1);
    EXPECT_THAT(tapped(), ElementsAre(101, 104));
    EXPECT_FLOAT_EQ(targetGain(101), 0.25f);
}

// A request that is asking has already put its question.
TEST_F(PermissionTest, WhileARequestIsAskingTapsStartUnderAHeldButton) {
    platform.privacy.setAudioCapture(Answer::undecided);
    AudioPermission::shared().setState(State::asking);
    make();
    platform.input.pressMouseButton();
    vc().setVolume(music, 0.5f);
    EXPECT_THAT(tapped(), ElementsAre(101));
}

TEST_F(PermissionTest, TheMouseUpWaitEndsWithItsController) {
    platform.privacy.setAudioCapture(Answer::undecided);
    AudioPermission::shared().setState(State::unknown);
    make();
    platform.input.pressMouseButton();
    vc().setVolume(music, 0.5f);
    platform.advance(0.5);
    ASSERT_TRUE(vc().taps().empty()); // the tap waits for the button
    controller.reset();
    // With the button still held, a wait that outlived its controller would poll on.
    platform.advance(0.5);
    EXPECT_EQ(platform.scheduler.pendingCount(), 0u);
}

} // namespace
} // namespace mufflin::test
