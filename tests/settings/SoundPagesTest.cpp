// The sound pages' decisions, on the volume model over a small simulated machine: the
// shared sound target bar, EQ (with the response curve's numbers), Boost, Outputs, Calls,
// Apps and Breaks. The boost warning and the application chooser are answered by the test.
#include "settings/ApplicationChooser.hpp"
#include "settings/AppsPage.hpp"
#include "settings/BoostPage.hpp"
#include "settings/BreakTimeline.hpp"
#include "settings/CallsPage.hpp"
#include "settings/EQCurve.hpp"
#include "settings/EQPage.hpp"
#include "settings/OutputsPage.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/SoundTargetBar.hpp"
#include "toolkit/AppIconCache.hpp"

#include "support/ControllerFixture.hpp"
#include "support/FakeBoostTermsPrompter.hpp"
#include "support/SceneBuilder.hpp"

#include <QApplication>
#include <QMessageBox>

#include <QWindow>
#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mufflin;
using ::testing::ElementsAre;

namespace {

// The simulated machine most of these tests start from. Speakers is the default output, so it is
// the one shown as playing, and Phones is the second, idle output. Podcasts and Atlas are
// installed but not running, which lets the chooser tests tell installed apps from running ones.
test::SceneBuilder machine() {
    return test::SceneBuilder::pickableApps()
        .installed("Podcasts", "org.example.podcasts")
        .installed("Atlas", "org.example.atlas")
        .speakers()
        .output(41, "phones", "Phones", {{"transport", "usb "}})
        .defaultOutput("speakers");
}

// Shared setup for tests that need a controller. Member order matters: installedWarning holds the
// prompter in place for the test's lifetime, so warning has to be constructed before it and
// destroyed after it.
struct SoundPagesTest : test::ControllerFixture {
    test::FakeBoostTermsPrompter warning;
    ScopedBoostTermsPrompter installedWarning{warning};
    std::unique_ptr<SettingsPresenter> presenter;
    AppIconCache icons{platform.workspace};

    void SetUp() override {
        // The machine and the pinned app are put in place here, ahead of open(), so a test can
        // still add its own defaults before the controller exists.
        ASSERT_TRUE(machine().loadWorld(platform));
        platform.defaults.set("pinnedApps", QStringList{"org.example.sync"}); // a known background app
    }
    // Has to run before anything that uses profiles(), controller or presenter. The flat EQ it
    // stores lets a test read any later gain as a change it made itself, and makes "flat" the
    // selected preset at the start.
    SettingsPresenter& open() {
        make();
        // A new install starts on the bass lift; these tests start flat.
        SoundSettings global = profiles().global();
        global.eq = EQ{};
        profiles().setGlobal(global);
        presenter = std::make_unique<SettingsPresenter>(platform.defaults, sound());
        return *presenter;
    }
    // Both keys are looked up by position in the output list, so they hold only while Speakers is
    // first and Phones second. A test that reorders or forgets outputs has to save the key
    // beforehand.
    QString speakersKey() { return profiles().outputs().at(0).id; }
    QString phonesKey() { return profiles().outputs().at(1).id; }
    bool accepted() { return platform.defaults.boolForKey("acceptedBoostTerms"); }
};

// Reduces menu entries to their titles, with a dash standing for each separator, so one list
// comparison checks texts, order and dividers together.
QStringList titles(const QVariantList& entries) {
    QStringList list;
    for (const QVariant& e : entries) {
        const QVariantMap m = e.toMap();
        list << (m.value("separator").toBool() ? QStringLiteral("—") : m.value("title").toString());
    }
    return list;
}

// A missing id records a failure but does not stop the test; the caller goes on with an empty row,
// so the comparison after it will probably fail as well.
AppSettingsRow rowOf(const QList<AppSettingsRow>& rows, const QString& id) {
    for (const AppSettingsRow& r : rows)
        if (r.id() == id) return r;
    ADD_FAILURE() << "no row " << id.toStdString();
    return {};
}

} // namespace

// ---- Sound target bar --------------------------------------------------------------------

TEST_F(SoundPagesTest, TheTargetBarListsTheOutputsMarksThePlayingOneAndSaysWhoUsesTheSettings) {
    SoundTargetBar bar;
    bar.setPresenter(&open());
    // The characters U+2068 and U+2069 are Unicode isolates around a device name, so that a
    // right-to-left name cannot reorder the text beside it. Fixed words such as Global carry none.
    EXPECT_EQ(titles(bar.entries()),
              (QStringList{"Global", "—", "\u2068Speakers\u2069 (playing)", test::isolated("Phones")}));
    EXPECT_EQ(bar.chosenTitle(), "Global");
    EXPECT_EQ(bar.caption(), "Used by 2 outputs without their own settings.");

    // Index 3 counts the divider too: Global is 0, the divider 1, Speakers 2 and Phones 3.
    bar.choose(bar.entries().at(3).toMap()); // Phones, which follows the global settings
    EXPECT_EQ(presenter->target(), SoundTarget::output(phonesKey()));
    EXPECT_EQ(bar.caption(),
              "\u2068Phones\u2069 uses the global settings. Changing anything here gives it its own.");
    EXPECT_EQ(SoundTargetBar::usageCaption(profiles(), SoundTarget::global()),
              "Used by 2 outputs without their own settings.");

    // A change made on the page gives it its own settings.
    BoostPage boost;
    boost.setPresenter(presenter.get());
    // Phones had no settings of its own, so this write creates them. That is why the count for the
    // global settings falls from two outputs to one below.
    boost.setAmount(0.3);
    EXPECT_EQ(bar.caption(), "Only for \u2068Phones\u2069.");
    EXPECT_EQ(SoundTargetBar::usageCaption(profiles(), SoundTarget::global()),
              "Used by 1 output without its own settings.");
    // An output that is not known gets an empty caption rather than a count or a wrong name.
    EXPECT_EQ(SoundTargetBar::usageCaption(profiles(), SoundTarget::output("gone")), "");
    // Choosing the divider has to leave the target as it was, which is Phones from the step above.
    bar.choose(bar.entries().at(1).toMap()); // the divider
    EXPECT_EQ(presenter->target(), SoundTarget::output(phonesKey()));
}

TEST_F(SoundPagesTest, TheTargetBarChoosesTheEntryShownThoughTheOutputsChangedWhileItsMenuWasOpen) {
    SoundTargetBar bar;
    bar.setPresenter(&open());
    // This copy stands for the menu as the user sees it. Later choices use its entries, not a
    // fresh list.
    const QVariantList shown = bar.entries();
    ASSERT_EQ(titles(shown),
              (QStringList{"Global", "—", "\u2068Speakers\u2069 (playing)", test::isolated("Phones")}));
    // Saved now because phonesKey() goes by position and would return Speakers once the two are
    // swapped.
    const QString phones = phonesKey();

    // The outputs come in another order: Phones is still the one chosen.
    profiles().setOutputs({profiles().outputs().at(1), profiles().outputs().at(0)});
    // After the swap, index 3 of a fresh list would be Speakers. Getting Phones shows that the
    // entry itself identifies its output and its position plays no part.
    bar.choose(shown.at(3).toMap());
    EXPECT_EQ(presenter->target(), SoundTarget::output(phones));
    bar.choose(shown.at(0).toMap());
    EXPECT_TRUE(presenter->target().isGlobal());

    // An output forgotten meanwhile is not chosen, nor is the one now in its place.
    profiles().forget(phones);
    // The target was global before this call and stays so: an entry whose output is gone changes
    // nothing.
    bar.choose(shown.at(3).toMap());
    EXPECT_TRUE(presenter->target().isGlobal());
}

TEST_F(SoundPagesTest, SummariesOfTheGlobalRowAndOfOutputs) {
    open();
    // An empty optional asks for the global row and a key asks for that output, so both kinds of
    // summary come from the same function.
    const auto summary = [&](std::optional<QString> key) {
        return SoundTargetBar::targetSummary(profiles(), key);
    };
    EXPECT_EQ(summary(std::nullopt), "For outputs without their own \u00B7 No boost or EQ");
    EXPECT_EQ(summary(phonesKey()), "Uses the global settings");
    // The update gives Phones its own settings, which start from the flat global gains. Turning
    // the EQ on without touching a band therefore reads "EQ Flat".
    profiles().update(SoundTarget::output(phonesKey()), [](SoundSettings& s) {
        s.isLouder = true;
        s.boostAmount = 0.2;
        s.isEQOn = true;
    });
    EXPECT_EQ(summary(phonesKey()), "Louder +20% \u00B7 EQ Flat");
    // The stored amount stays at 0.2, yet the summary drops the boost, because the switch decides
    // whether it is shown. Treble at 0.5 matches no preset, hence "Custom".
    profiles().update(SoundTarget::output(phonesKey()), [](SoundSettings& s) {
        s.isLouder = false;
        s.eq.treble = 0.5;
    });
    EXPECT_EQ(summary(phonesKey()), "EQ Custom");
}

// ---- EQ ------------------------------------------------------------------------------------

TEST(EQCurveTest, TheCurveIsTheEnginesResponseOverALogarithmicAxis) {
    // Three different gains, one of them negative and one fractional, so that swapped bands or a
    // lost sign would show in the samples and in the label.
    const EQ gains{6, -3, 4.5};
    const QList<double> samples = eqcurve::samples(gains);
    ASSERT_EQ(samples.size(), 161);
    EXPECT_DOUBLE_EQ(eqcurve::frequency(0), 20);
    EXPECT_NEAR(eqcurve::frequency(160), 20000, 1e-6);
    // On a logarithmic axis the middle sample is the geometric mean of the ends: 20 times the
    // square root of 1000, about 632 Hz, where a linear axis would give 10010 Hz.
    EXPECT_NEAR(eqcurve::frequency(80), 20 * std::sqrt(1000.0), 1e-9);
    // The drawn curve is compared with eqResponse at 48000 Hz for both ends and three points
    // between, so the picture cannot drift away from that function.
    for (int i : {0, 40, 80, 120, 160})
        EXPECT_DOUBLE_EQ(samples.at(i), eqResponse(gains, eqcurve::frequency(i), 48000)) << i;
    // Bass lifts the low end, treble the top.
    EXPECT_GT(samples.at(0), 5);
    // The bound lies below the 4.5 dB treble gain because the response need not have reached the
    // full gain at the last sample.
    EXPECT_GT(samples.at(160), 3.5);
    EXPECT_EQ(eqcurve::accessibleLabel(gains), "Bass +6 dB, Mids -3 dB, Treble +4.5 dB");
    EXPECT_EQ(eqcurve::accessibleLabel({}), "Bass 0 dB, Mids 0 dB, Treble 0 dB");
}

TEST(EQCurveTest, TheRangeGrowsInStepsOfSixAndStaysBoundedForDamagedGains) {
    const double inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        // The range is the smallest multiple of six that covers the peak, at least 12 and at most
        // 48. So 12 stays at 12 while 12.1 moves up to 18. Infinity takes the upper limit, and
        // NaN, which compares false with everything, has to end at the lower one.
        double peak, range;
    } cases[]{{0, 12}, {12, 12}, {12.1, 18}, {30, 30}, {1e300, 48}, {inf, 48}, {nan, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(eqcurve::range(c.peak), c.range) << c.peak;
    // The grid runs evenly to both sides of zero: a range of 18 gives three steps each way plus
    // zero, seven levels.
    EXPECT_THAT(eqcurve::gridLevels(18), ElementsAre(-18, -12, -6, 0, 6, 12, 18));
    EXPECT_EQ(eqcurve::gridLabel(0), "0 dB");
    EXPECT_EQ(eqcurve::gridLabel(12), "+12");
    EXPECT_EQ(eqcurve::gridLabel(-6), "-6");

    // Damaged stored gains: no hang, no overflow, a bounded grid.
    for (const EQ& damaged : {EQ{1e300, 0, 0}, EQ{inf, nan, -1e300}, EQ{nan, nan, nan}}) {
        const double range = eqcurve::range(eqcurve::peak(eqcurve::samples(damaged)));
        EXPECT_LE(range, eqcurve::largestRange);
        // Seventeen is the count at the largest range: 48 / 6 = 8 steps on each side, plus the
        // zero line. The next check passes a huge range directly, so gridLevels has to keep the
        // limit itself.
        EXPECT_LE(eqcurve::gridLevels(range).size(), 17);
        EXPECT_LE(eqcurve::gridLevels(1e300).size(), 17);
    }
    // Infinity becomes 0 here, the same as NaN, and is not pulled to the nearest limit; the finite
    // 3 passes through.
    EXPECT_EQ(eqcurve::sanitized(EQ{nan, inf, 3}), (EQ{0, 0, 3}));
}

TEST_F(SoundPagesTest, EQPresetsAndBandsChangeTheChosenTargetOnly) {
    EQPage page;
    page.setPresenter(&open());
    // Collects every selected chip instead of the first, so two chips lit at once would fail the
    // comparison.
    const auto selected = [&] {
        QStringList names;
        for (const EQPresetChip& p : page.presets())
            if (p.selected) names << p.name;
        return names;
    };
    EXPECT_EQ(selected(), QStringList{"flat"});
    EXPECT_FALSE(page.showsCustom());

    presenter->choose(SoundTarget::output(phonesKey())); // follows the global settings
    page.choosePreset("moreBass");
    EXPECT_EQ(selected(), QStringList{"moreBass"});
    // Choosing a preset gave Phones its own copy. Reading through own also proves that the gains
    // are not just the global ones showing through.
    EXPECT_EQ(profiles().knownOutput(phonesKey())->own->eq, (EQ{6, 0, 0}));
    EXPECT_EQ(profiles().global().eq, EQ{}); // untouched
    EXPECT_FALSE(page.isEQOn());             // a chip changes only the gains
    EXPECT_TRUE(warning.open.isEmpty());

    // Bands are numbered 0 for bass, 1 for mids and 2 for treble. One changed band is enough to
    // leave the preset, so no chip stays selected.
    page.setBand(2, 0.5);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_TRUE(page.showsCustom());
    page.setBand(1, 40); // clamped to the slider's range
    EXPECT_EQ(profiles().knownOutput(phonesKey())->own->eq, (EQ{6, 12, 0.5}));
    EXPECT_EQ(page.curveLabel(), "Bass +6 dB, Mids +12 dB, Treble +0.5 dB");
}

TEST_F(SoundPagesTest, DamagedStoredGainsShowWithinTheSlidersRange) {
    EQPage page;
    page.setPresenter(&open());
    SoundSettings global = profiles().global();
    // Written through the profiles, past the clamping that setBand does, as damaged stored
    // settings would be. Finite values go to the nearest limit, 1e300 to 12 and -40 to -12, while
    // NaN becomes 0.
    global.eq = EQ{1e300, std::numeric_limits<double>::quiet_NaN(), -40};
    profiles().setGlobal(global);
    EXPECT_EQ(page.shownGains(), (EQ{12, 0, -12}));
    EXPECT_TRUE(page.showsCustom());
}

TEST_F(SoundPagesTest, TurningTheEQOnAsksOnceCancelStoresNothingAndAcceptTurnsItOn) {
    EQPage page;
    page.setPresenter(&open());
    page.setEQOn(true);
    EXPECT_EQ(warning.open.size(), 1);
    EXPECT_EQ(warning.open.at(0).feature, "EQ");
    EXPECT_TRUE(page.isAsking());
    page.setEQOn(true); // a second click while it asks does not ask again
    EXPECT_EQ(warning.open.size(), 1);
    // Declining must not record an acceptance, otherwise the next attempt would turn the EQ on
    // without asking.
    warning.answer(false);
    EXPECT_FALSE(page.isEQOn());
    EXPECT_FALSE(accepted());

    // Asks again, since the first answer was no.
    page.setEQOn(true);
    // Meanwhile the panel turns it on; accepting leaves it on rather than flipping it off.
    profiles().toggleEQ(SoundTarget::global());
    warning.answer(true);
    EXPECT_TRUE(page.isEQOn());
    EXPECT_TRUE(accepted());

    // Off never asks; on no longer asks, on either page.
    page.setEQOn(false);
    EXPECT_FALSE(page.isEQOn());
    page.setEQOn(true);
    BoostPage boost;
    boost.setPresenter(presenter.get());
    // Acceptance is kept in one setting for both features, so agreeing on the EQ page also covers
    // boost.
    boost.setLouder(true);
    EXPECT_TRUE(warning.open.isEmpty());
    EXPECT_TRUE(page.isEQOn());
    EXPECT_TRUE(boost.isLouder());
}

// ---- Boost -----------------------------------------------------------------------------------

TEST(BoostPageTest, TheAmountInDecibels) {
    // The expected texts fit 40 times log10(1 + amount), rounded to one decimal: 0.5 gives 40 ×
    // log10(1.5) = 7.04, shown as +7.0 dB. A negative amount counts as 0.
    struct Case {
        double amount;
        const char* text;
    } cases[]{{0.05, "+0.8 dB"}, {0.1, "+1.7 dB"}, {0.5, "+7.0 dB"}, {1.0, "+12.0 dB"}, {-1, "+0.0 dB"}};
    for (const Case& c : cases)
        EXPECT_EQ(BoostPage::decibelText(c.amount), c.text) << c.amount;
}

TEST_F(SoundPagesTest, BoostAsksForTheWarningKeepsTheTargetOfTheClickAndLearnMoreStoresNothing) {
    BoostPage page;
    page.setPresenter(&open());
    page.setLouder(true);
    ASSERT_EQ(warning.open.size(), 1);
    EXPECT_EQ(warning.open.at(0).feature, "boost");
    // The user switches the target while the warning is open: the answer goes to the one clicked.
    presenter->choose(SoundTarget::output(phonesKey()));
    warning.answer(true);
    EXPECT_TRUE(profiles().global().isLouder);
    // Phones must still follow the global settings: the answer neither went to the newly chosen
    // target nor gave it a copy of its own.
    EXPECT_FALSE(profiles().knownOutput(phonesKey())->own.has_value());

    // The target is now Phones, so the amount, limited from 2 to 1.0, lands in its own settings
    // and the global amount keeps its 0.1.
    page.setAmount(2); // the slider's top
    EXPECT_EQ(profiles().knownOutput(phonesKey())->own->boostAmount, 1.0);
    EXPECT_EQ(page.detail(), "+12.0 dB");
    EXPECT_EQ(profiles().global().boostAmount, 0.1);

    // Cleared first, because the acceptance above would otherwise hide a write made by
    // learnMore().
    platform.defaults.remove("acceptedBoostTerms");
    page.learnMore();
    // The box is found among the visible top-level windows, which works only because learnMore()
    // returns while it is still open. Accepting it has to leave the setting absent, not merely
    // false.
    QMessageBox* about = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) about = box;
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), "About boost");
    about->accept();
    EXPECT_FALSE(platform.defaults.contains("acceptedBoostTerms"));
}

// ---- Outputs ---------------------------------------------------------------------------------

TEST_F(SoundPagesTest, OutputRowsAndTheirMenus) {
    OutputsPage page;
    page.setPresenter(&open());
    const OutputRow global = page.globalRow();
    EXPECT_EQ(global.name, "Global settings");
    EXPECT_EQ(global.symbol, "globe");
    EXPECT_FALSE(global.followsGlobal);
    const QList<OutputRow> rows = page.outputRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows.at(0).isPlaying);
    EXPECT_TRUE(rows.at(1).followsGlobal);
    EXPECT_EQ(rows.at(1).summary, "Uses the global settings");

    // The playing output offers no Forget, the other one does; pasting waits for a copy.
    const QStringList more = {"Edit Boost\u2026", "Edit EQ\u2026",  "—",
                              "Copy Settings",    "Paste Settings", "Use for All Outputs"};
    EXPECT_EQ(titles(page.moreEntries(speakersKey())), more);
    EXPECT_EQ(titles(page.moreEntries("")), more);
    EXPECT_EQ(titles(page.moreEntries(phonesKey())), (more + QStringList{"—", "Forget \u2068Phones\u2069"}));
    EXPECT_FALSE(page.contextEntries(phonesKey()).at(1).toMap().value("enabled").toBool());
    // Leaving Forget out of the menu is not enough: the action itself has to be refused for the
    // playing output.
    page.perform(speakersKey(), "forget");
    EXPECT_TRUE(profiles().knownOutput(speakersKey()));

    // Switching to own settings copies the global ones, so nothing changes in the sound; only the
    // summary stops saying that the output follows them.
    page.setOwnSettings(phonesKey(), true);
    EXPECT_EQ(page.outputRows().at(1).summary, "No boost or EQ");
    page.setOwnSettings(phonesKey(), false);
    page.perform(phonesKey(), "forget");
    EXPECT_EQ(page.outputRows().size(), 1);
}

TEST_F(SoundPagesTest, CopyPasteAndSpreadSettingsBetweenOutputs) {
    OutputsPage page;
    page.setPresenter(&open());
    profiles().update(SoundTarget::global(), [](SoundSettings& s) {
        s.isLouder = true;
        s.boostAmount = 0.4;
    });
    // Copying an output that follows the global settings copies those.
    page.perform(phonesKey(), "copy");
    ASSERT_TRUE(profiles().clipboard());
    // The paste entry, disabled while the clipboard was empty, is now enabled, and for the global
    // row too.
    EXPECT_TRUE(page.contextEntries("").at(1).toMap().value("enabled").toBool());
    page.perform(speakersKey(), "paste");
    EXPECT_EQ(profiles().knownOutput(speakersKey())->own->boostAmount, 0.4);
    EXPECT_TRUE(profiles().knownOutput(speakersKey())->own->isLouder);

    profiles().update(SoundTarget::output(speakersKey()), [](SoundSettings& s) { s.eq = EQ{3, 0, -3}; });
    // Phones gets its own settings first, so applying to all has to reach an output that no longer
    // picks up global changes by itself.
    page.setOwnSettings(phonesKey(), true);
    page.perform(speakersKey(), "applyToAll");
    EXPECT_EQ(profiles().global().eq, (EQ{3, 0, -3}));
    EXPECT_EQ(profiles().knownOutput(phonesKey())->own->eq, (EQ{3, 0, -3}));
}

TEST_F(SoundPagesTest, EditOnARowWritesTheTargetBeforeThePage) {
    OutputsPage page;
    page.setPresenter(&open());
    QStringList order;
    // The handler below captures this by reference, so assigning the global target later also
    // changes what the second page opening is checked against.
    SoundTarget row = SoundTarget::output(phonesKey());
    QObject::connect(presenter.get(), &SettingsPresenter::targetChanged, [&] { order << "target"; });
    QObject::connect(presenter.get(), &SettingsPresenter::pageChanged, [&] {
        order << "page";
        // The page opening reads the row's target already.
        EXPECT_EQ(presenter->target(), row);
    });
    page.perform(phonesKey(), "editEQ");
    // If the page changed first, it would open on the previous target's values and a quick edit
    // could reach the wrong output.
    EXPECT_EQ(order, (QStringList{"target", "page"}));
    EXPECT_EQ(presenter->page(), SettingsPage::eq);
    row = SoundTarget::global();
    page.perform("", "editBoost");
    EXPECT_TRUE(presenter->target().isGlobal());
    EXPECT_EQ(presenter->page(), SettingsPage::boost);
    EXPECT_EQ(platform.defaults.object("settingsPage"), QVariant(QStringLiteral("boost")));

    // A write to the chosen output that follows the global settings gives it its own copy.
    presenter->choose(SoundTarget::output(phonesKey()));
    EQPage eq;
    eq.setPresenter(presenter.get());
    // Only the bass of Phones moves to -4. The global bass stays 0, and that difference lets the
    // last check tell which target the page shows after Phones is forgotten.
    eq.setBand(0, -4);
    EXPECT_EQ(profiles().knownOutput(phonesKey())->own->eq.bass, -4);
    EXPECT_EQ(profiles().global().eq.bass, 0);
    // Forgetting it falls back to the target in force, and the page shows that one.
    profiles().forget(phonesKey());
    EXPECT_TRUE(presenter->target().isGlobal());
    EXPECT_EQ(eq.bass(), 0);
}

// ---- Calls -----------------------------------------------------------------------------------

TEST_F(SoundPagesTest, TheCallStatusOffersIgnoreForAnOrdinaryApp) {
    platform.defaults.set("ducksDuringCalls", true);
    CallsPage page{platform.workspace, icons};
    page.setPresenter(&open());
    EXPECT_EQ(page.status(), "");
    platform.server.setProcessRunning(110, false, true); // Chat takes the microphone
    // The microphone change reaches the page only once the pending work has run.
    platform.runPending();
    EXPECT_EQ(page.status(), "Turned down now for \u2068Chat\u2069");
    EXPECT_TRUE(page.offersIgnore());
    page.ignoreCallApp();
    EXPECT_TRUE(controller->callIgnoredAppIDs().contains("org.example.chat"));
    ASSERT_EQ(page.ignoredApps().size(), 1);
    EXPECT_EQ(page.ignoredApps().at(0).name(), "Chat");
    // The ignored app is recorded at once, but the status is checked only after simulated time has
    // moved on.
    platform.advance(5);
    EXPECT_EQ(page.status(), "");
    EXPECT_FALSE(page.offersIgnore());
}

TEST_F(SoundPagesTest, TheAddAppMenuPutsBackgroundAppsApartAndTheChooserAddsInstalledApps) {
    CallsPage page{platform.workspace, icons};
    page.setPresenter(&open());
    EXPECT_EQ(titles(page.addMenuEntries()),
              (QStringList{test::isolated("Chat"), test::isolated("Music"), "Background",
                           test::isolated("Sync Agent"), "—", "Choose App\u2026"}));
    EXPECT_TRUE(page.addMenuEntries().at(2).toMap().value("header").toBool());
    // Sync Agent was the one background app, so adding it to the ignored list removes the
    // Background header along with it.
    page.performAdd(page.addMenuEntries().at(3).toMap());
    EXPECT_EQ(titles(page.addMenuEntries()),
              (QStringList{test::isolated("Chat"), test::isolated("Music"), "—", "Choose App\u2026"}));

    // The chooser lists what is installed or running with a bundle, by name, and runs nothing.
    QStringList listed;
    applicationchooser::Request asked;
    // Stands in for the dialog and answers at once. The application list is read inside the
    // callback, while the request is being handled; the copy kept in asked serves only for its
    // texts and flags afterwards.
    applicationchooser::ScopedChooser chooser(
        [&](const applicationchooser::Request& request, std::function<void(QList<QUrl>)> then) {
            asked = request;
            for (const auto& entry : applicationchooser::entries(*request.applications))
                listed << entry.name;
            // The second path matches no installed app and has to be dropped: the list ends with
            // two apps, Podcasts and the Sync Agent added earlier.
            then({QUrl::fromLocalFile("/Applications/Podcasts.app"),
                  QUrl::fromLocalFile("/Applications/None.app")});
        });
    page.performAdd(page.addMenuEntries().last().toMap());
    EXPECT_EQ(asked.message, "Choose apps to ignore during calls");
    EXPECT_EQ(asked.prompt, "Ignore");
    EXPECT_TRUE(asked.allowsMultiple);
    EXPECT_EQ(listed, (QStringList{"Atlas", "Chat", "Music", "Podcasts", "Sync Agent"}));
    EXPECT_TRUE(controller->callIgnoredAppIDs().contains("org.example.podcasts"));
    EXPECT_EQ(controller->knownAppNames().value("org.example.podcasts"), "Podcasts");
    // Not running: listed under its stored name.
    EXPECT_EQ(page.ignoredApps().at(0).name(), "Podcasts");
    EXPECT_EQ(page.ignoredApps().size(), 2);
}

// ---- Apps ------------------------------------------------------------------------------------

TEST_F(SoundPagesTest, AppsAreGroupedWithTheirSummariesAndPlacements) {
    AppsPage page;
    page.setPresenter(&open());
    const auto ids = [](const QList<AppSettingsRow>& rows) {
        QStringList list;
        for (const AppSettingsRow& r : rows)
            list << r.id();
        return list;
    };
    EXPECT_EQ(ids(page.apps()), (QStringList{"org.example.chat", "org.example.music"}));
    EXPECT_EQ(ids(page.backgroundApps()), QStringList{"org.example.sync"});
    // Pinned in the list while its stored placement is automatic.
    EXPECT_EQ(rowOf(page.backgroundApps(), "org.example.sync").placement, "Pinned to top");
    EXPECT_EQ(rowOf(page.apps(), "org.example.chat").summary, "Not playing");

    const QString music = "org.example.music";
    // 0.125 is 12.5 percent, which the summary rounds up to 13%.
    page.setVolume(music, 0.125);
    EXPECT_EQ(rowOf(page.apps(), music).summary, "Playing \u00B7 13%");
    page.toggleMute(music);
    page.chooseOutput(music, "phones");
    controller->setIgnoresCalls(true, music);
    EXPECT_EQ(rowOf(page.apps(), music).summary,
              "Playing \u00B7 13% \u00B7 Muted \u00B7 Ignores calls \u00B7 On \u2068Phones\u2069");
    // Volume zero is still a set volume, shown as 0%, and the app keeps counting as playing.
    page.setVolume(music, 0);
    EXPECT_TRUE(rowOf(page.apps(), music).summary.startsWith("Playing \u00B7 0%"));
    EXPECT_TRUE(platform.defaults.boolForKey("startedChangingApp"));

    page.setPlacement("org.example.chat", "quiet");
    EXPECT_EQ(rowOf(page.apps(), "org.example.chat").placement, "Always in Quiet apps");
    EXPECT_EQ(titles(page.placementEntries("org.example.chat")),
              (QStringList{"Automatic", "Pinned to top", "Always in Quiet apps", "Hidden"}));

    // One row open at a time.
    page.toggle(music);
    // Opening Chat closes Music; toggling the row that is already open closes it and leaves no id.
    page.toggle("org.example.chat");
    EXPECT_EQ(page.openAppID(), "org.example.chat");
    page.toggle("org.example.chat");
    EXPECT_EQ(page.openAppID(), "");
}

TEST_F(SoundPagesTest, ResetIsOfferedForAnythingSetAndForgetsIt) {
    AppsPage page;
    page.setPresenter(&open());
    const QString chat = "org.example.chat";
    const auto canReset = [&] { return AppsPage::canReset(*controller, chat); };
    EXPECT_FALSE(canReset());
    // Each setting is made alone, starting from a reset app, so each one has to be enough to offer
    // Reset, and Reset has to clear each one.
    const std::function<void()> only[]{
        [&] { controller->setIgnoresCalls(true, chat); },
        [&] { page.setPlacement(chat, "pinned"); },
        [&] { page.chooseOutput(chat, "phones"); },
        [&] { page.setVolume(chat, 0.5); },
    };
    for (const auto& set : only) {
        set();
        EXPECT_TRUE(canReset());
        page.reset(chat);
        EXPECT_FALSE(canReset());
    }
    EXPECT_EQ(rowOf(page.apps(), chat).summary, "Not playing");
}

TEST_F(SoundPagesTest, LouderAndEQChipsAskFirstOneAtATimeAndSetOnRatherThanFlip) {
    AppsPage page;
    QWindow settingsWindow;
    open().setWindow(&settingsWindow);
    page.setPresenter(presenter.get());
    const QString music = "org.example.music";
    page.toggleBoost(music);
    page.toggleBoost(music); // a second click while it asks
    // A different app and a different feature, yet still no second question: this click is
    // dropped, and the checks after the answer confirm that Chat's EQ stayed off.
    page.toggleEQ("org.example.chat");
    ASSERT_EQ(warning.open.size(), 1);
    EXPECT_EQ(warning.open.at(0).over, &settingsWindow);
    warning.answer(false);
    EXPECT_FALSE(controller->effectiveLevel("org.example.chat").isEQOn);
    EXPECT_FALSE(controller->effectiveLevel(music).isBoosted);
    EXPECT_FALSE(accepted());

    page.toggleEQ(music);
    EXPECT_EQ(warning.open.at(0).feature, "EQ");
    // Accepting has to set the EQ on. A flip at that moment would turn off what was just turned on
    // here.
    controller->toggleEQ(music); // turned on elsewhere while it asks
    warning.answer(true);
    EXPECT_TRUE(controller->effectiveLevel(music).isEQOn);

    page.toggleBoost(music); // accepted once: no question
    EXPECT_TRUE(warning.open.isEmpty());
    EXPECT_EQ(rowOf(page.apps(), music).summary, "Playing \u00B7 Louder \u00B7 EQ");
    // With the terms accepted and no question pending, the chip works as a plain switch and turns
    // the boost off again.
    page.toggleBoost(music);
    EXPECT_FALSE(controller->effectiveLevel(music).isBoosted);
}

// ---- Breaks ----------------------------------------------------------------------------------

TEST(BreakTimelineTest, TextsAndBarsForTheChosenNumbersAndForDamagedOnes) {
    using namespace breaktimeline;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(timeText(15), "15 min");
    EXPECT_EQ(timeText(60), "1 hour");
    // A number of minutes that makes no sense falls back to 15, however large it is, whereas a
    // percentage that is too large is limited to 80. NaN falls back in both, to 15 minutes and to
    // 40%.
    EXPECT_EQ(timeText(1e300), "15 min");
    EXPECT_EQ(timeText(nan), "15 min");
    EXPECT_EQ(percentage(0.4), 40);
    EXPECT_EQ(percentage(0.1), 10);
    EXPECT_EQ(percentage(0.8), 80);
    // 42.5 rounds up to 43.
    EXPECT_EQ(percentage(0.425), 43);
    EXPECT_EQ(percentage(1e300), 80);
    EXPECT_EQ(percentage(nan), 40);
    EXPECT_EQ(accessibleLabel(60, 0.4), "After 1 hour of quiet, the volume goes down to 40%");
    EXPECT_EQ(titles(minuteChoices(60)),
              (QStringList{"5 minutes of quiet", "10 minutes of quiet", "15 minutes of quiet",
                           "30 minutes of quiet", "1 hour of quiet"}));
    EXPECT_TRUE(minuteChoices(60).last().toMap().value("checked").toBool());
    // From 400 to 600 the count rises from 18 to 28, one bar for each 20 of width. A strip too
    // narrow for a bar gets none, and a huge width stops at 10000 so that drawing stays bounded.
    EXPECT_EQ(barCount(600), 28);
    EXPECT_EQ(barCount(400), 18);
    EXPECT_EQ(barCount(46), 0);
    EXPECT_EQ(barCount(1e300), 10000);
    EXPECT_NEAR(barLevel(0), 0.405, 1e-12);
    // Later bars differ in height, so the limits are checked over fifty of them; the first one
    // sits at the lower limit.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(barLevel(i) >= 0.405 && barLevel(i) <= 0.9) << i;
}
