// The panel's header, preset bar, notices, first-run tips and footer, decided without a
// window on the row controls' small world.
#include "audio/AudioPermission.hpp"
#include "panel/OutputMenu.hpp"
#include "panel/PanelFooter.hpp"
#include "panel/PanelNotices.hpp"
#include "panel/PanelPresenter.hpp"
#include "panel/PanelTips.hpp"
#include "panel/PanelVisibility.hpp"
#include "panel/PresetBar.hpp"

#include "RowControlsFixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using test::music;
using Call = platform::hal::SimulatedAudioServer::Call;

struct PanelPartsTest : test::RowControlsFixture {
    // Writes a setting as if from elsewhere and runs the pending work, so that presenters watching
    // the settings have seen it on return. An invalid QVariant removes the key, which stands for a
    // setting that was never stored.
    void store(const QString& key, const QVariant& value) {
        if (value.isValid())
            platform.defaults.set(key, value);
        else
            platform.defaults.remove(key);
        platform.runPending();
    }
};

// ---- Header and output menu ----------------------------------------------------------

TEST_F(PanelPartsTest, TheCapsuleNamesTheDefaultOutputOrNone) {
    const QList<OutputDevice> devices = vc().devices().devices();
    EXPECT_EQ(OutputMenuPresenter::labelFor(devices, 40),
              (OutputMenuPresenter::Label{devices[0].symbolName(), test::isolated("Internal Speakers")}));
    EXPECT_EQ(OutputMenuPresenter::labelFor(devices, 50).name, test::isolated("Earbuds"));
    const OutputMenuPresenter::Label none{"hifispeaker", "No output"};
    // An empty list and an id that is not in the list give the same label, so the capsule has
    // something to show while no output is known.
    EXPECT_EQ(OutputMenuPresenter::labelFor({}, 0), none);
    EXPECT_EQ(OutputMenuPresenter::labelFor(devices, 999), none);

    OutputMenuPresenter presenter;
    presenter.setSound(&sound());
    EXPECT_EQ(presenter.name(), test::isolated("Internal Speakers"));
    // The spy is made after setSound(), so the first label is not counted and the one switch must
    // give exactly one notice.
    QSignalSpy changed(&presenter, &OutputMenuPresenter::labelChanged);
    // The change is made on the server and not through the menu, as when the system or another
    // program switches the output.
    platform.server.setDefaultOutput(50);
    platform.runPending();
    EXPECT_EQ(presenter.name(), test::isolated("Earbuds"));
    EXPECT_EQ(presenter.symbol(), device("earbuds").symbolName());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PanelPartsTest, TheDotShowsOnlyForAnOutputWithItsOwnSettings) {
    OutputMenuPresenter presenter;
    presenter.setSound(&sound());
    EXPECT_FALSE(presenter.hasOwnSettings());
    // Own settings are stored per output, so the key has to be that of the current output for its
    // dot to change. The key is optional and is read here on the condition that an output is in
    // use.
    const QString key = *profiles().currentKey();
    profiles().setOwnSettings(true, key);
    EXPECT_TRUE(presenter.hasOwnSettings());
    profiles().setOwnSettings(false, key);
    EXPECT_FALSE(presenter.hasOwnSettings());
}

TEST_F(PanelPartsTest, TheMenuListsDeviceNamesAndSwitchesTheDefaultOutput) {
    const MenuModel menu = OutputMenuPresenter::menuFor(vc());
    // The rows are indexed below, so a wrong size has to end the test here.
    ASSERT_EQ(menu.size(), 3);
    // Rows name the device itself, not its data source; the default one is checked.
    EXPECT_EQ(menu[0].text, test::isolated("Speakers"));
    EXPECT_TRUE(menu[0].checked);
    EXPECT_FALSE(menu[1].checked);
    EXPECT_EQ(menu[2].text, test::isolated("Living Room Display"));

    // Triggering a row asks for the switch; the server's own default is then read, not the
    // presenter's label, to show that the request arrived.
    menu[1].trigger();
    platform.runPending();
    EXPECT_EQ(platform.server.defaultOutput(), 50u);
    EXPECT_FALSE(vc().errorMessage());
}

TEST_F(PanelPartsTest, ChoosingAnOutputThatHasGoneChangesNothing) {
    // The menu is built while the device still exists, so its last row outlives the device, as in
    // a menu left open while an output is unplugged.
    const MenuModel menu = OutputMenuPresenter::menuFor(vc());
    ASSERT_TRUE(platform.server.removeDevice(60));
    platform.runPending();
    // The log is emptied after the removal, so the count below covers only what the two choices
    // send.
    platform.server.clearCallLog();
    menu[2].trigger();
    OutputMenuPresenter::choose(vc(), 12345);
    platform.runPending();
    EXPECT_EQ(platform.server.defaultOutput(), 40u);
    // An unchanged default alone could also mean a request that was refused. The count of zero
    // shows that none was sent, which is also why there is no error to report.
    EXPECT_EQ(platform.server.callCount({.call = Call::set, .selector = platform::hal::kDefaultOutputDevice}),
              0u);
    EXPECT_FALSE(vc().errorMessage());
}

TEST_F(PanelPartsTest, AFailedSwitchShowsTheErrorLine) {
    PanelPresenter root{platform.defaults};
    root.setSound(&sound());
    // The fault matches only the setting of the default output on the system object, so the rest
    // of the world keeps working and the failure can come from nowhere else.
    platform.server.addFault({.call = Call::set,
                              .object = platform::hal::kSystemObject,
                              .selector = platform::hal::kDefaultOutputDevice,
                              .status = platform::hal::kIllegalOperation});
    OutputMenuPresenter::choose(vc(), 50);
    // The status is a four-character code, printed as its letters, and the whole message is
    // wrapped in isolates.
    EXPECT_EQ(root.errorMessage(), test::isolated("Set default output failed ('nope')"));
}

// ---- Preset bar ------------------------------------------------------------------------

TEST_F(PanelPartsTest, ThePresetBarFollowsThePresetsAndTheOneInForce) {
    PresetBarPresenter bar;
    bar.setSound(&sound());
    EXPECT_FALSE(bar.hasPresets());

    // The menu's first item makes a preset; its button comes in at the end.
    QSignalSpy inserted(bar.buttons(), &QAbstractItemModel::rowsInserted);
    // The second argument is what "Edit Presets…" runs; this test does not trigger that item, so
    // an empty function will do.
    const MenuModel menu = PresetBarPresenter::menuFor(vc(), [] {});
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[1].text, "Edit Presets\u2026");
    menu[0].trigger();
    menu[0].trigger();
    platform.runPending();
    ASSERT_EQ(bar.buttons()->count(), 2);
    // Two insertions, one for each preset, show that buttons are added one at a time and the list
    // is not rebuilt.
    EXPECT_EQ(inserted.count(), 2);
    // The arguments of rowsInserted are the parent, the first row and the last row; the second one
    // being 1 puts the new button after the existing one.
    EXPECT_EQ(inserted.last().at(1).toInt(), 1);
    // The qualifier is needed because the local variable hides the fixture's method of the same
    // name, even inside its own initializer.
    const auto& presets = ControllerFixture::presets().presets();
    EXPECT_EQ(presets[1].name, "Preset 2");
    // None in force: no name, no Save.
    EXPECT_TRUE(bar.hasPresets());
    EXPECT_EQ(bar.activeName(), "");
    EXPECT_FALSE(bar.showsSave());

    // A click switches a preset on, another click on it switches it off, a click on another
    // switches to that one.
    bar.press(presets[0].idText());
    // The bar is up to date as soon as press() returns; no pending work has to run first.
    EXPECT_EQ(bar.activeName(), "Preset 1");
    EXPECT_TRUE(bar.buttons()->rows()[0].item.value<PresetButtonItem>().isActive);
    EXPECT_EQ(bar.buttons()->rows()[0].item.value<PresetButtonItem>().helpText,
              "\u2068Preset 1\u2069 is on. Click to turn it off.");
    EXPECT_EQ(bar.buttons()->rows()[1].item.value<PresetButtonItem>().helpText,
              "Turn on \u2068Preset 2\u2069");
    // Preset 1 is still on at this point: pressing another one switches straight over, with no
    // need to turn the first off.
    bar.press(presets[1].idText());
    EXPECT_EQ(bar.activeName(), "Preset 2");
    bar.press(presets[1].idText());
    EXPECT_EQ(bar.activeName(), "");
    // The stored state is checked too, so an empty name in the bar cannot hide a preset that is
    // still in force.
    EXPECT_FALSE(ControllerFixture::presets().activePreset());
}

TEST_F(PanelPartsTest, SaveShowsWhileTheLevelsDifferFromThePresetInForce) {
    PresetBarPresenter bar;
    bar.setSound(&sound());
    // The new preset takes the present levels but is not in force until it is pressed, and once
    // pressed it matches them, so there is nothing to save yet.
    const QUuid id = vc().makePreset();
    bar.press(id.toString());
    ASSERT_EQ(bar.activeName(), "Preset 1");
    EXPECT_FALSE(bar.showsSave());

    const float level = vc().effectiveLevel(music).volume;
    vc().setVolume(music, 0.3f);
    EXPECT_TRUE(bar.showsSave());
    EXPECT_EQ(bar.saveHelp(),
              "Keep these levels in \u2068Preset 1\u2069. Otherwise they last until it ends.");
    // Save depends on comparing the levels with the preset and not on whether something was
    // touched, so going back to the old level hides it again.
    vc().setVolume(music, level);
    EXPECT_FALSE(bar.showsSave());

    vc().setVolume(music, 0.3f);
    bar.save();
    EXPECT_FALSE(bar.showsSave());
    // The preset itself must now hold 0.3; Save would also vanish if the level had merely gone
    // back.
    EXPECT_EQ(presets().activePreset()->levels.value(music).volume, 0.3f);
}

// ---- Notices ---------------------------------------------------------------------------

TEST_F(PanelPartsTest, OnlyAMissingPermissionShowsItsNotice) {
    PanelNoticesPresenter notices{AudioPermission::shared()};
    using State = AudioPermission::State;
    // The states are set on the shared permission object, which outlives this test; the table ends
    // with allowed, so that is the state left behind.
    for (const auto& [state, shows] : std::vector<std::pair<State, bool>>{{State::unknown, false},
                                                                          {State::asking, false},
                                                                          {State::missing, true},
                                                                          {State::allowed, false}}) {
        AudioPermission::shared().setState(state);
        EXPECT_EQ(notices.showsPermission(), shows) << AudioPermission::stateName(state).toStdString();
    }
}

TEST_F(PanelPartsTest, TheStuckAppNoticeKeepsTheWholeNameAndRetries) {
    PanelNoticesPresenter notices{AudioPermission::shared()};
    notices.setController(&vc());
    EXPECT_EQ(notices.stuckText(), "");
    // Every tap of the music player starts and never runs: it is given up after two tries.
    vc().setVolume(music, 0.5f);
    // The three steps make 4 seconds, enough for both tries to fail. After retry() the same 4
    // seconds are needed again.
    platform.advance(1.5);
    platform.advance(1.0);
    platform.advance(1.5);
    ASSERT_EQ(vc().stuckAppName(), "Music");
    EXPECT_EQ(notices.stuckText(),
              "Mufflin can't change \u2068Music\u2069 right now. Close some apps, then try again.");
    // 300 letters are far more than a notice line holds, so any shortening in the text would make
    // the search fail.
    const QString name(300, QLatin1Char('x'));
    EXPECT_TRUE(PanelNoticesPresenter::stuckTextFor(name).contains(name));

    notices.retry();
    // The text goes at once, before the clock moves, so the notice does not linger while the new
    // tries run.
    EXPECT_EQ(notices.stuckText(), "");
    // Tried again and failing twice again, it comes back.
    platform.advance(1.5);
    platform.advance(1.0);
    platform.advance(1.5);
    EXPECT_EQ(vc().stuckAppName(), "Music");
    EXPECT_NE(notices.stuckText(), "");
}

// ---- Tips ------------------------------------------------------------------------------

TEST_F(PanelPartsTest, AStoredTipThatNamesNoStepShowsNothing) {
    PanelTipCardPresenter card{platform.defaults};
    card.setTips({0, 1, 2});
    TipHighlightPresenter outline{platform.defaults};
    outline.setTip(0);
    // The outline is given its step and its target beforehand, so in the loop only the stored
    // value can keep it hidden.
    outline.setTarget(true);
    // The steps are 0, 1 and 2. The values tried are a missing one, two out of range, a fraction
    // that must not be rounded to a step, and 3, which stands for a finished tour.
    for (const QVariant& stored : {QVariant(), QVariant(4), QVariant(-1), QVariant(1.5), QVariant(3)}) {
        store("panelTip", stored);
        EXPECT_FALSE(card.shows()) << stored.toString().toStdString();
        EXPECT_FALSE(outline.shows()) << stored.toString().toStdString();
    }
    // The same card and outline do show for a valid step, which proves that the stored value was
    // what hid them above.
    store("panelTip", 0);
    EXPECT_TRUE(card.shows());
    EXPECT_TRUE(outline.shows());
}

TEST_F(PanelPartsTest, TheTourGoesStepByStepAndEnds) {
    PanelTipCardPresenter card{platform.defaults};
    card.setTips({0, 1, 2});
    store("panelTip", 0);
    struct Step {
        const char* title;
        const char* counter;
        bool skip;
        const char* button;
    };
    // The counter is the stored step plus one, of the number of tips. The last step has nothing
    // left to skip, so Skip goes and the button reads "Done".
    for (const Step& step : {Step{"Each app has its own volume", "1 of 3", true, "Next"},
                             Step{"Mute, pin and more", "2 of 3", true, "Next"},
                             Step{"Make it yours in Settings", "3 of 3", false, "Done"}}) {
        ASSERT_TRUE(card.shows());
        EXPECT_EQ(card.title(), step.title);
        EXPECT_EQ(card.counter(), step.counter);
        EXPECT_EQ(card.showsSkip(), step.skip);
        EXPECT_EQ(card.nextTitle(), step.button);
        card.next();
    }
    EXPECT_FALSE(card.shows());
    // next() on the last step stores 3, the first number past the steps, and so the tour stays
    // ended; skip() below stores the same value from step 1.
    EXPECT_EQ(platform.defaults.object("panelTip").toInt(), 3);

    // Skip ends the tour from any step; the texts speak of apps to come when none is listed.
    store("panelTip", 1);
    card.skip();
    EXPECT_EQ(platform.defaults.object("panelTip").toInt(), 3);
    // The tour is started again because the card shows no step once 3 is stored.
    store("panelTip", 0);
    card.setHasApps(false);
    EXPECT_EQ(card.title(), "Apps appear here as they play");
    EXPECT_TRUE(card.text().startsWith("Each one gets its own slider. System volume"));
}

TEST_F(PanelPartsTest, AnOutlineShowsOnItsStepOnlyAroundTheTarget) {
    using paneltip::current;
    EXPECT_TRUE(TipHighlightPresenter::showsOutline(PanelTip::slider, true, PanelTip::slider));
    EXPECT_FALSE(TipHighlightPresenter::showsOutline(PanelTip::slider, false, PanelTip::slider));
    EXPECT_FALSE(TipHighlightPresenter::showsOutline(PanelTip::buttons, true, PanelTip::slider));
    TipHighlightPresenter outline{platform.defaults};
    outline.setTip(2);
    store("panelTip", 2);
    // The step matches already, but the outline has not been made a target, and both are needed.
    EXPECT_FALSE(outline.shows());
    outline.setTarget(true);
    EXPECT_TRUE(outline.shows());
    store("panelTip", 3);
    EXPECT_FALSE(outline.shows());
}

// ---- Footer ----------------------------------------------------------------------------

struct FooterTest : PanelPartsTest {
    PanelFooterPresenter footer{platform.defaults};
    // Counts the requests to quit. terminate is replaced in SetUp() so that a quit raises this
    // number and leaves the test process running.
    int terminated = 0;
    void SetUp() override {
        PanelPartsTest::SetUp();
        footer.terminate = [this] { ++terminated; };
    }
    // The panel's visibility is shared by the whole process, so it is closed again here; left
    // open, it would carry over into the next test.
    void TearDown() override { PanelVisibility::shared().setOpen(false); }
};

TEST_F(FooterTest, TheQuestionStandsFiveSecondsFromWhenItWasAsked) {
    footer.askToQuit();
    EXPECT_TRUE(footer.isConfirmingQuit());
    platform.advance(4.9);
    EXPECT_TRUE(footer.isConfirmingQuit());
    // This brings the total to exactly 5 seconds, and at that moment the question is already gone.
    platform.advance(0.1);
    EXPECT_FALSE(footer.isConfirmingQuit());

    // Asked, cancelled and asked again: a full 5 seconds from the last press.
    footer.askToQuit();
    // Three seconds of the first question pass before it is cancelled. If its timer lived on, it
    // would end the second question 2 seconds in, and the check after 4.9 seconds would fail.
    platform.advance(3);
    footer.cancel();
    EXPECT_FALSE(footer.isConfirmingQuit());
    footer.askToQuit();
    platform.advance(4.9);
    EXPECT_TRUE(footer.isConfirmingQuit());
    platform.advance(0.1);
    EXPECT_FALSE(footer.isConfirmingQuit());
    // Letting the question run out or cancelling it must not quit.
    EXPECT_EQ(terminated, 0);
}

TEST_F(FooterTest, ClosingThePanelEndsTheQuestion) {
    // Opened first, so that closing it below is a real change of state.
    PanelVisibility::shared().setOpen(true);
    footer.askToQuit();
    PanelVisibility::shared().setOpen(false);
    EXPECT_FALSE(footer.isConfirmingQuit());
    PanelVisibility::shared().setOpen(true);
    // Opening the panel again must not bring the old question back.
    EXPECT_FALSE(footer.isConfirmingQuit());
}

TEST_F(FooterTest, CtrlQAsksThenQuits) {
    footer.quitShortcut();
    EXPECT_TRUE(footer.isConfirmingQuit());
    EXPECT_EQ(terminated, 0);
    // The second press counts as the answer only because the question is still standing.
    footer.quitShortcut();
    EXPECT_EQ(terminated, 1);

    // Typed once, it goes back to normal by itself; "Quit" quits.
    footer.cancel();
    footer.quitShortcut();
    // The full time passes, so the question is withdrawn and this press leads to no quit.
    platform.advance(5);
    EXPECT_FALSE(footer.isConfirmingQuit());
    footer.quit();
    // One from the double press and one from quit(), which asks nothing; the press that ran out
    // added none.
    EXPECT_EQ(terminated, 2);
}

TEST_F(FooterTest, ThePinKeepsThePanelOpen) {
    EXPECT_EQ(footer.pinSymbol(), "pin");
    EXPECT_EQ(footer.pinHelp(), "Keep Mufflin open on top");
    EXPECT_EQ(footer.pinAccessibleName(), "Keep Mufflin open");
    // The pin is kept as a setting, and the symbol, the help and the accessible name are all read
    // from it, so they change together.
    footer.togglePin();
    EXPECT_EQ(platform.defaults.boolValue("keepsPanelOpen"), true);
    EXPECT_EQ(footer.pinSymbol(), "pin.fill");
    EXPECT_EQ(footer.pinHelp(), "Let Mufflin close when you click away");
    EXPECT_EQ(footer.pinAccessibleName(), "Unpin Mufflin");
    // Whoever writes the setting, the pin follows.
    store("keepsPanelOpen", false);
    EXPECT_FALSE(footer.keepsOpen());
}

} // namespace
} // namespace mufflin
