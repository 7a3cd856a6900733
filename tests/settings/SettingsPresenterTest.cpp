// The settings view's page (kept under "settingsPage") and its shared sound target, and
// the page table the sidebar shows.
#include "settings/SettingsPresenter.hpp"
#include "features/OutputProfiles.hpp"
#include "model/SettingsSchema.hpp"
#include "settings/SettingsToolkit.hpp"

#include "support/TestPlatform.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace mufflin;

namespace {

// Holds no presenter, because a presenter takes its first page from the store when it is built:
// each test stores what it needs and then makes its own.
struct SettingsPresenterTest : ::testing::Test {
    test::TestPlatform platform;
    const QString key = QStringLiteral("settingsPage");
};

// Only the id, uid and name differ between the devices of these tests; the last two fields stay
// the same for all of them. The uid is what the profiles and targets go by below.
OutputDevice device(std::uint32_t id, const QString& uid, const QString& name) {
    return OutputDevice{id, uid, name, 0, std::nullopt};
}

} // namespace

TEST(SettingsPageTableTest, TwelvePagesInTwoGroupsWithTheirTitlesSymbolsAndTints) {
    // The lists are compared with their order, so moving a page within its group fails here as
    // much as adding or removing one.
    EXPECT_EQ(SettingsToolkit::mainPages(), (QStringList{"appearance", "apps", "controls", "breaks", "calls",
                                                         "boost", "eq", "outputs", "presets"}));
    EXPECT_EQ(SettingsToolkit::bottomPages(), (QStringList{"help", "advanced", "about"}));
    // Each listed name has to convert to a page and back to the same text, which keeps the string
    // lists and the enum from drifting apart.
    for (const QString& page : SettingsToolkit::mainPages() + SettingsToolkit::bottomPages())
        EXPECT_EQ(settingspage::rawValue(*settingspage::fromRaw(page)), page);
    EXPECT_EQ(SettingsToolkit::pageTitle("help"), "Help & Feedback");
    EXPECT_EQ(SettingsToolkit::pageSymbol("eq"), "slider.vertical.3");
    EXPECT_EQ(SettingsToolkit::pageTint("appearance"), "violet");
    EXPECT_EQ(SettingsToolkit::pageTint("presets"), "lime");
    // Advanced is grey; calls, next, takes its hue's light variant because the light scheme was
    // asked for.
    EXPECT_EQ(settingspage::tint(SettingsPage::advanced, ColorScheme::dark), Palette::grey());
    EXPECT_EQ(settingspage::tint(SettingsPage::calls, ColorScheme::light),
              Palette::hue(Palette::Hue::yellow).light);
    EXPECT_EQ(SettingsToolkit::pageSubtitle("about"), "");
    // Exact names only.
    EXPECT_EQ(settingspage::fromRaw("Apps"), std::nullopt);
    // Where fromRaw answers with nothing, fromStored always has to give a page: the wrongly
    // capitalised "Apps" ends at appearance.
    EXPECT_EQ(settingspage::fromStored(QVariant(QStringLiteral("Apps"))), SettingsPage::appearance);
    // A stored number is not taken as a position in the page list; being no text, it gives the
    // fallback too.
    EXPECT_EQ(settingspage::fromStored(QVariant(qint64(3))), SettingsPage::appearance);
    // The stored key offers every page, so a new page is not read back as the fallback.
    EXPECT_EQ(settings::key(u"settingsPage")->choices,
              SettingsToolkit::mainPages() + SettingsToolkit::bottomPages());
    // The fallback is declared in two places, the page table and the settings schema, and both
    // must name the same page.
    EXPECT_EQ(settingspage::fallback, settings::settingsPage.fallback);
}

TEST(SettingsToolkitTest, HoverSelectionAndDimmingFills) {
    // Hover raises the fill from 0.04 to 0.07 only on a tile that is not selected.
    EXPECT_EQ(SettingsToolkit::tileFillOpacity(true, false), 0.07);
    EXPECT_EQ(SettingsToolkit::tileFillOpacity(true, true), 0.04); // a selected tile keeps its fill
    EXPECT_EQ(SettingsToolkit::tileFillOpacity(false, false), 0.04);
    EXPECT_EQ(SettingsToolkit::chipFallbackOpacity(true), 0.08);
    EXPECT_EQ(SettingsToolkit::chipFallbackOpacity(false), 0.05);
    EXPECT_EQ(SettingsToolkit::amountOpacity(false), 0.5);
    EXPECT_EQ(SettingsToolkit::amountOpacity(true), 1.0);
    // The first argument outranks the second: with both set the result is 0.08, with only the
    // second 0.06, with neither no fill.
    EXPECT_EQ(SettingsToolkit::numberFillOpacity(true, true), 0.08);
    EXPECT_EQ(SettingsToolkit::numberFillOpacity(false, true), 0.06);
    EXPECT_EQ(SettingsToolkit::numberFillOpacity(false, false), 0);
    const QColor soft(10, 20, 30), primary(0, 0, 0);
    EXPECT_EQ(SettingsToolkit::sidebarRowFill(true, true, soft, primary), soft); // hover leaves the selection
    // Hover alone gives the primary colour at 0.05. The tolerance covers a colour kept in 8 bits:
    // 0.05 × 255 = 12.75 becomes 13, and 13 / 255 is about 0.051.
    EXPECT_NEAR(SettingsToolkit::sidebarRowFill(false, true, soft, primary).alphaF(), 0.05, 0.002);
    // Only the alpha is compared, since a fully transparent fill looks the same in any colour.
    EXPECT_EQ(SettingsToolkit::sidebarRowFill(false, false, soft, primary).alpha(), 0);
}

TEST(SettingsToolkitTest, VersionLineFallsBackForMissingOrNonTextEntries) {
    EXPECT_EQ(SettingsToolkit::versionText(QStringLiteral("2.3"), QStringLiteral("41")), "Version 2.3 (41)");
    EXPECT_EQ(SettingsToolkit::versionText({}, {}), "Version 1.0 (1)");
    // Each part falls back by itself: the text 2.3 is kept, while the number 41 is not text and
    // becomes 1.
    EXPECT_EQ(SettingsToolkit::versionText(QStringLiteral("2.3"), QVariant(qint64(41))), "Version 2.3 (1)");
}

TEST_F(SettingsPresenterTest, NothingStoredOrAnUnknownNameShowsAppearanceAndWritesNothing) {
    SettingsPresenter nothing{platform.defaults};
    EXPECT_EQ(nothing.page(), SettingsPage::appearance);
    platform.defaults.set(key, QStringLiteral("Apps"));
    SettingsPresenter unknown{platform.defaults};
    EXPECT_EQ(unknown.pageName(), "appearance");
    // Runs whatever was put off, so that a late write of the fallback would show in the check
    // below.
    platform.runPending();
    // The unknown name stays in the store as it was; showing appearance in its place must not
    // overwrite it.
    EXPECT_EQ(platform.defaults.object(key), QVariant(QStringLiteral("Apps")));
}

TEST_F(SettingsPresenterTest, ChoosingWritesAtOnceAndAWriteFromElsewhereSwitchesThePage) {
    platform.defaults.set(key, QStringLiteral("calls"));
    SettingsPresenter presenter{platform.defaults};
    // Attached once the presenter exists, so the counts cover only the switches made below.
    QSignalSpy switched(&presenter, &SettingsPresenter::pageChanged);
    EXPECT_EQ(presenter.page(), SettingsPage::calls);

    presenter.select(QStringLiteral("advanced"));
    // Checked without runPending(), which is what proves that the write is not put off.
    EXPECT_EQ(platform.defaults.object(key), QVariant(QStringLiteral("advanced")));
    EXPECT_EQ(presenter.page(), SettingsPage::advanced);
    EXPECT_EQ(switched.count(), 1);

    // The same page again writes again and changes nothing visible.
    platform.defaults.remove(key);
    // The page is already advanced, but the key was just removed: the value can only be back
    // because select() writes even when the page stays the same.
    presenter.select(SettingsPage::advanced);
    EXPECT_EQ(platform.defaults.object(key), QVariant(QStringLiteral("advanced")));
    presenter.select(QStringLiteral("nonsense"));
    // Lets the removal and the rewrite above be noticed. The store names advanced again by now, so
    // the page must not flick to the fallback and back; the unknown name adds no switch either.
    platform.runPending();
    EXPECT_EQ(switched.count(), 1);

    // The panel asks for the presets page.
    platform.defaults.set(key, QStringLiteral("presets"));
    // A write from elsewhere reaches the presenter in this pass, unlike select(), which switches
    // at once.
    platform.runPending();
    EXPECT_EQ(presenter.page(), SettingsPage::presets);
    EXPECT_EQ(switched.count(), 2);
}

TEST_F(SettingsPresenterTest, TheTargetFollowsTheCurrentOutputUntilOneIsChosenThenStays) {
    OutputProfiles profiles{platform.defaults};
    const OutputDevice desk = device(1, "desk", "Desk"), phones = device(2, "phones", "Headphones");
    profiles.noteDevices({desk, phones}, desk);
    // Phones gets its own settings while desk is the current output, so the target stays global
    // until phones becomes current.
    profiles.setOwnSettings(true, "phones");
    SettingsPresenter presenter(platform.defaults, &profiles);
    QSignalSpy changed(&presenter, &SettingsPresenter::targetChanged);
    EXPECT_TRUE(presenter.target().isGlobal()); // desk follows the global settings
    // For the views an invalid QVariant stands for the global settings, and an output is given as
    // its uid; chooseTarget() below takes the same form.
    EXPECT_FALSE(presenter.targetForViews().isValid());

    profiles.noteDevices({desk, phones}, phones);
    EXPECT_EQ(presenter.target(), SoundTarget::output("phones"));
    EXPECT_EQ(presenter.targetForViews(), QVariant(QStringLiteral("phones")));
    EXPECT_EQ(changed.count(), 1);
    profiles.setOwnSettings(true, "desk"); // not the current output: the target stays
    EXPECT_EQ(changed.count(), 1);

    presenter.chooseTarget(QVariant()); // the user picks the global settings
    EXPECT_TRUE(presenter.hasChosenTarget());
    EXPECT_TRUE(presenter.target().isGlobal());
    EXPECT_EQ(changed.count(), 2);
    // Without a choice, this switch to desk and back to phones would move the target, since both
    // have their own settings by now. A chosen target ignores it.
    profiles.noteDevices({desk, phones}, desk);
    profiles.noteDevices({desk, phones}, phones);
    EXPECT_TRUE(presenter.target().isGlobal());
    EXPECT_EQ(changed.count(), 2);

    // Choosing the target already shown still marks it chosen.
    SettingsPresenter second(platform.defaults, &profiles);
    QSignalSpy secondChanged(&second, &SettingsPresenter::targetChanged);
    // Phones is already the target that `second` follows. The signal still fires once, because
    // whether a target was chosen has changed although the target has not.
    second.choose(SoundTarget::output("phones"));
    EXPECT_TRUE(second.hasChosenTarget());
    EXPECT_EQ(secondChanged.count(), 1);
}

TEST_F(SettingsPresenterTest, ForgettingTheChosenOutputFallsBackToTheTargetInForce) {
    OutputProfiles profiles{platform.defaults};
    const OutputDevice desk = device(1, "desk", "Desk"), phones = device(2, "phones", "Headphones");
    profiles.noteDevices({desk, phones}, desk);
    // Gives desk its own settings, so that the fallback after forgetting phones is an output and
    // can be told from the global settings.
    profiles.setOwnSettings(true, "desk");
    SettingsPresenter presenter(platform.defaults, &profiles);
    // Phones has no settings of its own here, yet it can be chosen. The spy is attached
    // afterwards, so this choice is not counted.
    presenter.choose(SoundTarget::output("phones"));
    QSignalSpy changed(&presenter, &SettingsPresenter::targetChanged);

    // Forgetting another output keeps the choice.
    profiles.noteDevices({desk, phones, device(3, "tv", "TV")}, desk);
    profiles.forget("tv");
    EXPECT_EQ(presenter.target(), SoundTarget::output("phones"));
    EXPECT_EQ(changed.count(), 0);

    profiles.forget("phones");
    EXPECT_FALSE(presenter.hasChosenTarget());
    EXPECT_EQ(presenter.target(), SoundTarget::output("desk")); // desk has its own settings
    EXPECT_EQ(changed.count(), 1);
    // And follows the current output again until the next pick.
    profiles.setOwnSettings(false, "desk");
    // Desk is still the current output but no longer has its own settings, so an unchosen target
    // moves to the global ones.
    EXPECT_TRUE(presenter.target().isGlobal());
}
