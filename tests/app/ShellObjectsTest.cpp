// The shell's small objects: opening at login, the Dock-icon rule, the updater's side of
// the update framework and the memory given back once the views have hidden.
#include "app/DockIcon.hpp"
#include "app/MemoryRelease.hpp"
#include "app/Updater.hpp"
#include "platform/login/LaunchAtLogin.hpp"
#include "settings/UpdatesSection.hpp"

#include "support/Patience.hpp"
#include "support/TestPlatform.hpp"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QWindow>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace mufflin;
using Status = platform::LoginItems::Status;

TEST(LaunchAtLoginTest, FollowsTheLoginItemsAndNotifiesOnlyChanges) {
    test::TestPlatform platform;
    platform::FakeLoginItems items;
    platform::LaunchAtLogin login(items);
    QSignalSpy enabled(&login, &platform::LaunchAtLogin::isEnabledChanged);
    QSignalSpy approval(&login, &platform::LaunchAtLogin::needsApprovalChanged);
    EXPECT_FALSE(login.isEnabled());

    // Off when it was never on: nothing changes and nothing is said.
    login.setEnabled(false);
    login.refresh();
    EXPECT_EQ(enabled.count() + approval.count(), 0);

    login.setEnabled(true);
    EXPECT_TRUE(login.isEnabled());
    EXPECT_EQ(enabled.count(), 1);
    login.refresh();
    EXPECT_EQ(enabled.count(), 1);

    // Changed in the desktop's own settings: seen at the next refresh.
    items.current = Status::notRegistered;
    EXPECT_TRUE(login.isEnabled());
    login.refresh();
    EXPECT_FALSE(login.isEnabled());

    // A registration the system holds for approval.
    items.needsApproval = true;
    login.setEnabled(true);
    EXPECT_FALSE(login.isEnabled());
    EXPECT_TRUE(login.needsApproval());
    EXPECT_EQ(approval.count(), 1);

    // A failed switch shows the state that holds.
    items.needsApproval = false;
    items.current = Status::notRegistered;
    login.refresh();
    items.fails = true;
    login.setEnabled(true);
    EXPECT_FALSE(login.isEnabled());
    EXPECT_FALSE(login.needsApproval());
}

TEST(DockIconTest, ATitledWindowOnScreenOrMinimisedMakesTheProgramRegular) {
    using State = DockIcon::WindowState;
    using Policy = DockIcon::Policy;
    const State panel{true, false, true, false}, overlay{true, false, true, false};
    const State settingsOpen{false, true, true, false}, settingsClosed{false, true, false, false};
    const State settingsMinimised{false, true, false, true}, frameless{false, false, true, false};
    EXPECT_EQ(DockIcon::wantedPolicy({}), Policy::accessory);
    EXPECT_EQ(DockIcon::wantedPolicy({panel, overlay, frameless}), Policy::accessory);
    EXPECT_EQ(DockIcon::wantedPolicy({panel, settingsOpen}), Policy::regular);
    EXPECT_EQ(DockIcon::wantedPolicy({settingsClosed}), Policy::accessory);
    EXPECT_EQ(DockIcon::wantedPolicy({settingsMinimised}), Policy::regular);
}

TEST(DockIconTest, WindowsAreReadAsTheyAreAndTheCheckRunsOnALaterTurn) {
    test::TestPlatform platform;
    QWindow settings, panel;
    panel.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    EXPECT_FALSE(DockIcon::stateOf(settings).isPanel);
    EXPECT_TRUE(DockIcon::stateOf(settings).hasTitleBar);
    EXPECT_TRUE(DockIcon::stateOf(panel).isPanel);
    EXPECT_FALSE(DockIcon::stateOf(panel).hasTitleBar);

    DockIcon dock;
    QList<DockIcon::Policy> applied;
    int activations = 0;
    dock.windows = [&] {
        return QList<DockIcon::WindowState>{DockIcon::stateOf(panel), DockIcon::stateOf(settings)};
    };
    dock.applyPolicy = [&](DockIcon::Policy policy) { applied.append(policy); };
    dock.activate = [&] { ++activations; };
    dock.installObservers();

    panel.show();
    platform.runPending();
    EXPECT_TRUE(applied.isEmpty()); // the panel never gives an icon

    settings.show();
    EXPECT_TRUE(applied.isEmpty()); // not inside the notification
    platform.runPending();
    EXPECT_EQ(applied, QList<DockIcon::Policy>{DockIcon::Policy::regular});
    EXPECT_EQ(activations, 1);
    // Becoming key again changes nothing.
    dock.updateActivationPolicy();
    EXPECT_EQ(activations, 1);

    settings.close();
    platform.runPending();
    EXPECT_EQ(applied, (QList<DockIcon::Policy>{DockIcon::Policy::regular, DockIcon::Policy::accessory}));
    EXPECT_EQ(activations, 1);
}

TEST(UpdaterTest, OnlyAScheduledUpdateTheFrameworkShowsBringsTheProgramForward) {
    test::TestPlatform platform;
    platform::UpdateController controller{platform.defaults};
    int activations = 0;
    {
        Updater updater(controller);
        QObject::connect(&updater, &Updater::activationRequested, [&] { ++activations; });
        EXPECT_EQ(controller.delegate(), &updater);
        EXPECT_TRUE(updater.feedURL().startsWith("https://"));
        EXPECT_TRUE(updater.feedURL().endsWith("/appcast.xml"));
        EXPECT_TRUE(updater.allowsGentleReminders());

        updater.willShowUpdate(true, true);   // the user's own check
        updater.willShowUpdate(false, false); // the framework does not show it
        platform.runPending();
        EXPECT_EQ(activations, 0);

        updater.willShowUpdate(true, false);
        EXPECT_EQ(activations, 0); // the call returns at once
        platform.runPending();
        EXPECT_EQ(activations, 1);

        // Gone before its turn: nothing.
        updater.willShowUpdate(true, false);
    }
    platform.runPending();
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(controller.delegate(), nullptr);
    EXPECT_FALSE(controller.isStarted());
}

TEST(UpdatesSectionTest, SwitchesStartFromTheUpdaterAndWriteOnlyRealChanges) {
    test::TestPlatform platform;
    platform::UpdateController controller{platform.defaults};
    controller.setAutomaticallyDownloadsUpdates(true);
    UpdatesSection section(controller, false);
    EXPECT_FALSE(section.isAvailable());
    EXPECT_TRUE(section.checksAutomatically());
    EXPECT_TRUE(section.installsAutomatically());
    EXPECT_EQ(section.checkCaption(), "Mufflin looks once a day");

    // Checking off leaves the install setting as it was.
    section.setChecksAutomatically(false);
    EXPECT_FALSE(controller.automaticallyChecksForUpdates());
    EXPECT_TRUE(controller.automaticallyDownloadsUpdates());
    section.setInstallsAutomatically(false);
    EXPECT_EQ(section.checkCaption(), "Mufflin looks once a day and asks before installing");
    EXPECT_EQ(platform.defaults.object(platform::UpdateController::installsKey), QVariant(false));

    // Not read again while shown; read when the group appears again.
    controller.setAutomaticallyChecksForUpdates(true);
    EXPECT_FALSE(section.checksAutomatically());
    section.reload();
    EXPECT_TRUE(section.checksAutomatically());

    section.checkForUpdatesNow();
    EXPECT_EQ(controller.userChecks(), 1);
}

TEST(MemoryReleaseTest, GivesMemoryBackOnceAMomentAfterTheLastViewHidUnlessOneShowsFirst) {
    test::TestPlatform platform;
    QQuickWindow panel, overlay;
    QWindow trayWindow; // the XEmbed tray's own window is no view
    int releases = 0;
    MemoryRelease memory([&](platform::RenderLoop) { ++releases; });
    constexpr Seconds delay = MemoryRelease::delay;

    // Once after start-up, and only once.
    EXPECT_TRUE(memory.isPending());
    platform.advance(delay);
    EXPECT_EQ(releases, 1);
    platform.advance(10 * delay);
    EXPECT_EQ(releases, 1);

    // A view that shows and hides: a moment later.
    panel.show();
    platform.advance(10 * delay);
    EXPECT_EQ(releases, 1);
    panel.hide();
    platform.advance(delay * 0.9);
    EXPECT_EQ(releases, 1);
    platform.advance(delay * 0.2);
    EXPECT_EQ(releases, 2);

    // Shown again within the moment: nothing goes, and the next hide starts it over.
    panel.show();
    panel.hide();
    platform.advance(delay * 0.5);
    panel.show();
    EXPECT_FALSE(memory.isPending());
    platform.advance(10 * delay);
    EXPECT_EQ(releases, 2);
    panel.hide();
    platform.advance(delay);
    EXPECT_EQ(releases, 3);

    // Another view still shows: only its own hiding lets the memory go; a window that is no
    // view changes nothing.
    trayWindow.show();
    panel.show();
    overlay.show();
    panel.hide();
    platform.advance(10 * delay);
    EXPECT_EQ(releases, 3);
    trayWindow.hide();
    trayWindow.show();
    platform.advance(10 * delay);
    EXPECT_EQ(releases, 3);
    overlay.hide();
    platform.advance(delay);
    EXPECT_EQ(releases, 4);
    platform.advance(10 * delay);
    EXPECT_EQ(releases, 4);
}

TEST(MemoryReleaseTest, ReleasesOnlyTheHeapOnceAViewDrewOnARenderThreadOfQtQuicksOwn) {
    test::TestPlatform platform;
    QQuickWindow panel;
    std::vector<platform::RenderLoop> loops;
    MemoryRelease memory([&](platform::RenderLoop loop) { loops.push_back(loop); });
    // Nothing drawn yet: no render thread of Qt Quick's exists.
    platform.advance(MemoryRelease::delay);

    // The tests' renderer draws on the main thread.
    QSignalSpy frames(&panel, &QQuickWindow::frameSwapped);
    panel.show();
    ASSERT_TRUE(frames.wait(test::kPatienceMs));
    panel.hide();
    platform.advance(MemoryRelease::delay);

    // A frame synchronized on another thread, as a threaded render loop does.
    panel.show();
    std::thread([&panel] { emit panel.beforeSynchronizing(); }).join();
    panel.hide();
    platform.advance(MemoryRelease::delay);
    EXPECT_EQ(loops, (std::vector<platform::RenderLoop>{platform::RenderLoop::mainThread,
                                                        platform::RenderLoop::mainThread,
                                                        platform::RenderLoop::ownThread}));
}

TEST(MemoryReleaseTest, GoneBeforeItsMomentReleasesNothing) {
    test::TestPlatform platform;
    int releases = 0;
    QQuickWindow panel;
    {
        MemoryRelease memory([&](platform::RenderLoop) { ++releases; });
        panel.show();
        panel.hide();
    }
    platform.advance(10 * MemoryRelease::delay);
    // Its filter went with it: a later hide starts nothing.
    panel.show();
    panel.hide();
    platform.advance(10 * MemoryRelease::delay);
    EXPECT_EQ(releases, 0);
}
