// The Presets page's decisions, its icon menu and the application chooser, on the volume
// model over a small simulated machine. The boost warning and the chooser are answered by
// the test.
#include "settings/PresetsPage.hpp"
#include "features/PresetController.hpp"
#include "model/HotKeys.hpp"
#include "settings/ApplicationChooser.hpp"
#include "settings/PresetIconMenu.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/ShortcutRecorder.hpp"
#include "toolkit/AppIconCache.hpp"

#include "support/ControllerFixture.hpp"
#include "support/FakeBoostTermsPrompter.hpp"
#include "support/SceneBuilder.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <QWindow>
#include <gmock/gmock.h>

#include <gtest/gtest.h>

using namespace mufflin;

namespace {

// The four apps are installed out of alphabetical order and in mixed case, and one name carries
// the ".app" ending, so a test that expects sorted or trimmed names can't pass by luck.
test::SceneBuilder machine() {
    return test::SceneBuilder::pickableApps()
        .installed("gamma", "org.example.g")
        .installed("Beta.app", "org.example.b", {{"bundlePath", "/Applications/Beta.app"}})
        .installed("alpha", "org.example.a")
        .installed("Chat", "org.example.chat")
        .speakers()
        .defaultOutput("speakers");
}

// Separators become a dash in the list, so one comparison checks the titles, their order and where
// the menu is divided.
QStringList titles(const QVariantList& entries) {
    QStringList list;
    for (const QVariant& e : entries) {
        const QVariantMap m = e.toMap();
        list << (m.value("separator").toBool() ? QStringLiteral("—") : m.value("title").toString());
    }
    return list;
}

// The match is exact, so callers wrap app names in test::isolated as the menus do. On a miss the
// test is marked failed but goes on with an empty entry.
QVariantMap entryTitled(const QVariantList& entries, const QString& title) {
    for (const QVariant& e : entries)
        if (e.toMap().value("title") == title) return e.toMap();
    ADD_FAILURE() << "no entry " << title.toStdString();
    return {};
}

// Member order matters here. The page keeps a plain pointer to the presenter and is built on the
// icon cache, so both are declared before it and outlive it. The same goes for the warning and the
// scope that installs it.
struct PresetsPageTest : test::ControllerFixture {
    test::FakeBoostTermsPrompter warning;
    ScopedBoostTermsPrompter installedWarning{warning};
    // Filled in by SetUp, because it needs sound(), which is asked for only after make() has run.
    std::unique_ptr<SettingsPresenter> presenter;
    AppIconCache icons{platform.workspace};
    PresetsPage page{platform.workspace, icons};

    void SetUp() override {
        // The world has to be in place before make() builds on it. A failure here leaves SetUp at
        // once, and GoogleTest then skips the test body.
        ASSERT_TRUE(machine().loadWorld(platform));
        make();
        presenter = std::make_unique<SettingsPresenter>(platform.defaults, sound());
        page.setPresenter(presenter.get());
    }
    // The reference points into the controller's own list, which an edit may replace. Call this
    // again after each change rather than keeping the result.
    Preset& stored(int index) { return const_cast<Preset&>(presets().presets().at(index)); }
    QString idOf(int index) { return presets().presets().at(index).idText(); }
    // Reads the row the page shows, not the stored preset, so a check through it also covers the
    // refresh after an edit. The result is a copy and goes stale with the next change.
    PresetGroupItem group(int index) { return page.groups()->rows().at(index).item.value<PresetGroupItem>(); }
    QList<PresetLevelItem> levels(int index) { return group(index).levels; }
    QStringList names() {
        QStringList list;
        for (const Preset& p : presets().presets())
            list << p.name;
        return list;
    }
    // A preset holding these app levels.
    QString presetWith(const AppLevels& levels, const AppOutputs& outputs = {}) {
        // A new preset goes to the end of the list, which is why last() finds it. Its id is copied
        // before the contents are set, since that edit may replace the list.
        page.makeEmptyPreset();
        const QUuid id = presets().presets().last().id;
        presets().setContents(id, levels, outputs);
        return presets().presets().last().idText();
    }
};

// A new name comes from how many presets exist at that moment, not from the highest number used so
// far, so numbers can be handed out again.
TEST_F(PresetsPageTest, NewPresetsAreNumberedByHowManyCameBefore) {
    EXPECT_EQ(page.count(), 0);
    page.makeEmptyPreset();
    page.makePresetFromCurrentLevels();
    page.makeEmptyPreset();
    EXPECT_EQ(names(), (QStringList{"Preset 1", "Preset 2", "Preset 3"}));
    // Both calls aim at index 0: the first removes "Preset 1", the second "Preset 2", which has
    // moved up. One preset is left, so the next is named 1 + 1 = "Preset 2", although it stands
    // after "Preset 3".
    page.deletePreset(idOf(0));
    page.deletePreset(idOf(0));
    page.makeEmptyPreset();
    EXPECT_EQ(names(), (QStringList{"Preset 3", "Preset 2"}));
    EXPECT_EQ(page.count(), 2);
    // The number is the place in the list counted from one: index 1 gives 2, whatever the name
    // says.
    EXPECT_EQ(group(1).number, 2);
    // A new empty preset: no apps, no trigger, turned on by hand only.
    EXPECT_TRUE(group(1).isEmpty());
    EXPECT_EQ(group(1).triggerTitle, "By hand only");
    EXPECT_EQ(group(1).triggerSymbol, "app.badge");
    EXPECT_FALSE(group(1).showsWhen);
    // An id that is not in the list gives 1, even with two presets stored.
    EXPECT_EQ(PresetsPage::presetNumber(presets().presets(), QUuid::createUuid()), 1);
}

TEST_F(PresetsPageTest, OnlyTheActivePresetIsOnAndTheNameIsStoredAsTyped) {
    page.makeEmptyPreset();
    page.makeEmptyPreset();
    EXPECT_FALSE(group(0).isActive);
    // Checking the first preset again after the second is turned on shows that the flag follows
    // the active id and isn't set for every row.
    page.turnOn(idOf(1));
    EXPECT_FALSE(group(0).isActive);
    EXPECT_TRUE(group(1).isActive);
    page.turnOff();
    EXPECT_FALSE(group(1).isActive);

    // The page renames while the user types, so these stand for moments in the middle of a word.
    // Trimming would swallow the space before the next word, and refusing an empty name would stop
    // the user from clearing the field.
    for (const QString& typed : {QStringLiteral(" W"), QStringLiteral(" Wo "), QString()}) {
        page.rename(idOf(0), typed);
        EXPECT_EQ(presets().presets().at(0).name, typed);
        EXPECT_EQ(group(0).name(), typed);
    }
}

TEST_F(PresetsPageTest, DeletingTakesTheShortcutAlongAndAsksNothing) {
    page.makeEmptyPreset();
    const QUuid id = presets().presets().at(0).id;
    // The shortcut is kept in the defaults under the preset's id, not inside the preset, so
    // deleting the preset has to clear it as a separate step.
    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{1, HotKeys::control | HotKeys::option, "S"},
                         HotKeys::Target::preset(id));
    // The recorder stands in for a field still on screen when its preset goes. It must drop the
    // shortcut by itself, without being given the id again.
    ShortcutRecorder field{platform.defaults};
    field.setPresetId(id.toString(QUuid::WithoutBraces));
    EXPECT_TRUE(field.hasShortcut());
    page.deletePreset(idOf(0));
    EXPECT_TRUE(presets().presets().isEmpty());
    // This reads the defaults directly, so it holds before the pending turn has run. Only the
    // recorder needs that turn.
    EXPECT_FALSE(HotKeys::shortcut(platform.defaults, HotKeys::Target::preset(id)));
    platform.runPending(); // the store tells of a change on the next turn
    EXPECT_FALSE(field.hasShortcut());
    EXPECT_TRUE(warning.open.isEmpty());
}

// Sorting goes by the shown name and ignores case: "Beta" falls between "alpha" and "gamma", while
// plain character order would put it first. An app that is neither known nor installed is shown,
// and sorted, by its ID.
TEST_F(PresetsPageTest, AppsAreSortedByNameAndNamedFromTheKnownAppsTheInstalledOnesOrTheirID) {
    presetWith({{"org.example.g", {}},
                {"org.example.b", {}},
                {"org.example.a", {}},
                {"org.example.gone", {}},
                {"org.example.music", {}}});
    QStringList shown;
    for (const PresetLevelItem& level : levels(0))
        shown << level.name();
    EXPECT_EQ(shown, (QStringList{"alpha", "Beta", "gamma", "Music", "org.example.gone"}));
    // Index 3 is Music in the sorted order above.
    EXPECT_TRUE(levels(0).at(3).app.isRunning());
    EXPECT_FALSE(group(0).isEmpty());
}

TEST_F(PresetsPageTest, TheLevelRowsSummaryOutputAndTips) {
    // The values after the volume are muted, boosted and EQ. The summary joins those that are set,
    // in that order, and leaves the volume out: 0.2 with boost and EQ gives "Past 100% · Through
    // the EQ".
    const struct {
        AppVolume level;
        QString summary;
    } cases[] = {
        {{}, ""},
        {{1, true, false, false}, "Silent while on"},
        {{0.2f, false, true, true}, "Past 100% · Through the EQ"},
        {{1, true, true, true}, "Silent while on · Past 100% · Through the EQ"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresetsPage::levelSummary(c.level), c.summary);

    presetWith({{"org.example.music", {}}, {"org.example.chat", {}}},
               {{"org.example.music", {"", "Speakers"}}});
    // Rows are sorted by name, so Chat is 0 and Music is 1, the reverse of the order they were
    // passed in.
    const PresetLevelItem chat = levels(0).at(0), music = levels(0).at(1);
    // No stored output gives an empty text, while a stored output with an empty ID gives "System
    // output" and its name "Speakers" is not used. Only an output with an ID is shown by name.
    EXPECT_EQ(chat.output, "");
    EXPECT_EQ(music.output, "System output");
    EXPECT_EQ(PresetsPage::outputTitle({"phones", "Phones"}), test::isolated("Phones"));
    // The two escapes are the Unicode isolate marks. They keep a name written right to left from
    // reordering the sentence around it.
    EXPECT_EQ(music.mutedTip, "Silence \u2068Music\u2069 while this preset is on");
    EXPECT_EQ(music.louderTip, "Let \u2068Music\u2069 go past 100%, by the amount set on the Boost page");
    EXPECT_EQ(music.eqTip, "Play \u2068Music\u2069 through the EQ set on the EQ page");

    page.setVolume(idOf(0), "org.example.music", 0.42);
    page.toggleMute(idOf(0), "org.example.music");
    // Compared exactly as floats, so the page must store the value as given, without rounding it
    // to a step.
    EXPECT_EQ(stored(0).levels.value("org.example.music").volume, 0.42f);
    EXPECT_TRUE(stored(0).levels.value("org.example.music").isMuted);
    // Levels and outputs are two maps with the same keys. Removing an app has to clear both, or
    // its output would stay behind with no row to show it.
    page.removeApp(idOf(0), "org.example.music");
    EXPECT_FALSE(stored(0).levels.contains("org.example.music"));
    EXPECT_FALSE(stored(0).outputs.contains("org.example.music"));
}

// Turning boost or EQ on is a request: the toggle opens the warning and returns, and the level
// changes only when the answer arrives. The test walks through declining, a second request while
// one waits, accepting, and the state after that.
TEST_F(PresetsPageTest, LouderAndEQAskFirstOneAtATimeOverTheWindowAndTurnOnRatherThanFlip) {
    QWindow settingsWindow;
    presenter->setWindow(&settingsWindow);
    const QString id = presetWith({{"org.example.music", {}}});
    // Looks the level up on each call, so every check sees the state after the latest edit.
    const auto level = [&] { return stored(0).levels.value("org.example.music"); };

    page.toggleBoost(id, "org.example.music");
    EXPECT_EQ(warning.features(), QStringList{"boost"});
    EXPECT_EQ(warning.open.at(0).over, &settingsWindow);
    // Declining leaves boost off and is not remembered as consent, which is why the next toggle
    // asks again.
    warning.answer(false);
    EXPECT_FALSE(level().isBoosted);
    page.toggleBoost(id, "org.example.music"); // asks again
    // The EQ request is dropped, not queued. That is why EQ is still off after the boost warning
    // is accepted below.
    page.toggleEQ(id, "org.example.music");    // while it waits: no second warning, and no EQ
    EXPECT_EQ(warning.features(), QStringList{"boost"});
    // Turned on elsewhere while the warning was open: accepting leaves it on.
    presets().updateLevel(QUuid::fromString(id), "org.example.music",
                          [](AppVolume& l) { l.isBoosted = true; });
    // Boost is already on at this point, so an answer that flipped the value would turn it off.
    warning.answer(true);
    EXPECT_TRUE(level().isBoosted);
    EXPECT_FALSE(level().isEQOn);
    // EQ turns on here without an answer from the test: accepting for boost covers EQ as well.
    page.toggleEQ(id, "org.example.music");
    EXPECT_TRUE(level().isEQOn);
    EXPECT_EQ(group(0).levels.at(0).summary, "Past 100% · Through the EQ");

    // Off never asks, and once accepted on asks no more.
    page.toggleBoost(id, "org.example.music");
    page.toggleBoost(id, "org.example.music");
    EXPECT_TRUE(warning.open.isEmpty());
    EXPECT_TRUE(level().isBoosted);
}

// The menu lists apps the program already knows. The other installed ones, such as alpha and
// gamma, can be reached only through the chooser.
TEST_F(PresetsPageTest, AddAppOffersKnownRegularAppsNotYetInThePresetAndTheChooser) {
    const QString id = presetWith({{"org.example.chat", {}}});
    platform.defaults.set("pinnedApps", QStringList{"org.example.sync"}); // a known background app
    controller->setPinned(PanelPlacement::pinned, "org.example.sync");
    EXPECT_EQ(titles(page.addMenuEntries(id)),
              (QStringList{test::isolated("Music"), "—", "Choose App\u2026"}));

    // Set before the app is added, because adding copies the level in force: the preset must get
    // 0.3, not a default.
    controller->setVolume("org.example.music", 0.3f);
    page.performAdd(id, entryTitled(page.addMenuEntries(id), test::isolated("Music")));
    EXPECT_EQ(stored(0).levels.value("org.example.music").volume, 0.3f);
    // The preset takes over how the app sounds, not where it sits in the panel.
    EXPECT_EQ(stored(0).levels.value("org.example.music").placement, PanelPlacement::automatic);
    // With nothing left to offer, the separator and the chooser entry still stay.
    EXPECT_EQ(titles(page.addMenuEntries(id)), (QStringList{"—", "Choose App\u2026"}));

    // Choosing an app already in the preset puts in its level in force.
    QList<applicationchooser::Request> asked;
    // The chooser below captures this by reference, so assigning a new list changes what the next
    // request gets back.
    QList<QUrl> answer{QUrl::fromLocalFile("/Applications/Chat.app")};
    applicationchooser::ScopedChooser chooser(
        [&](const applicationchooser::Request& request, std::function<void(QList<QUrl>)> then) {
            asked << request;
            // Answers within the call, so the results can be checked right after performAdd
            // returns.
            then(answer);
        });
    controller->setVolume("org.example.chat", 0.6f);
    page.performAdd(id, page.addMenuEntries(id).last().toMap());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].message, "Choose an app to add to \u2068Preset 1\u2069");
    EXPECT_EQ(asked[0].prompt, "Choose");
    EXPECT_FALSE(asked[0].allowsMultiple);
    // Chat was in the preset with a default level. Choosing it again replaces that level and adds
    // no second row.
    EXPECT_EQ(stored(0).levels.value("org.example.chat").volume, 0.6f);

    // An installed app that never ran, then a cancelled chooser and a folder that is no app.
    answer = {QUrl::fromLocalFile("/Applications/Beta.app")};
    page.performAdd(id, page.addMenuEntries(id).last().toMap());
    EXPECT_EQ(levels(0).at(0).name(), "Beta");
    // A copy, so the comparison below would notice any change to the preset's apps or their
    // levels.
    const AppLevels before = stored(0).levels;
    for (const QList<QUrl>& nothing :
         {QList<QUrl>{}, QList<QUrl>{QUrl::fromLocalFile("/Applications/None.app")}}) {
        answer = nothing;
        page.performAdd(id, page.addMenuEntries(id).last().toMap());
        EXPECT_EQ(stored(0).levels, before);
    }
}

// Adding an app and picking a trigger share one open chooser. This one keeps its callback instead
// of answering, which holds the request open while the others are tried.
TEST_F(PresetsPageTest, TheChooserOpensOverTheSettingsWindowOnceUntilItIsAnswered) {
    QWindow settingsWindow;
    presenter->setWindow(&settingsWindow);
    const QString id = presetWith({});
    QList<applicationchooser::Request> asked;
    std::function<void(QList<QUrl>)> answer;
    applicationchooser::ScopedChooser chooser(
        [&](const applicationchooser::Request& request, std::function<void(QList<QUrl>)> then) {
            asked << request;
            answer = std::move(then);
        });
    // The first call opens the chooser. The next two, one of them for the trigger, come while it
    // waits and are ignored.
    page.performAdd(id, page.addMenuEntries(id).last().toMap());
    page.performAdd(id, page.addMenuEntries(id).last().toMap());
    page.performTrigger(id, page.triggerMenuEntries(id).last().toMap());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].over, &settingsWindow);
    // The answer goes to the request that opened the chooser, so Beta is added to the preset and
    // the trigger stays unset.
    answer({QUrl::fromLocalFile("/Applications/Beta.app")});
    EXPECT_EQ(levels(0).at(0).name(), "Beta");
    EXPECT_FALSE(stored(0).trigger);

    // Once answered, the page is free again, and the trigger request that was ignored before now
    // opens a chooser.
    page.performTrigger(id, page.triggerMenuEntries(id).last().toMap());
    EXPECT_EQ(asked.size(), 2);
}

// Follows one preset through the whole menu: by hand, microphone, an app, another app, one from
// the chooser, and back to by hand. Each step starts from the trigger the last one left, so their
// order matters.
TEST_F(PresetsPageTest, TheTriggerMenuAndItsCondition) {
    const QString id = presetWith({});
    // This app is known but runs in the background, so it must be missing from the menu below.
    platform.defaults.set("pinnedApps", QStringList{"org.example.sync"});
    controller->setPinned(PanelPlacement::pinned, "org.example.sync");
    controller->setVolume("org.example.a", 0.5f); // remembered, not running
    EXPECT_EQ(
        titles(page.triggerMenuEntries(id)),
        (QStringList{"By Hand Only", "Any App Using the Microphone", "—", test::isolated("Chat"),
                     test::isolated("Music"), test::isolated("org.example.a"), "—", "Choose App\u2026"}));

    // Entries are fetched anew for each action, as if the menu had just been opened.
    page.performTrigger(id, entryTitled(page.triggerMenuEntries(id), "Any App Using the Microphone"));
    EXPECT_EQ(group(0).triggerSymbol, "mic");
    EXPECT_EQ(group(0).triggerTitle, "Any app using the microphone");
    EXPECT_FALSE(group(0).showsWhen);

    // From the microphone to an app starts on "open"; from app to app the condition stays.
    page.performTrigger(id, entryTitled(page.triggerMenuEntries(id), test::isolated("Music")));
    EXPECT_EQ(stored(0).trigger,
              (Preset::Trigger{"org.example.music", "Music", Preset::Trigger::When::open}));
    // The trigger stores an app and a condition, and the condition has its own menu, so the two
    // can be changed separately.
    EXPECT_EQ(group(0).whenTitle, "While it's open");
    page.chooseWhen(id, entryTitled(page.whenEntries(id), "While it's in front"));
    EXPECT_TRUE(entryTitled(page.whenEntries(id), "While it's in front").value("checked").toBool());
    // The condition was set to "in front" for Music. Switching to Chat keeps it instead of going
    // back to "open".
    page.performTrigger(id, entryTitled(page.triggerMenuEntries(id), test::isolated("Chat")));
    EXPECT_EQ(stored(0).trigger->when, Preset::Trigger::When::front);
    page.chooseWhen(id, entryTitled(page.whenEntries(id), "While it's using the microphone"));
    // The symbol follows the condition and the title follows the app: a microphone beside "Chat".
    EXPECT_EQ(group(0).triggerSymbol, "mic");
    EXPECT_EQ(group(0).triggerTitle, test::isolated("Chat"));

    // The chooser names the preset; the chosen app's display name loses ".app"; cancelling
    // changes nothing.
    QList<QUrl> answer{QUrl::fromLocalFile("/Applications/Beta.app")};
    QString message;
    applicationchooser::ScopedChooser chooser(
        [&](const applicationchooser::Request& request, std::function<void(QList<QUrl>)> then) {
            message = request.message;
            then(answer);
        });
    page.performTrigger(id, page.triggerMenuEntries(id).last().toMap());
    EXPECT_EQ(message, "Choose the app that turns on \u2068Preset 1\u2069");
    EXPECT_EQ(stored(0).trigger,
              (Preset::Trigger{"org.example.b", "Beta", Preset::Trigger::When::usingMicrophone}));
    // An empty list is what a cancelled chooser gives back, and the trigger from the step before
    // must survive it.
    answer = {};
    page.performTrigger(id, page.triggerMenuEntries(id).last().toMap());
    EXPECT_EQ(stored(0).trigger->appID, "org.example.b");

    page.performTrigger(id, entryTitled(page.triggerMenuEntries(id), "By Hand Only"));
    EXPECT_FALSE(stored(0).trigger);
    EXPECT_EQ(group(0).triggerTitle, "By hand only");
}

// The id text outlives its preset, as when a menu is still open while the preset is deleted. Each
// action has to look the preset up and do nothing when it isn't found.
TEST_F(PresetsPageTest, ActionsOnADeletedPresetChangeNothing) {
    const QString id = presetWith({{"org.example.music", {}}});
    page.deletePreset(id);
    page.rename(id, "x");
    page.turnOn(id);
    page.toggleBoost(id, "org.example.music");
    // These entries are built by hand, so the calls don't depend on what a menu would offer for a
    // missing preset.
    page.performAdd(id, QVariantMap{{"appID", "org.example.chat"}});
    page.performTrigger(id, QVariantMap{{"choice", "microphone"}});
    EXPECT_TRUE(presets().presets().isEmpty());
    EXPECT_FALSE(presets().activeID());
    // The boost request must end before the warning: there is no level left that an answer could
    // change.
    EXPECT_TRUE(warning.open.isEmpty());
}

// ---- The icon menu ----

KnownApp known(const QString& id, const QString& name, std::optional<bool> regular = std::nullopt) {
    KnownApp app{id, name, std::nullopt};
    // Without a value the app stays known but has no audio app behind it. With one, an audio app
    // is attached and marked regular or background.
    if (regular) {
        AudioApp running;
        running.id = id;
        running.isRegularApp = *regular;
        app.app = running;
    }
    return app;
}

QStringList appIDs(const QList<KnownApp>& apps) {
    QStringList list;
    for (const KnownApp& app : apps)
        list << app.id;
    return list;
}

// An app is offered if it is known, has an icon and is not a background app. One with no audio app
// attached still counts, as Mango shows.
TEST(PresetIconMenuChoices, TriggerFirstThenThePresetsAppsByIDThenTheRestOnce) {
    const QList<KnownApp> knownApps{known("z.apple", "Apple"), known("m.mango", "Mango"),
                                    known("a.zebra", "Zebra"), known("b.agent", "Agent", false),
                                    known("c.noicon", "Bare"), known("d.run", "Runner", true)};
    const auto hasIcon = [](const QString& id) { return id != "c.noicon"; };
    Preset preset;
    // Two apps whose ids sort against their names, one of them not a known app.
    preset.levels = {{"z.apple", {}}, {"a.zebra", {}}, {"x.unknown", {}}};
    // The preset's own apps come first by ID, so a.zebra precedes z.apple although "Apple" sorts
    // before "Zebra". The rest follow in the order of the known apps: m.mango stays ahead of
    // d.run. The unknown app, the agent and the one without an icon drop out.
    EXPECT_EQ(appIDs(PresetIconMenu::appChoices(knownApps, preset, hasIcon)),
              (QStringList{"a.zebra", "z.apple", "m.mango", "d.run"}));
    preset.trigger = Preset::Trigger{"z.apple", "Apple", Preset::Trigger::When::open};
    // The trigger app moves to the front and is not listed a second time among the preset's apps.
    EXPECT_EQ(appIDs(PresetIconMenu::appChoices(knownApps, preset, hasIcon)),
              (QStringList{"z.apple", "a.zebra", "m.mango", "d.run"}));
    // A microphone trigger has an empty app ID, so nothing is put in front and the preset's apps
    // lead again.
    preset.trigger = Preset::Trigger{"", "", Preset::Trigger::When::usingMicrophone};
    EXPECT_EQ(appIDs(PresetIconMenu::appChoices(knownApps, preset, hasIcon)).first(), "a.zebra");
    EXPECT_TRUE(PresetIconMenu::appChoices({}, preset, hasIcon).isEmpty());
}

// The menu is declared in the derived fixture, so it is destroyed before the presenter and the
// icon cache it uses.
struct PresetIconMenuTest : PresetsPageTest {
    PresetIconMenu menu{icons};
    void SetUp() override {
        PresetsPageTest::SetUp();
        menu.setPresenter(presenter.get());
    }
    // Collects the highlighted tiles of all three sections, so comparing with a single key also
    // shows that no other tile is lit.
    QStringList selected() {
        QStringList keys;
        for (const QList<PresetIconTile>& tiles :
             {menu.automaticTiles(), menu.appTiles(), menu.symbolTiles()})
            for (const PresetIconTile& t : tiles)
                if (t.isSelected) keys << t.key;
        return keys;
    }
};

TEST_F(PresetIconMenuTest, TheStoredIconsTileIsTheOneHighlightedAndAChoiceClosesThePopover) {
    const QString id = presetWith({});
    presets().setTrigger(QUuid::fromString(id),
                         Preset::Trigger{"", "", Preset::Trigger::When::usingMicrophone});
    menu.setPresetId(id);
    menu.setNumber(4);
    // No icon has been chosen yet, and that counts as the automatic one.
    EXPECT_EQ(selected(), QStringList{"automatic"});
    EXPECT_EQ(menu.automaticTiles().at(1).tooltip, "Number 4");
    // The automatic tile previews what the preset would show, and the microphone trigger makes
    // that "mic.fill".
    EXPECT_EQ(menu.automaticTiles().at(0).preset->displayIcon(), Preset::Icon::symbol("mic.fill"));
    EXPECT_EQ(menu.symbolTiles().size(), 10);

    menu.toggle();
    EXPECT_TRUE(menu.isOpen());
    menu.choose(menu.automaticTiles().at(1));
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(stored(0).icon, Preset::Icon::number());
    EXPECT_EQ(selected(), QStringList{"number"});

    menu.toggle();
    menu.choose(menu.symbolTiles().at(4));
    // The automatic tile would show this same symbol, but the highlight goes by the stored choice,
    // not by the picture, so only the symbol's own tile lights up.
    EXPECT_EQ(stored(0).icon, Preset::Icon::symbol("mic.fill"));
    EXPECT_EQ(selected(), QStringList{"symbol:mic.fill"});

    // A symbol outside the ten, or an app not offered: nothing highlighted.
    for (const Preset::Icon& other :
         {Preset::Icon::symbol("star"), Preset::Icon::app("org.example.nowhere")}) {
        // Stored directly, not through the menu, and the preset id isn't set again: the menu has
        // to pick up a change made elsewhere.
        presets().setIcon(QUuid::fromString(id), other);
        EXPECT_EQ(selected(), QStringList{});
    }
    menu.toggle();
    // Closing without a choice must leave the last stored icon alone.
    menu.dismiss();
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(stored(0).icon, Preset::Icon::app("org.example.nowhere"));
}

// ---- The application chooser ----

TEST(ApplicationChooserNames, DisplayNamesLoseDotAppAndSearchFindsEveryWord) {
    EXPECT_EQ(applicationchooser::displayName("Foo.app"), "Foo");
    EXPECT_EQ(applicationchooser::displayName("Foo"), "Foo");
    // Taking off a single ending would leave "My.app". The next case shows that the ending is
    // matched in lower case only.
    EXPECT_EQ(applicationchooser::displayName("My.app.app"), "My");
    EXPECT_EQ(applicationchooser::displayName("Foo.APP"), "Foo.APP");
    const applicationchooser::Entry cafe{"Café Radio", "org.example.cafe", "/Applications/Cafe.app"};
    // An empty query matches everything, and case and surrounding spaces don't count. Words are
    // looked up one by one, in any order and by part: "rad caf" finds "rad" in "Radio" and "caf"
    // in "Café".
    for (const char* query : {"", "cafe", "RADIO", "rad caf", "  é  "})
        EXPECT_TRUE(applicationchooser::matches(cafe, query)) << query;
    // Every word has to be found: "radio" alone would match, but "tea" does not.
    for (const char* query : {"tea", "radio tea"})
        EXPECT_FALSE(applicationchooser::matches(cafe, query)) << query;
}

TEST_F(PresetsPageTest, TheChooserDialogFiltersAndAnswersWithWhatIsPicked) {
    // The optional tells a dialog that never answered from one that answered with an empty list.
    std::optional<QList<QUrl>> answered;
    QDialog* dialog =
        applicationchooser::makeDialog({"Pick", "Choose", false, {}, &platform.workspace, &icons},
                                       [&](QList<QUrl> urls) { answered = urls; });
    auto* list = dialog->findChild<QListWidget*>("applications");
    auto* search = dialog->findChild<QLineEdit*>("search");
    ASSERT_TRUE(list && search);
    // The dialog lists installed apps whether they run or not, and keeps the background app that
    // the page's menus leave out.
    EXPECT_EQ(list->count(), 6); // alpha, Beta.app, Chat, gamma, Music, Sync Agent
    // Of the six names only "gamma" contains "ga".
    search->setText("ga");
    int shown = 0;
    // Filtering hides rows and keeps them in the list, so count() would still be 6 and the visible
    // ones have to be counted.
    for (int i = 0; i < list->count(); ++i)
        shown += list->item(i)->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, 1);
    // The search also moves the selection to a visible row. Without that, accepting could return
    // an app the user can no longer see.
    EXPECT_EQ(list->currentItem()->text(), test::isolated("gamma"));
    dialog->accept();
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, QList<QUrl>{QUrl::fromLocalFile("/Applications/gamma.app")});
    // Turns the picked location back into the app's ID and display name.
    EXPECT_EQ(applicationchooser::chosenAt(platform.workspace, answered->first()),
              (applicationchooser::Chosen{"org.example.g", "gamma"}));
    delete dialog;
}

} // namespace
