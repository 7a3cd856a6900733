// Ducking on its own, without a controller: how the call app is named, and fades that
// replace one another. Finding the call in a running world and what the listener hears are
// proven through the controller (VolumeControllerCallsTest).
#include "model/CallDucking.hpp"

#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

namespace mufflin::test {
namespace {

AudioApp app(const char* id, const char* name) {
    AudioApp a;
    a.id = id;
    a.name = name;
    return a;
}

struct CallDuckingTest : ::testing::Test {
    TestPlatform platform;
    QList<AudioApp> listed{app("org.example.music", "Music")};
    int ducked = 0; // apps whose level a fade step applied
    CallDucking calls{platform.defaults,
                      {.listedApps = [this] { return listed; },
                       .ignoresCalls = [](const QString&) { return false; },
                       .applyLevels = [this](const QList<AudioApp>& apps) { ducked += int(apps.size()); },
                       .callEnded = [] {}}};
};

TEST_F(CallDuckingTest, TheCallAppIsNamedForWhatItIs) {
    const AudioApp helper = app("com.apple.avconferenced", "FaceTime and Phone");
    const AudioApp phone = app("com.apple.mobilephone", "Phone");
    const AudioApp meetApp = app("org.example.meet", "Meet");
    EXPECT_EQ(CallDucking::callDisplayName(app("com.apple.replayd", "Screen Sharing"), {}), "screen sharing");
    EXPECT_EQ(CallDucking::callDisplayName(helper, {meetApp, helper}), "FaceTime");
    EXPECT_EQ(CallDucking::callDisplayName(helper, {helper, phone}), "Phone");
    EXPECT_EQ(CallDucking::callDisplayName(meetApp, {meetApp, phone}), "Meet");
}

// A call that ends before its duck's first step: the fade back finds the duck still at 1,
// and the fade-in must not run on and duck every app with no call.
TEST_F(CallDuckingTest, AFadeBackToWhereTheDuckStandsStopsAFadeHeadingElsewhere) {
    int finished = 0;
    calls.startDuckFade(0.3f, 0.5);
    calls.startDuckFade(1.0f, 1.2, [&] { ++finished; });
    EXPECT_EQ(finished, 1);
    platform.advance(1);
    EXPECT_EQ(calls.duckLevel(), 1.0f);
    EXPECT_EQ(ducked, 0);
}

} // namespace
} // namespace mufflin::test
