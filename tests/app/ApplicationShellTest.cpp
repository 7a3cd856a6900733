// Start-up's shell steps: the updater's gate, the settings window controller, the welcome
// window on a first run with the icon's introduction after it, and the settings action.
#include "app/Application.hpp"
#include "app/Updater.hpp"
#include "platform/login/LaunchAtLogin.hpp"
#include "platform/update/UpdateController.hpp"
#include "settings/SettingsWindowController.hpp"
#include "toolkit/AppLook.hpp"
#include "welcome/WelcomeWindowController.hpp"

#include "support/TestPlatform.hpp"

#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace mufflin;

namespace {

// The closures set on the status item write to calls and introductions, which are declared after
// the delegate and so would be destroyed before it. TearDown therefore drops the delegate by hand
// while they still exist.
struct ApplicationShellTest : ::testing::Test {
    test::TestPlatform platform;
    AppLook appLook;
    ScopedAppLook installedLook{appLook};
    platform::FakeLoginItems loginItems;
    platform::ScopedLoginItems installedLoginItems{loginItems};
    std::unique_ptr<Application> delegate =
        std::make_unique<Application>(platform.defaults, platform.services());
    QStringList calls; // what the status item was asked, in order
    int introductions = 0;

    // The hooks go in before start(), so a test that begins with start() has them in place during
    // start-up too. They look the delegate up when they run, not when they are set.
    void SetUp() override {
        delegate->statusItem.closePanel = [this](const QString& reason) {
            calls << "close panel: " + reason;
            // Checks the order from inside the call: when the panel is asked to close, the
            // settings window must be missing or not visible. A check after openSettings() could
            // not tell which came first.
            EXPECT_TRUE(!delegate->settings()->window() || !delegate->settings()->window()->isVisible());
        };
        delegate->statusItem.introduceIcon = [this] { ++introductions; };
    }
    void TearDown() override {
        // The delegate goes first, then the shared login object, so that the next test starts with
        // neither.
        delegate.reset();
        platform::LaunchAtLogin::releaseShared();
    }
    void start() {
        delegate->applicationStartUp();
        platform.runPending();
    }
};

} // namespace

// The key is cleared before start(), because start-up is where the updater decides. An updater
// object still exists without a key, and is still its controller's delegate; only the starting is
// left out.
TEST_F(ApplicationShellTest, ABuildWithoutAnUpdateKeyNeverStartsTheUpdater) {
    platform.defaults.set("hasSeenWelcome", true);
    delegate->bundle.updatePublicKey.clear();
    start();
    ASSERT_NE(delegate->updater(), nullptr);
    EXPECT_FALSE(delegate->updater()->controller().isStarted());
    EXPECT_EQ(delegate->updater()->controller().delegate(), delegate->updater());

    // A second application on the same settings shows the other side of the gate. Nothing runs the
    // loop after its start-up, so the updater has to be started within applicationStartUp()
    // itself.
    Application keyed{platform.defaults, platform.services()};
    keyed.bundle.updatePublicKey = QStringLiteral("a key from the build's settings");
    keyed.applicationStartUp();
    EXPECT_TRUE(keyed.updater()->controller().isStarted());
}

TEST_F(ApplicationShellTest, OpeningTheSettingsClosesThePanelFirstUnlessItStaysOpen) {
    platform.defaults.set("hasSeenWelcome", true);
    start();
    ASSERT_NE(delegate->settings(), nullptr);
    EXPECT_EQ(delegate->settings()->window(), nullptr); // no window before it is asked for

    bool keepsOpen = true;
    // Captures keepsOpen by reference, so setting it to false further down changes the answer for
    // the second opening.
    delegate->statusItem.keepsPanelOpen = [&] { return keepsOpen; };
    delegate->openSettings();
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_NE(delegate->settings()->window(), nullptr);
    EXPECT_TRUE(delegate->settings()->window()->isVisible());

    // The window must be closed before the second opening, or the check inside closePanel would
    // find it visible.
    delegate->settings()->window()->close();
    keepsOpen = false;
    delegate->openSettings();
    // One entry after two openings: the first, with the panel kept open, added none.
    EXPECT_EQ(calls, QStringList{"close panel: opening settings"});
    EXPECT_TRUE(delegate->settings()->window()->isVisible());
}

TEST_F(ApplicationShellTest, AFirstRunShowsTheWelcomeAndTheIconIntroducesItselfAMomentAfterIt) {
    start();
    ASSERT_NE(delegate->welcome(), nullptr);
    // The flag is already stored while the welcome window is open, so it does not depend on how
    // the window is closed.
    EXPECT_EQ(platform.defaults.object("hasSeenWelcome"), QVariant(true));
    ASSERT_NE(delegate->welcome()->window(), nullptr);

    delegate->welcome()->window()->close();
    platform.runPending();
    EXPECT_EQ(delegate->welcome(), nullptr);
    // 0.29 s after closing there is nothing yet, and at 0.29 + 0.02 = 0.31 s there is one
    // introduction, so the delay lies between the two. The 5 s after that show that it does not
    // repeat.
    platform.advance(0.29);
    EXPECT_EQ(introductions, 0);
    platform.advance(0.02);
    EXPECT_EQ(introductions, 1);
    platform.advance(5);
    EXPECT_EQ(introductions, 1);
}

TEST_F(ApplicationShellTest, LaterRunsShowNoWelcomeAndNoIntroduction) {
    platform.defaults.set("hasSeenWelcome", true);
    start();
    EXPECT_EQ(delegate->welcome(), nullptr);
    platform.advance(5);
    EXPECT_EQ(introductions, 0);
}

// The delegate is destroyed while the introduction is still waiting. Advancing 1 s goes well past
// the delay of about 0.3 s, so a callback that outlived the delegate would show up here.
TEST_F(ApplicationShellTest, NoIntroductionOnceTheDelegateIsGone) {
    start();
    delegate->welcome()->window()->close();
    platform.runPending();
    delegate.reset();
    platform.advance(1);
    EXPECT_EQ(introductions, 0);
}
