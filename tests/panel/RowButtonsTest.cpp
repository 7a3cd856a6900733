// The round buttons of a row: the cluster's folding on the scheduler's time, every button's
// face and texts, the call button's rule and press, the boost menu's texts and bounce, and
// the one-time warning before boost or the equaliser goes on.
#include "model/AppListModel.hpp"
#include "panel/ActionCluster.hpp"
#include "panel/BoostMenu.hpp"
#include "panel/CallButtonPresenter.hpp"
#include "panel/MuteButtonPresenter.hpp"
#include "panel/OutputButtonPresenter.hpp"
#include "panel/PinButtonPresenter.hpp"

#include "RowControlsFixture.hpp"

#include <QSignalSpy>

#include <QWindow>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using test::browser;
using test::calls;
using test::music;

// ---- Folding ---------------------------------------------------------------------------

struct ActionClusterFoldTest : ::testing::Test {
    // The fold is handed no clock, yet platform.advance() moves its time, so the platform is
    // declared first: it exists before the fold is made and outlives it. The spy comes last
    // because it connects to the fold as it is constructed.
    test::TestPlatform platform;
    ActionClusterFold fold;
    QSignalSpy changes{&fold, &ActionClusterFold::expandedChanged};
};

// The exit starts a wait of 0.25 s and the return at 0.2 s calls it off. isFolding() tells whether
// such a wait is running, which isExpanded() can't show, as the cluster stays open during it.
TEST_F(ActionClusterFoldTest, ComingBackWithinAQuarterSecondKeepsItOpenWithoutAFold) {
    fold.hoverChanged(true);
    EXPECT_TRUE(fold.isExpanded());
    fold.hoverChanged(false);
    platform.advance(0.2);
    fold.hoverChanged(true);
    EXPECT_FALSE(fold.isFolding());
    // This goes on to 1.2 s after the exit, well past the 0.25 s mark, so a wait that was merely
    // hidden and not cancelled would fold the cluster here.
    platform.advance(1.0);
    EXPECT_TRUE(fold.isExpanded());
    EXPECT_EQ(changes.count(), 1) << "expanded once, never folded";
}

// A second exit restarts the wait instead of adding one. With exits at 0 and 0.1 s the fold is due
// at 0.35 s: still open at 0.3 s, when the first wait would have run out, and closed at 0.36 s.
TEST_F(ActionClusterFoldTest, TwoExitsLeaveOneFoldAQuarterSecondAfterTheSecond) {
    fold.hoverChanged(true);
    fold.hoverChanged(false);
    platform.advance(0.1);
    fold.hoverChanged(false);
    platform.advance(0.2); // 0.3 s after the first exit
    EXPECT_TRUE(fold.isExpanded());
    platform.advance(0.06);
    EXPECT_FALSE(fold.isExpanded());
    EXPECT_FALSE(fold.isFolding());
    // One change for the expansion and one for the fold; a second wait left running must not
    // announce another.
    EXPECT_EQ(changes.count(), 2) << "one fold";
}

// A press opens the cluster but, unlike the pointer coming back, doesn't cancel a wait. The exit
// is at 0 and the press at 0.1 s, so the fold still comes at 0.25 s, and the check at 0.26 s finds
// it closed.
TEST_F(ActionClusterFoldTest, APressExpandsAndLeavesAWaitingFoldAlone) {
    fold.press();
    EXPECT_TRUE(fold.isExpanded()) << "no hover needed";
    EXPECT_FALSE(fold.isFolding());

    fold.hoverChanged(false);
    platform.advance(0.1);
    fold.press();
    EXPECT_TRUE(fold.isFolding());
    platform.advance(0.16);
    EXPECT_FALSE(fold.isExpanded());
    // The second press finds the cluster already expanded and so adds no change to the two of
    // opening and folding.
    EXPECT_EQ(changes.count(), 2);
}

// ---- Faces and texts -------------------------------------------------------------------

TEST(RoundButtonTablesTest, FacesAndTextsNameTheActionAPressTakes) {
    using Face = RoundButtonPresenter::Face;
    using Texts = RoundButtonPresenter::Texts;
    const auto off = RoundIconStyle::Off, on = RoundIconStyle::On, mutedTint = RoundIconStyle::Muted,
               feature = RoundIconStyle::Feature;
    // One case of the table: what a presenter's static functions return beside what is expected.
    // Faces are written as symbol, tint, hue, glassID and texts as help (the tip), then label, so
    // the order of the strings in a row matters.
    struct Row {
        const char* what;
        Face face;
        Texts texts;
        Face expectedFace;
        Texts expectedTexts;
    };
    const QString name = QStringLiteral("Music");
    const Row rows[] = {
        {"mute, muted",
         MuteButtonPresenter::faceFor(true),
         MuteButtonPresenter::textsFor(true, name),
         {"speaker.slash.fill", mutedTint, "", "mute"},
         {"Unmute Music", "Unmute Music"}},
        {"mute, playing",
         MuteButtonPresenter::faceFor(false),
         MuteButtonPresenter::textsFor(false, "the System"),
         {"speaker.slash", off, "", "mute"},
         {"Mute the System", "Mute the System"}},
        {"pin, pinned",
         PinButtonPresenter::faceFor(true),
         PinButtonPresenter::textsFor(true, name),
         {"pin.fill", on, "", "pin"},
         {"Unpin Music", "Unpin Music"}},
        // Only the tip says where the app goes.
        {"pin, not pinned",
         PinButtonPresenter::faceFor(false),
         PinButtonPresenter::textsFor(false, name),
         {"pin", off, "", "pin"},
         {"Pin Music to the top", "Pin Music"}},
        {"call, counts",
         CallButtonPresenter::faceFor(false),
         CallButtonPresenter::textsFor(false, name),
         {"phone.fill", feature, "yellow", "calls"},
         {"Stop turning other apps down for \u2068Music\u2069", "Ignore \u2068Music\u2069 during calls"}},
        {"call, ignored",
         CallButtonPresenter::faceFor(true),
         CallButtonPresenter::textsFor(true, name),
         {"phone", off, "", "calls"},
         {"Turn other apps down while \u2068Music\u2069 uses the microphone",
          "Turn others down for \u2068Music\u2069"}},
        {"output, routed",
         OutputButtonPresenter::faceFor(true),
         OutputButtonPresenter::textsFor("Earbuds", name),
         {"hifispeaker.fill", on, "", "output"},
         {"Music plays on \u2068Earbuds\u2069", "Output for Music"}},
        {"output, default",
         OutputButtonPresenter::faceFor(false),
         OutputButtonPresenter::textsFor(std::nullopt, name),
         {"hifispeaker", off, "", "output"},
         {"Choose where Music plays", "Output for Music"}},
        {"boost, louder and EQ",
         BoostMenuPresenter::faceFor(true, true),
         {},
         {"bolt.fill", feature, "orange", "boost"},
         {}},
        {"boost, EQ only",
         BoostMenuPresenter::faceFor(false, true),
         {},
         {"slider.vertical.3", feature, "teal", "boost"},
         {}},
        {"boost, off", BoostMenuPresenter::faceFor(false, false), {}, {"bolt", off, "", "boost"}, {}},
    };
    for (const Row& row : rows) {
        // Names the row in a failure. With EXPECT the loop goes on, so one wrong row doesn't hide
        // the others.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.face.symbol, row.expectedFace.symbol);
        EXPECT_EQ(row.face.tint, row.expectedFace.tint);
        EXPECT_EQ(row.face.hue, row.expectedFace.hue);
        EXPECT_EQ(row.face.glassID, row.expectedFace.glassID);
        EXPECT_EQ(row.texts.help, row.expectedTexts.help);
        EXPECT_EQ(row.texts.label, row.expectedTexts.label);
    }
}

TEST(RoundButtonTablesTest, BoostMenuTexts) {
    // 0.125 is exact in binary, so 12.5% is a true tie and must round up to 13, not to the even
    // 12.
    const std::pair<double, const char*> amounts[] = {
        {0.125, "Louder (+13%)"}, {0.1, "Louder (+10%)"}, {0.05, "Louder (+5%)"}, {1.0, "Louder (+100%)"}};
    for (const auto& [amount, text] : amounts)
        EXPECT_EQ(BoostMenuPresenter::louderTextFor(amount), text) << amount;
    // A preset's name needs all three gains to match: 0.01 in the last one is enough to turn "More
    // bass" into "Custom".
    const std::pair<EQ, const char*> gains[] = {{EQ{6, 0, 0}, "EQ (More bass)"},
                                                {EQ{6, 0, 0.01}, "EQ (Custom)"},
                                                {EQ{0, 0, 0}, "EQ (Flat)"},
                                                {eqpreset::eq(EQPreset::voice), "EQ (Voice)"},
                                                {eqpreset::eq(EQPreset::bright), "EQ (Bright)"},
                                                {eqpreset::eq(EQPreset::warm), "EQ (Warm)"}};
    for (const auto& [eq, text] : gains)
        EXPECT_EQ(BoostMenuPresenter::eqTextFor(eq), text);

    // The titles follow the amount and the gains even while both features are off, which is what
    // the empty boxes in the outline stand for.
    BoostMenuPresenter menu;
    menu.setTarget("Music");
    menu.setAmount(0.125);
    menu.setEQ(EQ{6, 0, 0});
    EXPECT_EQ(menu.helpText(), "Boost Music");
    EXPECT_EQ(menu.accessibilityLabel(), "Boost Music");
    EXPECT_EQ(menumodel::outline(menu.menu()), (QStringList{"[ ] Louder (+13%)", "[ ] EQ (More bass)"}));
}

// A bounce is counted on the step from off to on once the component is complete. The state set
// before that is how the row starts out and must not animate.
TEST(RoundButtonTablesTest, LouderBouncesEachTimeItGoesOnAfterTheFirstDisplay) {
    BoostMenuPresenter menu;
    QSignalSpy bounces(&menu, &BoostMenuPresenter::bounceChanged);
    menu.setIsLouder(true); // how it was when the row appeared
    // No QML engine creates this presenter, so the test makes the call that would end its setup.
    menu.componentComplete();
    EXPECT_EQ(menu.bounce(), 0);
    menu.setIsEQOn(true);
    menu.setIsLouder(false);
    EXPECT_EQ(menu.bounce(), 0) << "off and the equaliser never bounce";
    menu.setIsLouder(true);
    // Setting the same value again is no step, so the count stays at 1 and the signal is sent
    // once.
    menu.setIsLouder(true);
    EXPECT_EQ(menu.bounce(), 1);
    EXPECT_EQ(bounces.count(), 1);
}

// ---- With the model --------------------------------------------------------------------

struct RowButtonsTest : test::RowControlsFixture {};

// The button gets its app before ducking goes on, so both later checks prove that it follows the
// setting and the process by itself, without another setApp().
TEST_F(RowButtonsTest, TheCallButtonShowsWhileDuckingIsOnAndTheAppUsesTheMicrophone) {
    CallButtonPresenter button;
    button.setApp(vc().apps()->find(calls));
    EXPECT_FALSE(button.isShown()) << "ducking is off";

    setDucking(true);
    EXPECT_TRUE(button.isShown()) << "the setting shows it without a new button";
    platform.server.setProcessRunning(platform.server.processWithPID(733), false, false);
    platform.runPending();
    EXPECT_FALSE(button.isShown()) << "it stopped using the microphone";
}

// The face shows the present state while the label names what the next press does: once ignored,
// the symbol is the hollow phone and the label offers to turn others down. Two presses lead back
// to the start.
TEST_F(RowButtonsTest, ACallButtonPressStoresTheOppositeOfWhatItShows) {
    setDucking(true);
    CallButtonPresenter button;
    button.setApp(vc().apps()->find(calls));
    EXPECT_EQ(button.symbol(), "phone.fill");

    button.press();
    EXPECT_TRUE(vc().callIgnoredAppIDs().contains(calls));
    EXPECT_TRUE(button.isIgnored());
    EXPECT_EQ(button.symbol(), "phone");
    EXPECT_EQ(button.accessibilityLabel(), "Turn others down for \u2068Calls\u2069");
    button.press();
    EXPECT_FALSE(vc().callIgnoredAppIDs().contains(calls));
    EXPECT_EQ(button.symbol(), "phone.fill");
}

// ---- The warning before boost or the equaliser goes on -----------------------------------

struct BoostWarningTest : test::RowControlsFixture {
    // The menu is made with the fixture, but its switches need the sound model, so they are set
    // after the base SetUp() has run.
    BoostMenuPresenter menu;
    void SetUp() override {
        RowControlsFixture::SetUp();
        menu.setSwitches(BoostSwitches::app(sound(), music));
    }
    // Tells absent from stored, not true from false: a stored false would count as accepted here,
    // so declining has to write nothing at all.
    bool accepted() { return platform.defaults.object("acceptedBoostTerms").isValid(); }
    AppVolume level() { return vc().effectiveLevel(music); }
};

// switchFeature() just opens the question; the level changes when the answer comes. The ASSERT
// makes sure a question is open before it is answered.
TEST_F(BoostWarningTest, DecliningStoresNothingAndChangesNothing) {
    menu.switchFeature(BoostSwitches::Feature::louder, true);
    ASSERT_EQ(prompter.features(), QStringList{"boost"});
    prompter.answer(false);
    EXPECT_FALSE(accepted()) << "the setting stays absent";
    EXPECT_FALSE(level().isBoosted);
}

TEST_F(BoostWarningTest, AcceptingStoresItOnceAndTurnsTheFeatureOn) {
    menu.switchFeature(BoostSwitches::Feature::louder, true);
    prompter.answer(true);
    EXPECT_TRUE(platform.defaults.boolForKey("acceptedBoostTerms"));
    EXPECT_TRUE(level().isBoosted);

    // Boost goes off first so that turning it on is a real change, which now happens at once with
    // no question between.
    menu.switchFeature(BoostSwitches::Feature::louder, false);
    menu.switchFeature(BoostSwitches::Feature::louder, true);
    EXPECT_TRUE(prompter.open.isEmpty()) << "asked once only";
    EXPECT_TRUE(level().isBoosted);
}

// Both features share one stored acceptance, whichever of them asked for it.
TEST_F(BoostWarningTest, AcceptingForTheEqualiserAlsoCoversBoost) {
    menu.switchFeature(BoostSwitches::Feature::eq, true);
    ASSERT_EQ(prompter.features(), QStringList{"EQ"});
    prompter.answer(true);
    EXPECT_TRUE(level().isEQOn);
    menu.switchFeature(BoostSwitches::Feature::louder, true);
    EXPECT_TRUE(prompter.open.isEmpty());
    EXPECT_TRUE(level().isBoosted);
}

TEST_F(BoostWarningTest, TheMenusWarningIsModalToItsWindowAndWaitsAloneForItsAnswer) {
    QWindow panel;
    // The window given here travels with the menu's items to the question, whose `over` is
    // compared by address below; the window needn't be shown.
    const MenuModel items = menu.menu(&panel);
    menumodel::find(items, menu.louderText())->trigger();
    // Clicks meanwhile, here or on another row's menu, ask nothing more and change nothing.
    menumodel::find(items, menu.eqText())->trigger();
    // A separate presenter for another app shows that the wait is shared by the menus and not kept
    // by each one.
    BoostMenuPresenter other;
    other.setSwitches(BoostSwitches::app(sound(), test::game));
    other.switchFeature(BoostSwitches::Feature::louder, true);
    ASSERT_EQ(prompter.features(), QStringList{"boost"});
    EXPECT_EQ(prompter.open.at(0).over, &panel);
    EXPECT_FALSE(vc().effectiveLevel(test::game).isBoosted);
    prompter.answer(false);
    // Answered, the next click asks again.
    other.switchFeature(BoostSwitches::Feature::louder, true);
    // Declining stored nothing, so this click has to ask. The list holds open questions, and a
    // single entry shows that the clicks made during the wait were dropped, not queued.
    EXPECT_EQ(prompter.features(), QStringList{"boost"});
}

TEST_F(BoostWarningTest, TurningOffNeverAsks) {
    // Turned on through the model directly, which asks nothing, so the equaliser is on while no
    // acceptance is stored.
    vc().toggleEQ(music);
    menu.switchFeature(BoostSwitches::Feature::eq, false);
    EXPECT_TRUE(prompter.open.isEmpty());
    EXPECT_FALSE(level().isEQOn);
    EXPECT_FALSE(accepted());
}

// While the question is open, something else (a preset, a trigger, the settings) may turn
// the feature on; accepting then must not turn it off again.
TEST_F(BoostWarningTest, AcceptingSetsTheFeatureOnEvenWhenItWentOnMeanwhile) {
    menu.switchFeature(BoostSwitches::Feature::louder, true);
    // Had the answer toggled, boost would go from on back to off here; it has to set the value
    // that was asked for.
    vc().toggleBoost(music);
    prompter.answer(true);
    EXPECT_TRUE(level().isBoosted);
}

TEST_F(BoostWarningTest, AnAnswerAfterTheTargetWentChangesNothingElse) {
    menu.switchFeature(BoostSwitches::Feature::louder, true);
    // The controller goes while the question is open, so the answer must cope without its target.
    // From here on level() can't be used, as it reads through the controller; the stored setting
    // belongs to the platform and can still be checked.
    controller.reset();
    prompter.answer(true);
    EXPECT_TRUE(accepted()) << "the user did accept";
}

TEST_F(BoostWarningTest, TheSettingsInForceAreTheOnesOfTheMomentTheItemWasChosen) {
    // Stored beforehand so that the switches below act at once and no question comes between.
    platform.defaults.set("acceptedBoostTerms", true);
    BoostMenuPresenter systemMenu;
    systemMenu.setSwitches(BoostSwitches::settingsInForce(sound()));
    systemMenu.switchFeature(BoostSwitches::Feature::louder, true);
    EXPECT_TRUE(profiles().global().isLouder);

    // An output's own settings, by its key; it gets them at its first switch.
    const QString earbuds = device("earbuds").key();
    BoostMenuPresenter outputMenu;
    outputMenu.setSwitches(BoostSwitches::output(sound(), earbuds));
    // The equaliser is used because louder is already on in the global settings from the step
    // above; the global equaliser staying off then proves that the change went to the output
    // alone.
    outputMenu.switchFeature(BoostSwitches::Feature::eq, true);
    EXPECT_TRUE(profiles().settings(SoundTarget::output(earbuds)).isEQOn);
    EXPECT_FALSE(profiles().global().isEQOn);
}

} // namespace
} // namespace mufflin
