// The program's own panel in the tray icon, on the demo scene with its saved settings (a
// preset among them), offscreen: what it costs while nobody touches it. The scene's time is
// virtual and stands still between steps, so a frame drawn while the test waits in real
// time comes from something that moves by itself on the real clock.
#include "app/Application.hpp"
#include "app/PanelWindow.hpp"
#include "app/TrayController.hpp"
#include "app/Updater.hpp"
#include "model/VolumeController.hpp"
#include "overlay/OverlayWindow.hpp"
#include "overlay/PointerBubble.hpp"
#include "overlay/VolumeOverlay.hpp"
#include "panel/PanelPresenter.hpp"
#include "panel/WaveformPulse.hpp"
#include "platform/update/UpdateController.hpp"
#include "simulated/SimulatedWorld.hpp"
#include "toolkit/AppLook.hpp"

#include "support/DesktopSession.hpp"
#include "support/FakeDesktop.hpp"
#include "support/SceneBuilder.hpp"
#include "support/TestPlatform.hpp"

#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace mufflin {
namespace {

struct StillPanelTest : ::testing::Test {
    void SetUp() override {
        // The taps' cycles run on the virtual clock, as the program's run on the real one.
        platform.server.setIOMode(platform::hal::SimulatedAudioServer::IOMode::scheduled);
        ASSERT_TRUE(test::SceneBuilder::demo().withoutTimeline().welcomeSeen().load(platform));
        delegate = std::make_unique<Application>(platform.defaults, platform.services());
        delegate->statusItemFactory = [this](SoundModel& sound, platform::UserDefaults& store,
                                             std::function<void()> openSettings) {
            return std::make_unique<TrayController>(sound, store, std::move(openSettings), desktop.make(),
                                                    PanelPresenter::rootViewFactory());
        };
        delegate->applicationStartUp();
        item = delegate->statusItemController();
        ASSERT_NE(item, nullptr);
        platform.advance(2);
    }
    void TearDown() override { delegate.reset(); }

    PanelWindow& panel() { return item->panel(); }
    // Lets the scene's pending work, the views' fades (real time) and the window's growth
    // after them (virtual time) finish.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            platform.advance(0.5);
            test::DesktopSession::waitUntil([] { return false; }, 400);
        }
    }
    void open() {
        platform.advance(TrayController::reopenGuard + 0.01);
        item->showPanel();
        ASSERT_TRUE(panel().isShown());
        settle();
    }
    // Frames the panel draws in `ms` of real time, the scene's time standing still.
    int framesWhileStill(int ms) {
        int frames = 0;
        const auto counting = QObject::connect(&panel(), &QQuickWindow::frameSwapped, [&] { ++frames; });
        test::DesktopSession::waitUntil([] { return false; }, ms);
        QObject::disconnect(counting);
        return frames;
    }

    test::TestPlatform platform;
    AppLook look;
    ScopedAppLook installedLook{look};
    test::FakeDesktop desktop;
    std::unique_ptr<Application> delegate;
    TrayController* item = nullptr;
};

TEST_F(StillPanelTest, AStillPanelDrawsNothingAndTheWaveformDrawsAFramePerStep) {
    ASSERT_FALSE(delegate->volumeController()->playingApps().isEmpty());
    open();
    EXPECT_EQ(framesWhileStill(600), 0);
    // Each step of the waveform is one change, drawn once, whatever number of apps play.
    for (int step = 0; step < 3; ++step) {
        platform.advance(WaveformPulse::stepInterval);
        EXPECT_EQ(framesWhileStill(300), 1);
    }
}

TEST_F(StillPanelTest, TheWaveformBeatsOnlyWhileThePanelShowsAnAppPlaying) {
    WaveformPulse& pulse = WaveformPulse::shared();
    EXPECT_FALSE(pulse.isRunning()) << "the panel is closed";
    open();
    ASSERT_TRUE(pulse.isRunning());
    // The bars light one more at each step, then start over.
    QList<double> levels;
    for (int i = 0; i < WaveformPulse::steps; ++i) {
        levels << pulse.level();
        platform.advance(WaveformPulse::stepInterval);
    }
    EXPECT_EQ(pulse.level(), levels.first());
    std::sort(levels.begin(), levels.end());
    EXPECT_EQ(levels, (QList<double>{0.2, 0.4, 0.6, 0.8, 1.0}));

    int steps = 0;
    QObject::connect(&pulse, &WaveformPulse::levelChanged, &panel(), [&] { ++steps; });
    item->closePanel(QStringLiteral("test"));
    EXPECT_FALSE(pulse.isRunning());
    platform.advance(1);
    EXPECT_EQ(steps, 0) << "nothing steps while the panel is closed";

    // A muted app shows no waveform: with every playing app muted, nothing beats.
    VolumeController& controller = *delegate->volumeController();
    for (const AudioApp& app : controller.playingApps())
        if (!controller.effectiveLevel(app.id).isMuted) controller.toggleMute(app.id);
    open();
    EXPECT_FALSE(pulse.isRunning());
    platform.advance(1);
    EXPECT_EQ(steps, 0);
}

TEST_F(StillPanelTest, EachWindowMakesItsViewWhenFirstShownAndKeepsIt) {
    const auto views = [](QQuickWindow& window) { return window.contentItem()->childItems().size(); };
    EXPECT_TRUE(panel().contentHolder()->childItems().isEmpty());
    EXPECT_EQ(views(item->volumeOverlay().window()), 0);
    EXPECT_EQ(views(item->pointer().window()), 0);

    open();
    ASSERT_EQ(panel().contentHolder()->childItems().size(), 1);
    QPointer<QQuickItem> root = panel().contentHolder()->childItems().first();
    item->closePanel(QStringLiteral("test"));
    open();
    EXPECT_EQ(panel().contentHolder()->childItems(), QList<QQuickItem*>{root.data()});
    item->closePanel(QStringLiteral("test"));

    item->volumeOverlay().show(VolumeOverlay::Permission{}, {}, 1);
    EXPECT_TRUE(item->volumeOverlay().isShown());
    EXPECT_EQ(views(item->volumeOverlay().window()), 1);
}

TEST_F(StillPanelTest, QuittingWithThePanelShownLetsGoOfEveryViewCleanly) {
    open();
    // A QML warning on the way out fails the test (the view tests' entry point says so).
    delegate.reset();
    EXPECT_FALSE(WaveformPulse::shared().isRunning());
}

} // namespace
} // namespace mufflin
