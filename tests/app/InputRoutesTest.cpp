// The input routes with fakes of the tray and the shortcuts' registrar, on the simulated
// machine in virtual time: what the icon's wheel and middle click, the shortcuts, the edge
// slide and the preset switches change, and which overlay each shows.
#include "app/Application.hpp"
#include "app/PanelWindow.hpp"
#include "app/TrayController.hpp"
#include "app/Updater.hpp"
#include "audio/AudioPermission.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "features/PresetController.hpp"
#include "features/SoundModel.hpp"
#include "model/VolumeController.hpp"
#include "overlay/OverlayWindow.hpp"
#include "overlay/PointerBubble.hpp"
#include "overlay/VolumeOverlay.hpp"
#include "platform/update/UpdateController.hpp"
#include "platform/windowing/DesktopMap.hpp"
#include "toolkit/AppLook.hpp"

#include "support/FakeDesktop.hpp"
#include "support/SceneBuilder.hpp"
#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using Action = HotKeys::Action;
using platform::DesignRect;

class InputRoutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Music plays and is in front; the program itself is pid 900.
        ASSERT_TRUE(test::SceneBuilder::musicPlaying().frontmost(501).welcomeSeen().load(platform));
        delegate.statusItemFactory = [this](SoundModel& sound, platform::UserDefaults& store,
                                            std::function<void()> openSettings) {
            return std::make_unique<TrayController>(sound, store, std::move(openSettings), desktop.make());
        };
        delegate.applicationStartUp();
        item = delegate.statusItemController();
        ASSERT_NE(item, nullptr);
        platform.advance(1.5);
        desktop.tray->frame = QRect(600, 0, 22, 24);
    }

    VolumeController& controller() { return *delegate.volumeController(); }
    OutputDeviceMonitor& devices() { return controller().devices(); }
    VolumeOverlay& volumeOverlay() { return item->volumeOverlay(); }
    AppVolume music() { return controller().effectiveLevel("org.example.music"); }
    void press(Action action) {
        const auto shortcut = HotKeys::defaultShortcut(action);
        desktop.hotKeys->press(shortcut.keyCode, shortcut.modifiers);
        platform.runPending();
    }
    bool scroll(int delta, Qt::KeyboardModifiers modifiers = {}, bool momentum = false) {
        const bool handled = item->handleIconEvent(
            {TrayController::IconEvent::Kind::scroll, delta, Qt::Vertical, modifiers, momentum});
        platform.runPending();
        return handled;
    }
    bool middleClick(Qt::KeyboardModifiers modifiers = {}) {
        const bool handled =
            item->handleIconEvent({TrayController::IconEvent::Kind::middleClick, 0, Qt::Vertical, modifiers});
        platform.runPending();
        return handled;
    }
    // The level overlay that shows now.
    std::optional<VolumeOverlay::Content> shownLevel() {
        if (!volumeOverlay().isShown() || !volumeOverlay().kind()) return std::nullopt;
        if (const auto* content = std::get_if<VolumeOverlay::Content>(&*volumeOverlay().kind()))
            return *content;
        return std::nullopt;
    }
    bool showsPermission() {
        return volumeOverlay().isShown() && volumeOverlay().kind() &&
               std::holds_alternative<VolumeOverlay::Permission>(*volumeOverlay().kind());
    }
    // Lets any overlay fade out and go.
    void overlayGone() {
        platform.advance(7);
        ASSERT_FALSE(volumeOverlay().isShown());
    }
    void denyPermission() {
        platform.privacy.setAudioCapture(platform::PrivacyDatabase::Answer::denied);
        AudioPermission::shared().refresh();
        platform.runPending();
    }

    test::TestPlatform platform;
    AppLook look;
    ScopedAppLook installedLook{look};
    test::FakeDesktop desktop;
    Application delegate{platform.defaults, platform.services()};
    TrayController* item = nullptr;
};

TEST(InputRoutes, AShortcutStepMovesToTheNextMultipleOfTheStepWithinTheRange) {
    struct Case {
        float level, step, expected;
    };
    for (const Case& c : {Case{0.43f, 0.05f, 0.5f}, Case{0.43f, -0.05f, 0.4f}, Case{0.5f, 0.05f, 0.55f},
                          Case{0.97f, 0.05f, 1.0f}, Case{0.02f, -0.05f, 0.0f}, Case{1.0f, 0.05f, 1.0f},
                          Case{0.0f, -0.05f, 0.0f}})
        EXPECT_FLOAT_EQ(TrayController::steppedLevel(c.level, c.step), c.expected)
            << c.level << " by " << c.step;
}

TEST(InputRoutes, AnEdgeSlideTicksOncePerSixteenthItCrosses) {
    // From 0.5 up by 0.03 a move: 0.53 and 0.56 stay in the ninth sixteenth, 0.59 passes 0.5625.
    EXPECT_FALSE(TrayController::crossesEdgeDetent(0.5f, 0.53f));
    EXPECT_FALSE(TrayController::crossesEdgeDetent(0.53f, 0.56f));
    EXPECT_TRUE(TrayController::crossesEdgeDetent(0.56f, 0.59f));
    EXPECT_TRUE(TrayController::crossesEdgeDetent(0.0625f, 0.0624f));
    int ticks = 0;
    for (float level = 0; level < 1; level += 0.01f)
        ticks += TrayController::crossesEdgeDetent(level, std::min(1.0f, level + 0.01f));
    EXPECT_EQ(ticks, 16);
}

TEST_F(InputRoutesTest, TheShortcutsAreRegisteredAtStartAndFollowTheirSetting) {
    EXPECT_EQ(desktop.hotKeys->registered().size(), 4u);
    const int calls = desktop.hotKeys->registerCalls;
    platform.defaults.set("scrollSpeed", 2.0); // another setting: nothing registered again
    platform.runPending();
    EXPECT_EQ(desktop.hotKeys->registerCalls, calls);
    platform.defaults.set("hotKeys", false);
    platform.runPending();
    EXPECT_TRUE(desktop.hotKeys->registered().empty());
    platform.defaults.set("hotKeys", true);
    platform.runPending();
    EXPECT_EQ(desktop.hotKeys->registered().size(), 4u);
    // What the recorder of a new shortcut does: pause, and the keys go to it.
    item->hotKeys().setPaused(true);
    item->hotKeys().registerHotKeys();
    EXPECT_TRUE(desktop.hotKeys->registered().empty());
}

TEST_F(InputRoutesTest, TheShortcutsStepAndMuteTheAppInFrontAndShowItsLevel) {
    ASSERT_EQ(music().volume, 1.0f);
    press(Action::quieter);
    EXPECT_FLOAT_EQ(music().volume, 0.95f);
    auto level = shownLevel();
    ASSERT_TRUE(level);
    EXPECT_EQ(level->title, "Music");
    EXPECT_EQ(level->iconPid, 501);
    EXPECT_FLOAT_EQ(level->volume, 0.95f);
    EXPECT_EQ(platform.defaults.boolValue("startedChangingApp"), true);
    press(Action::louder);
    EXPECT_FLOAT_EQ(music().volume, 1.0f);
    press(Action::mute);
    EXPECT_TRUE(music().isMuted);
    EXPECT_TRUE(shownLevel()->isMuted);
    // Repeated presses keep one overlay up, 1.2 s after the last.
    platform.advance(1.1);
    EXPECT_TRUE(volumeOverlay().isShown());
    EXPECT_TRUE(volumeOverlay().isHidePending());
    platform.advance(0.2);
    EXPECT_FALSE(volumeOverlay().isHidePending());
    overlayGone();

    // The open-panel shortcut toggles the panel, and no overlay shows while it is open.
    press(Action::openPanel);
    ASSERT_TRUE(item->panel().isShown());
    press(Action::quieter);
    EXPECT_FLOAT_EQ(music().volume, 0.95f);
    EXPECT_FALSE(volumeOverlay().isShown());
    EXPECT_TRUE(scroll(120));
    EXPECT_TRUE(middleClick());
    EXPECT_FALSE(volumeOverlay().isShown());
    press(Action::openPanel);
    EXPECT_FALSE(item->panel().isShown());
}

TEST_F(InputRoutesTest, WithTheProgramItselfInFrontTheAppRoutesDoNothing) {
    platform.workspace.setFrontmost(900);
    platform.runPending();
    EXPECT_FALSE(item->frontApp());
    press(Action::quieter);
    press(Action::mute);
    EXPECT_TRUE(scroll(120, Qt::AltModifier)); // still the icon's
    EXPECT_TRUE(middleClick(Qt::AltModifier));
    EXPECT_EQ(music(), AppVolume{});
    EXPECT_FALSE(volumeOverlay().isShown());
}

TEST_F(InputRoutesTest,
       WithoutThePermissionTheAppRoutesShowTheNoticeEveryTimeAndTheModelAtMostEveryFourHours) {
    denyPermission();
    press(Action::quieter);
    EXPECT_TRUE(showsPermission());
    EXPECT_EQ(music().volume, 1.0f);
    EXPECT_EQ(volumeOverlay().window().frame().width, 290);
    EXPECT_FALSE(volumeOverlay().window().isClickThrough());
    overlayGone();
    press(Action::mute);
    EXPECT_TRUE(showsPermission());
    EXPECT_FALSE(music().isMuted);
    overlayGone();
    // The output's routes need no permission.
    EXPECT_TRUE(scroll(120));
    EXPECT_FLOAT_EQ(devices().outputVolume(), 0.52f);
    overlayGone();

    // The volume controller's own requests: the first passes (the last notice was a route's
    // more than 4 hours ago is not asked: any notice counts), then not again for 4 hours.
    platform.advance(TrayController::permissionNoticeInterval);
    emit controller().permissionNeeded();
    EXPECT_TRUE(showsPermission());
    overlayGone();
    emit controller().permissionNeeded();
    EXPECT_FALSE(volumeOverlay().isShown());
    platform.advance(TrayController::permissionNoticeInterval);
    emit controller().permissionNeeded();
    EXPECT_TRUE(showsPermission());

    // A click on the notice leads to the panel, whose notice asks for the permission.
    volumeOverlay().openAudioCaptureSettings();
    EXPECT_TRUE(item->panel().isShown());
    platform.advance(0.5);
    EXPECT_FALSE(volumeOverlay().isShown());
}

TEST_F(InputRoutesTest, TheWheelOnTheIconSetsTheOutputOrWithAltTheAppInFront) {
    EXPECT_TRUE(scroll(120));
    EXPECT_FLOAT_EQ(devices().outputVolume(), 0.52f);
    auto level = shownLevel();
    ASSERT_TRUE(level);
    EXPECT_EQ(level->title, "Speakers");
    EXPECT_EQ(level->iconPid, 0);
    EXPECT_FLOAT_EQ(level->volume, 0.52f);
    EXPECT_TRUE(volumeOverlay().window().isClickThrough());
    // Momentum is swallowed; with the setting off the wheel is not the icon's.
    EXPECT_TRUE(scroll(120, {}, true));
    EXPECT_FLOAT_EQ(devices().outputVolume(), 0.52f);
    platform.defaults.set("scrollsOnIcon", false);
    EXPECT_FALSE(scroll(120));
    EXPECT_FLOAT_EQ(devices().outputVolume(), 0.52f);
    platform.defaults.set("scrollsOnIcon", true);

    EXPECT_TRUE(scroll(-120, Qt::AltModifier));
    EXPECT_FLOAT_EQ(music().volume, 0.98f);
    EXPECT_EQ(shownLevel()->title, "Music");

    // Down to 0 mutes the output, and up again unmutes it.
    for (int i = 0; i < 30; ++i)
        scroll(-120);
    EXPECT_EQ(devices().outputVolume(), 0);
    EXPECT_TRUE(devices().isOutputMuted());
    EXPECT_TRUE(shownLevel()->isMuted);
    scroll(120);
    EXPECT_FALSE(devices().isOutputMuted());
}

TEST_F(InputRoutesTest, AMiddleClickMutesTheOutputOrWithAltTheAppInFront) {
    EXPECT_TRUE(middleClick());
    EXPECT_TRUE(devices().isOutputMuted());
    EXPECT_TRUE(shownLevel()->isMuted);
    EXPECT_EQ(shownLevel()->title, "Speakers");
    EXPECT_TRUE(middleClick());
    EXPECT_FALSE(devices().isOutputMuted());
    EXPECT_FALSE(shownLevel()->isMuted);

    EXPECT_TRUE(middleClick(Qt::AltModifier));
    EXPECT_TRUE(music().isMuted);
    EXPECT_EQ(shownLevel()->title, "Music");

    platform.defaults.set("middleClickMutes", false);
    EXPECT_FALSE(middleClick());
    EXPECT_FALSE(devices().isOutputMuted());
}

TEST_F(InputRoutesTest, AnEdgeSlideMovesItsTargetFromWhereItBeganUntilItEnds) {
    using Event = EdgeSlide::Event;
    // The app in front, from its level.
    controller().setVolume("org.example.music", 0.5f);
    item->handleEdgeSlide(7, Event::began());
    ASSERT_TRUE(item->edgeSlide());
    EXPECT_EQ(item->edgeSlide()->first, EdgeSlideTarget::frontApp);
    item->handleEdgeSlide(7, Event::moved(0.25));
    EXPECT_FLOAT_EQ(music().volume, 0.75f);
    EXPECT_EQ(shownLevel()->title, "Music");
    item->handleEdgeSlide(7, Event::moved(1));
    EXPECT_FLOAT_EQ(music().volume, 1.0f);
    item->handleEdgeSlide(7, Event::ended());
    EXPECT_FALSE(item->edgeSlide());
    item->handleEdgeSlide(7, Event::moved(-0.5)); // after the end: nothing
    EXPECT_FLOAT_EQ(music().volume, 1.0f);

    // No app in front: the output.
    platform.workspace.setFrontmost(900);
    item->handleEdgeSlide(7, Event::began());
    EXPECT_EQ(item->edgeSlide()->first, EdgeSlideTarget::mac);
    item->handleEdgeSlide(7, Event::moved(-0.5));
    platform.runPending();
    EXPECT_EQ(devices().outputVolume(), 0);
    EXPECT_EQ(shownLevel()->title, "Speakers");
    item->handleEdgeSlide(7, Event::ended());
    EXPECT_TRUE(platform.capture.contains("StatusItem", "Edge slide began on the System volume"));

    // The app in front without the permission: the notice, and the slide is rejected.
    platform.workspace.setFrontmost(501);
    denyPermission();
    item->handleEdgeSlide(7, Event::began());
    EXPECT_FALSE(item->edgeSlide());
    EXPECT_TRUE(showsPermission());
}

TEST_F(InputRoutesTest, APresetSwitchShowsThePresetOnWithItsReasonAndOffWithTheOneThatWasOn) {
    const QUuid first = controller().makeEmptyPreset();
    const QUuid second = controller().makeEmptyPreset();
    delegate.soundModel()->presets().toggle(second);
    platform.runPending();
    ASSERT_TRUE(volumeOverlay().kind());
    auto shown = std::get<VolumeOverlay::PresetSwitch>(*volumeOverlay().kind());
    EXPECT_EQ(shown.preset.id, second);
    EXPECT_EQ(shown.number, 2);
    EXPECT_TRUE(shown.isOn);
    EXPECT_EQ(shown.detail, "Chosen by hand");
    EXPECT_EQ(item->presetNumber(first), 1);
    EXPECT_EQ(item->presetNumber(QUuid::createUuid()), 1);
    platform.advance(2.4);
    EXPECT_TRUE(volumeOverlay().isHidePending());

    delegate.soundModel()->presets().toggle(second);
    platform.runPending();
    shown = std::get<VolumeOverlay::PresetSwitch>(*volumeOverlay().kind());
    EXPECT_FALSE(shown.isOn);
    EXPECT_EQ(shown.detail, "Volumes are back to before");

    // A preset's shortcut switches it.
    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{18, HotKeys::control | HotKeys::option, "1"},
                         HotKeys::Target::preset(first));
    platform.runPending();
    desktop.hotKeys->press(18, HotKeys::control | HotKeys::option);
    platform.runPending();
    EXPECT_EQ(std::get<VolumeOverlay::PresetSwitch>(*volumeOverlay().kind()).preset.id, first);
}

TEST_F(InputRoutesTest, TheIconIntroducesItselfWithTheBubbleWhichTheOpeningPanelHides) {
    PointerBubble& pointer = item->pointer();
    item->introduceIcon();
    ASSERT_TRUE(pointer.isShown());
    EXPECT_FALSE(pointer.isIconHidden());
    EXPECT_FALSE(item->panel().isShown());
    // Under the icon, its arrow at the icon's middle.
    const DesignRect frame = pointer.window().frame();
    const DesignRect icon = item->iconFrame();
    EXPECT_EQ(frame.maxY(), icon.minY() - 2);
    EXPECT_EQ(frame.width, 260);
    platform.advance(0.5);
    EXPECT_EQ(pointer.window().alpha(), 1);

    // Opening the panel by any route fades the bubble out.
    item->togglePanel();
    EXPECT_TRUE(item->panel().isShown());
    EXPECT_FALSE(pointer.isHidePending());
    platform.advance(0.3);
    EXPECT_FALSE(pointer.isShown());
}

TEST_F(InputRoutesTest, AnIconTheDesktopDoesNotShowGetsTheExplanationAtTheTopForAMinute) {
    desktop.tray->kind_ = platform::TrayIcon::Kind::none;
    PointerBubble& pointer = item->pointer();
    item->introduceIcon();
    ASSERT_TRUE(pointer.isShown());
    EXPECT_TRUE(pointer.isIconHidden());
    // Centred on the offscreen screen, 2 points under its top.
    const platform::ScreenArea screen = platform::DesktopMap::current().screens().at(0);
    EXPECT_EQ(pointer.window().frame(),
              (DesignRect{screen.frame.midX() - 170, screen.visible.maxY() - 2 - 141, 340, 141}));
    platform.advance(59);
    EXPECT_TRUE(pointer.isShown());
    platform.advance(1.5);
    EXPECT_FALSE(pointer.isShown());

    // Its button (or a click anywhere on it) hides it, then opens the panel.
    item->introduceIcon();
    pointer.activate();
    EXPECT_TRUE(item->panel().isShown());
    EXPECT_FALSE(pointer.isHidePending());
}

TEST_F(InputRoutesTest,
       ATrayThatHoldsTheIconWithoutItsPlaceGetsTheTrayWordsAndTheExplanationQuotesAWorkingShortcut) {
    PointerBubble& pointer = item->pointer();
    const platform::ScreenArea screen = platform::DesktopMap::current().screens().at(0);

    // A StatusNotifierItem tray shows the icon but has not said where.
    desktop.tray->frame.reset();
    item->introduceIcon();
    ASSERT_TRUE(pointer.isShown());
    EXPECT_EQ(pointer.form(), PointerBubble::Form::InTray);
    EXPECT_EQ(pointer.content().title(), "Mufflin lives in the tray");
    EXPECT_EQ(pointer.window().frame(),
              (DesignRect{screen.frame.midX() - 170, screen.visible.maxY() - 2 - 113, 340, 113}));
    EXPECT_TRUE(
        platform.capture.contains("StatusItem", "Introducing the icon in a tray that does not say where"));
    platform.advance(30.5);
    EXPECT_FALSE(pointer.isShown());

    // No tray: the explanation names the open-panel shortcut while it works, in the keys
    // that set it off.
    desktop.tray->kind_ = platform::TrayIcon::Kind::none;
    const auto explanation = [&] {
        item->introduceIcon();
        return pointer.content().message().section(QStringLiteral("extension)."), 1).trimmed();
    };
    const auto pass = [&] {
        item->hotKeys().setEnabled(false);
        item->hotKeys().registerHotKeys();
        item->hotKeys().setEnabled(true);
        item->hotKeys().registerHotKeys();
        platform.runPending();
    };
    EXPECT_EQ(explanation(), "Meanwhile, Ctrl+Alt+Super+S opens it.");
    // Grabs through XWayland, which miss the keys while a Wayland window has them.
    desktop.hotKeys->reachesOnly = platform::HotKeyRegistrar::Reach::x11Apps;
    EXPECT_EQ(explanation(), "");
    desktop.hotKeys->reachesOnly = platform::HotKeyRegistrar::Reach::everyApp;
    // Another program holds it.
    desktop.hotKeys->takenElsewhere.insert({1, HotKeys::control | HotKeys::option | HotKeys::command});
    pass();
    EXPECT_EQ(explanation(), "");
    // A desktop that binds the shortcuts itself: not until it has bound it, then its keys.
    desktop.hotKeys->takenElsewhere.clear();
    desktop.hotKeys->answersAfterPass = true;
    pass();
    EXPECT_EQ(explanation(), "");
    desktop.hotKeys->answer(
        {{quint32(Action::openPanel), platform::HotKeyRegistrar::noError, "Ctrl+Alt+Meta+D"}});
    EXPECT_EQ(explanation(), "Meanwhile, Ctrl+Alt+Super+D opens it.");
    desktop.hotKeys->answer({{quint32(Action::openPanel), platform::HotKeyRegistrar::refused, {}}});
    EXPECT_EQ(explanation(), "");
}

} // namespace
} // namespace mufflin
