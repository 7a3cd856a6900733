#include "PresetControllerFixture.hpp"

#include "model/HotKeys.hpp"

#include <QJsonDocument>

using namespace mufflin;
using namespace mufflin::test;

namespace {

using PresetEditingTest = PresetControllerFixture;

// The eight edits, each with arguments that change a preset with a level, an output and
// a trigger, and the change it should make.
struct EditCase {
    const char* name;
    std::function<void(PresetController&, const QUuid&)> edit;
    std::function<void(Preset&)> expected;
};
const QList<EditCase> everyEdit{
    {"setContents",
     [](PresetController& c, const QUuid& id) {
         c.setContents(id, {{"x", AppVolume{}}}, {});
     },
     [](Preset& p) {
         p.levels = {{"x", AppVolume{}}};
         p.outputs.clear();
     }},
    {"rename", [](PresetController& c, const QUuid& id) { c.rename(id, "Renamed"); },
     [](Preset& p) { p.name = "Renamed"; }},
    {"updateLevel",
     [](PresetController& c, const QUuid& id) {
         c.updateLevel(id, "com.music", [](AppVolume& v) { v.isMuted = true; });
     },
     [](Preset& p) { p.levels["com.music"].isMuted = true; }},
    {"removeApp", [](PresetController& c, const QUuid& id) { c.removeApp(id, "com.music"); },
     [](Preset& p) {
         p.levels.remove("com.music");
         p.outputs.remove("com.music");
     }},
    {"addApp", [](PresetController& c, const QUuid& id) { c.addApp(id, "com.mail", AppVolume{}); },
     [](Preset& p) { p.levels.insert("com.mail", AppVolume{}); }},
    {"setIcon", [](PresetController& c, const QUuid& id) { c.setIcon(id, Preset::Icon::symbol("star")); },
     [](Preset& p) { p.icon = Preset::Icon::symbol("star"); }},
    {"setTrigger", [](PresetController& c, const QUuid& id) { c.setTrigger(id, on("com.mail", When::open)); },
     [](Preset& p) { p.trigger = on("com.mail", When::open); }},
    {"setTriggerWhen", [](PresetController& c, const QUuid& id) { c.setTriggerWhen(id, When::front); },
     [](Preset& p) { p.trigger->when = When::front; }},
};

} // namespace

TEST_F(PresetEditingTest, EachEditMakesItsChangeAndSavesTheList) {
    for (const EditCase& c : everyEdit) {
        Preset a = preset("A", on("com.music", When::open));
        a.outputs = {{"com.music", AppOutput{"tv", "TV"}}};
        make({preset("Plain"), a});
        Preset expected = controller->presets()[1];
        c.expected(expected);
        c.edit(*controller, idOf("A"));
        EXPECT_EQ(controller->presets(), (QList<Preset>{controller->presets()[0], expected})) << c.name;
        EXPECT_EQ(PresetController::load(platform.defaults, "presets"), controller->presets()) << c.name;
    }
}

// Callers often pass the id straight out of presets(), which the change replaces: the
// sanitizer pass catches a read of the old list.
TEST_F(PresetEditingTest, AnIdReadFromTheListBeingReplacedStaysGood) {
    make({preset("A"), preset("B")});
    const QUuid b = idOf("B");
    controller->rename(controller->presets().at(1).id, "Bee");
    ASSERT_EQ(controller->presets().size(), 2);
    EXPECT_EQ(controller->presets().at(1).name, "Bee");
    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{1, HotKeys::control, "S"},
                         HotKeys::Target::preset(b));
    controller->deletePreset(controller->presets().at(1).id);
    ASSERT_EQ(controller->presets().size(), 1);
    EXPECT_FALSE(HotKeys::shortcut(platform.defaults, HotKeys::Target::preset(b)));
}

TEST_F(PresetEditingTest, AnEditOfAnUnknownIdChangesSavesAndEvaluatesNothing) {
    make({preset("A", on("com.music", When::open))});
    const QList<Preset> before = controller->presets();
    platform.defaults.remove("presets");
    // The launch is heard only when the queue runs, so an evaluation inside an edit would
    // be the first to see it.
    platform.workspace.launch({10, "com.music", "com.music", true, QString(), false, {}});
    for (const EditCase& c : everyEdit) {
        c.edit(*controller, QUuid::createUuid());
        EXPECT_EQ(controller->presets(), before) << c.name;
        EXPECT_FALSE(platform.defaults.contains("presets")) << c.name;
        EXPECT_EQ(active(), "none") << c.name;
    }
    platform.runPending();
    EXPECT_EQ(active(), "A");
}

TEST_F(PresetEditingTest, AnEditThatChangesNothingStillSavesAndEvaluates) {
    make({preset("A", on("com.music", When::open)), preset("Plain")});
    platform.defaults.remove("presets");
    platform.workspace.launch({10, "com.music", "com.music", true, QString(), false, {}});
    // A preset without a trigger keeps having none.
    controller->setTriggerWhen(idOf("Plain"), When::front);
    EXPECT_FALSE(controller->presets()[1].trigger);
    EXPECT_EQ(PresetController::load(platform.defaults, "presets"), controller->presets());
    EXPECT_EQ(active(), "A");
}

TEST_F(PresetEditingTest, EditsOfTheActivePresetReachTheLiveStateButKeepChangesMadeElsewhere) {
    Preset a = preset("A");
    a.levels = {{"a", level(0.4f)}, {"b", level(0.5f)}};
    a.outputs = {{"a", AppOutput{"tv", "TV"}}};
    make({a, preset("Other")});
    controller->activate(idOf("A"));
    controller->setLevel("b", level(0.9f)); // changed in the panel
    changes = 0;

    // Another app's stored level changes: it reaches the live state, b's panel change stays.
    controller->updateLevel(idOf("A"), "a", [](AppVolume& v) { v.volume = 0.2f; });
    EXPECT_EQ(controller->levels(), (AppLevels{{"a", level(0.2f)}, {"b", level(0.9f)}}));
    EXPECT_EQ(changes, 1);

    // The app's own stored level changes: the edited level replaces the panel's.
    controller->updateLevel(idOf("A"), "b", [](AppVolume& v) { v.isBoosted = true; });
    EXPECT_EQ(controller->levels().value("b"),
              (AppVolume{0.5f, false, true, false, PanelPlacement::automatic}));
    EXPECT_EQ(changes, 2);

    // Adding a level that the app already has live changes no live state.
    controller->setLevel("c", level(0.3f));
    controller->addApp(idOf("A"), "c", level(0.3f));
    EXPECT_EQ(controller->presets()[0].levels.value("c"), level(0.3f));
    EXPECT_EQ(changes, 2);

    // Removing an app takes its live level and output away, so it falls back to its own.
    controller->removeApp(idOf("A"), "a");
    EXPECT_FALSE(controller->levels().contains("a"));
    EXPECT_TRUE(controller->outputs().isEmpty());
    EXPECT_EQ(changes, 3);

    // A new output in the stored preset reaches the live outputs.
    controller->setContents(idOf("A"), controller->presets()[0].levels, {{"b", AppOutput{"hp", "Phones"}}});
    EXPECT_EQ(controller->outputs(), (AppOutputs{{"b", AppOutput{"hp", "Phones"}}}));
    EXPECT_EQ(changes, 4);
}

TEST_F(PresetEditingTest, EditsThatLeaveTheLiveStateAloneDoNotCallOnChange) {
    make({preset("A"), preset("Other")});
    controller->activate(idOf("A"));
    controller->setLevel("com.music", level(0.8f)); // changed in the panel
    const AppLevels live = controller->levels();
    changes = 0;

    controller->rename(idOf("A"), "Evening");
    controller->setIcon(idOf("Evening"), Preset::Icon::symbol("moon"));
    // A preset that is not active never reaches the live state.
    controller->updateLevel(idOf("Other"), "com.music", [](AppVolume& v) { v.volume = 0.1f; });
    controller->removeApp(idOf("Other"), "com.music");
    controller->addApp(idOf("Other"), "com.mail", level(0.2f));

    EXPECT_EQ(controller->presets()[0].name, "Evening");
    EXPECT_EQ(controller->levels(), live);
    EXPECT_EQ(changes, 0);
}

TEST_F(PresetEditingTest, ATriggerChangeForgetsTheDismissalAndTheStart) {
    launch(10, "com.music");
    bringToFront(10);
    make({preset("A", on("com.music", When::front)), preset("B")});
    ASSERT_EQ(active(), "A");
    platform.advance(1);
    controller->activate(idOf("B")); // leaving A while it holds dismisses it
    ASSERT_TRUE(controller->dismissed().contains(idOf("A")));

    // The same trigger again, or the same condition, forgets nothing.
    platform.advance(1);
    controller->setTrigger(idOf("A"), on("com.music", When::front));
    controller->setTriggerWhen(idOf("A"), When::front);
    EXPECT_TRUE(controller->dismissed().contains(idOf("A")));
    EXPECT_EQ(active(), "B");

    // Another condition: A counts again, as a trigger that begins now.
    controller->setTriggerWhen(idOf("A"), When::open);
    EXPECT_FALSE(controller->dismissed().contains(idOf("A")));
    EXPECT_EQ(active(), "A");
    EXPECT_EQ(switches.last(), (Switched{"A", "B", QStringLiteral("\u2068com.music app\u2069 is open")}));
    ASSERT_EQ(controller->triggeredSince().size(), 1);
    EXPECT_EQ(controller->triggeredSince()[0].second, platform.scheduler.wallNow());
}

TEST_F(PresetEditingTest, ATriggerChangeOfTheManualChoiceClearsIt) {
    make({preset("A", on("com.none", When::open)), preset("B")});
    controller->activate(idOf("A"));
    controller->setTrigger(idOf("A"), on("com.none", When::open));
    EXPECT_EQ(active(), "A");

    // With the manual choice gone and no trigger holding, nothing is in force.
    controller->setTrigger(idOf("A"), std::nullopt);
    EXPECT_FALSE(controller->manual());
    EXPECT_EQ(active(), "none");
    EXPECT_EQ(switches.last(), (Switched{"none", "A", std::nullopt}));

    // Only a manual choice of the edited preset goes.
    controller->activate(idOf("B"));
    controller->setTrigger(idOf("A"), on("com.other", When::front));
    EXPECT_EQ(controller->manual()->id, idOf("B"));
    EXPECT_EQ(active(), "B");
}

TEST_F(PresetEditingTest, DeletingAPresetRemovesItsShortcutAndWritesNoShortcutDataWhenItHadNone) {
    make({preset("A"), preset("B"), preset("C")});
    const HotKeys::Shortcut aKey{0, HotKeys::option, "A"}, cKey{8, HotKeys::option, "C"};
    HotKeys::setShortcut(platform.defaults, aKey, HotKeys::Target::preset(idOf("A")));
    HotKeys::setShortcut(platform.defaults, cKey, HotKeys::Target::preset(idOf("C")));
    const QUuid c = idOf("C");

    controller->deletePreset(idOf("A"));
    EXPECT_EQ(HotKeys::presetShortcuts(platform.defaults), (HotKeys::PresetShortcuts{{c, cKey}}));
    EXPECT_EQ(PresetController::load(platform.defaults, "presets").size(), 2);

    // B has no shortcut: the stored shortcuts are not written, not even in the same form.
    const QByteArray spaced = QJsonDocument::fromJson(platform.defaults.dataValue("presetHotKeys").value())
                                  .toJson(QJsonDocument::Indented);
    platform.defaults.set("presetHotKeys", spaced);
    controller->deletePreset(idOf("B"));
    EXPECT_EQ(platform.defaults.dataValue("presetHotKeys"), spaced);

    // Nor created when there were none.
    platform.defaults.remove("presetHotKeys");
    controller->deletePreset(c);
    EXPECT_FALSE(platform.defaults.contains("presetHotKeys"));
    EXPECT_TRUE(controller->presets().isEmpty());
}

TEST_F(PresetEditingTest, DeletingTheManualChoiceSwitchesOffWithoutAPreviousPresetToShow) {
    make({preset("A"), preset("B")});
    controller->activate(idOf("B"));
    switches.clear();
    changes = 0;
    controller->deletePreset(idOf("B"));
    EXPECT_FALSE(controller->manual());
    EXPECT_EQ(controller->activeID(), std::nullopt);
    EXPECT_TRUE(controller->levels().isEmpty());
    EXPECT_EQ(switchLines().last(), "No preset on");
    EXPECT_EQ(changes, 1);
    // The deleted preset is gone before the switch, so there is nothing to show.
    EXPECT_TRUE(switches.isEmpty());
}

TEST_F(PresetEditingTest, DeletingATriggeredPresetLetsTheNextTriggerOrTheManualChoiceIn) {
    make({preset("Manual"), preset("First", on("com.music", When::open))});
    controller->activate(idOf("Manual"));
    platform.advance(1);
    launch(10, "com.music");
    platform.advance(1);
    controller->add(preset("Second", on("com.music", When::open))); // begins later than First
    ASSERT_EQ(active(), "Second");
    switches.clear();

    // The active preset is already gone when the switch is shown: no previous preset.
    controller->deletePreset(idOf("Second"));
    EXPECT_EQ(active(), "First");
    EXPECT_EQ(switches,
              (QList<Switched>{{"First", "none", QStringLiteral("\u2068com.music app\u2069 is open")}}));
    EXPECT_EQ(controller->triggeredSince().size(), 1);

    controller->deletePreset(idOf("First"));
    EXPECT_EQ(active(), "Manual");
    EXPECT_TRUE(controller->triggeredSince().isEmpty());
}

TEST_F(PresetEditingTest, DeletingAnUnknownIdStillSavesAndEvaluates) {
    make({preset("A", on("com.music", When::open))});
    platform.defaults.remove("presets");
    platform.workspace.launch({10, "com.music", "com.music", true, QString(), false, {}});
    controller->deletePreset(QUuid::createUuid());
    EXPECT_EQ(PresetController::load(platform.defaults, "presets"), controller->presets());
    EXPECT_EQ(active(), "A");
    EXPECT_FALSE(platform.defaults.contains("presetHotKeys"));
}
