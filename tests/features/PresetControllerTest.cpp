/*
 * Drives a preset controller through a simulated platform and checks which preset ends up in force
 * after app launches, changes of the front app, microphone callers, manual choices and the passing
 * of time. State put into the platform before make() tests the evaluation at creation, while state
 * changed afterwards tests the reaction to events. The outcome is read from active(), the recorded
 * switches, the logged lines and the count of changes. Tests step time with platform.advance(), so
 * start times can be told apart and the waits of 600 and about 1.5 seconds probed close to their
 * edges.
 */
#include "PresetControllerFixture.hpp"

using namespace mufflin;
using namespace mufflin::test;

namespace {
struct PresetControllerTest : PresetControllerFixture {};
} // namespace

// The second entry has a condition that is not known, "sometimes", and that one bad member drops
// the whole preset. The third uses the older "whenFrontmost" form and must still load.
TEST_F(PresetControllerTest, LoadKeepsTheGoodPresetsInOrderAndLeavesTheStoreUntilTheNextSave) {
    const QByteArray data = R"([
        {"id": "00000000-0000-0000-0000-000000000001", "name": "First", "levels": {}, "outputs": {}},
        {"id": "00000000-0000-0000-0000-000000000002", "name": "Second", "levels": {}, "outputs": {},
         "trigger": {"appID": "m", "appName": "M", "when": "sometimes"}},
        {"id": "00000000-0000-0000-0000-000000000003", "name": "Third", "levels": {}, "outputs": {},
         "trigger": {"appID": "m", "appName": "M", "whenFrontmost": true}}])";
    // The data has to be stored before make(), since the controller reads its presets when it is
    // created.
    platform.defaults.set("presets", data);
    make();
    ASSERT_EQ(controller->presets().size(), 2);
    EXPECT_EQ(controller->presets()[0].name, "First");
    EXPECT_EQ(controller->presets()[1].name, "Third");
    EXPECT_EQ(
        platform.capture.messages("SavedData", LogLevel::Error),
        QStringList{"1 saved entries in presets could not be read and were dropped; the original is kept in "
                    "presets.unreadable"});
    // Loading writes nothing back, so the key still holds the exact bytes, with the dropped entry
    // and the older form in them.
    EXPECT_EQ(platform.defaults.dataValue("presets"), data);

    // Adding a preset is the first save. It rewrites the whole list, so the store then reads back
    // as three presets and the older trigger member is gone.
    controller->add(preset("Fourth"));
    const QList<Preset> saved = PresetController::load(platform.defaults, "presets");
    EXPECT_EQ(saved, controller->presets());
    EXPECT_FALSE(platform.defaults.dataValue("presets")->contains("whenFrontmost"));
}

TEST_F(PresetControllerTest, FirstEvaluationAtCreationActivatesATriggerThatHolds) {
    // The app is open and in front before the controller exists, so no later event can switch the
    // preset on. Only an evaluation during creation can.
    launch(10, "com.music");
    bringToFront(10);
    make({preset("Music", on("com.music", When::front))});
    EXPECT_EQ(active(), "Music");
    EXPECT_EQ(controller->levels(), controller->activePreset()->levels);
    EXPECT_EQ(switchLines(), QStringList{"Preset 1 of 1 on"});

    // Nothing holds: nothing comes on and nothing is logged.
    platform.capture.clear();
    make({preset("Music", on("com.other", When::front))});
    EXPECT_EQ(active(), "none");
    EXPECT_TRUE(switchLines().isEmpty());
}

// The later of the manual choice and the start of a trigger wins. B is chosen at 0 s and A's
// trigger begins at 1 s, so A takes over. When it stops at 2 s, the manual choice is still
// remembered and B returns.
TEST_F(PresetControllerTest, ManualChoiceStaysUntilATriggerBeginsAfterItAndComesBackWhenItStops) {
    launch(10, "com.music");
    launch(11, "com.mail");
    make({preset("A", on("com.music", When::front)), preset("B")});
    controller->activate(idOf("B"));
    EXPECT_EQ(active(), "B");

    // Without this step the choice and the trigger would carry the same time, and the test would
    // no longer show that the later one wins.
    platform.advance(1);
    bringToFront(10);
    EXPECT_EQ(active(), "A");
    platform.advance(1);
    bringToFront(11);
    EXPECT_EQ(active(), "B");
    // The third value is the reason, present only when a trigger brings a preset on. The return to
    // B has none. The characters around the app name are Unicode isolates, which keep a
    // right-to-left name from reordering the rest of the sentence.
    EXPECT_EQ(switches, (QList<Switched>{{"B", "none", std::nullopt},
                                         {"A", "B", QStringLiteral("\u2068com.music app\u2069 is in front")},
                                         {"B", "A", std::nullopt}}));
    EXPECT_EQ(changes, 3);
}

TEST_F(PresetControllerTest, LeavingATriggeredPresetDismissesItUntilItBeginsAgain600SecondsAfterStopping) {
    launch(10, "com.music");
    launch(11, "com.mail");
    bringToFront(10);
    make({preset("A", on("com.music", When::front)), preset("B")});
    ASSERT_EQ(active(), "A");

    platform.advance(1);
    // A's trigger still holds at this moment, and leaving it in that state is what dismisses A.
    controller->activate(idOf("B"));
    EXPECT_TRUE(controller->dismissed().contains(idOf("A")));

    platform.advance(1);
    bringToFront(11); // stops: the wait starts now
    platform.advance(599);
    bringToFront(10); // too soon
    // The trigger stopped at 2 s and holds again at 601 s, one second short of the wait, so A
    // stays dismissed although its app is in front.
    EXPECT_EQ(active(), "B");
    platform.advance(1);
    // This gives a new stop at 602 s, and the next return comes at 1202 s.
    bringToFront(11);
    platform.advance(600);
    bringToFront(10); // exactly 600 s after it stopped
    EXPECT_EQ(active(), "A");
    EXPECT_EQ(switches.last(), (Switched{"A", "B", QStringLiteral("\u2068com.music app\u2069 is in front")}));
    EXPECT_FALSE(controller->dismissed().contains(idOf("A")));
}

TEST_F(PresetControllerTest, ChoosingNoneDismissesTheTriggeredPresetAndChoosingItByHandLiftsThat) {
    launch(10, "com.music");
    bringToFront(10);
    make({preset("A", on("com.music", When::open))});
    platform.advance(1);
    // Choosing no preset also counts as leaving A. Without the dismissal, the trigger that still
    // holds could bring A straight back.
    controller->activate(std::nullopt);
    EXPECT_EQ(active(), "none");
    // A came on during make(), and that switch is not in this record, so the list holds only the
    // one made by hand.
    EXPECT_EQ(switches, (QList<Switched>{{"none", "A", std::nullopt}}));
    EXPECT_TRUE(controller->dismissed().contains(idOf("A")));
    EXPECT_EQ(switchLines().last(), "No preset on");

    platform.advance(1);
    controller->activate(idOf("A"));
    EXPECT_EQ(active(), "A");
    EXPECT_FALSE(controller->dismissed().contains(idOf("A")));
    EXPECT_EQ(controller->manual()->id, idOf("A"));
}

TEST_F(PresetControllerTest, PresetsWhoseConditionsBeginTogetherShareTheStartAndOneWins) {
    make({preset("Plain"), preset("A", on("com.music", When::open)),
          preset("B", on("com.music", When::open))});
    // One launch makes both triggers hold in the same evaluation, so they get equal start times
    // and list order has to decide. Plain has no trigger and is not among the triggered presets,
    // but it still takes the first position, which is why A is logged as 2 of 3.
    launch(10, "com.music");
    ASSERT_EQ(controller->triggeredSince().size(), 2);
    EXPECT_EQ(controller->triggeredSince()[0].second, controller->triggeredSince()[1].second);
    EXPECT_EQ(active(), "A"); // the first in the list
    EXPECT_EQ(switchLines(), QStringList{"Preset 2 of 3 on"});
}

TEST_F(PresetControllerTest, TerminatedAppsAndAppsWithoutBundleIDsDoNotCount) {
    // B's trigger has an empty app ID, which would match a running app without a bundle ID if such
    // apps were counted.
    make({preset("A", on("com.music", When::open)), preset("B", on("", When::open))});
    launch(10, "com.music", true);
    launch(11, "");
    bringToFront(11);
    EXPECT_EQ(active(), "none");
    EXPECT_EQ(controller->runningAppIDs(), QSet<QString>());
}

TEST_F(PresetControllerTest, CallersThatLeaveCountForTheGraceAndComingBackCancelsTheEnd) {
    make({preset("Call", on("", When::usingMicrophone))});
    controller->setCallers({"zoom"}, {});
    EXPECT_EQ(active(), "Call");

    controller->setCallers({}, {});
    platform.advance(1);
    controller->setCallers({"zoom"}, {}); // back within the grace
    // Five seconds is well past the grace. If the return had not cancelled the pending end, the
    // preset would be off by now.
    platform.advance(5);
    EXPECT_EQ(active(), "Call");

    controller->setCallers({}, {});
    platform.advance(1);
    controller->setCallers({}, {}); // the same report does not restart the wait
    // The waits add up to 1.49 s and then 1.51 s after the caller left, which places the end of
    // the grace at about 1.5 s. Had the repeated report restarted it, the preset would still be on
    // at 1.51 s.
    platform.advance(0.49);
    EXPECT_EQ(active(), "Call");
    platform.advance(0.02);
    EXPECT_EQ(active(), "none");
    EXPECT_EQ(switches.last(), (Switched{"none", "Call", std::nullopt}));
}

TEST_F(PresetControllerTest, ANewCallerCountsAtOnceWhileTheOneThatLeftKeepsCountingForTheGrace) {
    make({preset("A", on("a", When::usingMicrophone))});
    controller->setCallers({"a"}, {});
    EXPECT_EQ(active(), "A");
    platform.advance(1);
    // The grace delays only departures. For a while both IDs count, until a's own wait runs out
    // between 1.4 s and 1.6 s after it left.
    controller->setCallers({"b"}, {});
    EXPECT_EQ(controller->callerIDs(), (QSet<QString>{"a", "b"}));
    platform.advance(1.4);
    EXPECT_EQ(active(), "A");
    platform.advance(0.2);
    EXPECT_EQ(controller->callerIDs(), QSet<QString>{"b"});
    EXPECT_EQ(active(), "none");
}

TEST_F(PresetControllerTest, IgnoredCallersCountOnlyForATriggerThatNamesThem) {
    // An empty app ID stands for any caller, but ignored callers are left out of that match. The
    // ignored y alone does nothing, and z beside it is enough. A trigger that names y counts it
    // even when it is ignored.
    make({preset("Any", on("", When::usingMicrophone))});
    controller->setCallers({"y"}, {"y"});
    EXPECT_EQ(active(), "none");
    controller->setCallers({"y", "z"}, {"y"});
    EXPECT_EQ(active(), "Any");

    make({preset("Y", on("y", When::usingMicrophone))});
    controller->setCallers({"y"}, {"y"});
    EXPECT_EQ(active(), "Y");
}

TEST_F(PresetControllerTest, ToggleSwitchesTheActivePresetOffAndAnyOtherOn) {
    make({preset("A"), preset("B"), preset("C")});
    // An ID that is not in the list leaves the manual choice unset and logs nothing.
    controller->toggle(QUuid::createUuid());
    EXPECT_FALSE(controller->manual());
    EXPECT_TRUE(switchLines().isEmpty());

    controller->toggle(idOf("B"));
    EXPECT_EQ(active(), "B");
    EXPECT_EQ(controller->manual()->id, idOf("B"));
    controller->toggle(idOf("B"));
    EXPECT_EQ(active(), "none");
    EXPECT_EQ(switchLines(), (QStringList{"Preset 2 of 3 on", "No preset on"}));
    EXPECT_EQ(switches, (QList<Switched>{{"B", "none", std::nullopt}, {"none", "B", std::nullopt}}));
}

TEST_F(PresetControllerTest, LiveLevelsAreCopiesThatCanBeResetAndSavedBack) {
    make({preset("A"), preset("B")});
    // With the key removed, any save shows up as the key coming back. Saving with no active preset
    // must not write.
    platform.defaults.remove("presets");
    controller->saveIntoActive();
    EXPECT_FALSE(platform.defaults.contains("presets"));
    EXPECT_FALSE(controller->isActivePresetModified());

    controller->activate(idOf("A"));
    controller->setOutputs(AppOutputs{{"com.music", AppOutput{"tv", "TV"}}});
    controller->setLevel("com.mail", AppVolume{0.1f, true, false, false, PanelPlacement::automatic});
    EXPECT_TRUE(controller->isActivePresetModified());

    changes = 0;
    controller->saveIntoActive();
    EXPECT_EQ(controller->activePreset()->levels, controller->levels());
    EXPECT_FALSE(controller->isActivePresetModified());
    EXPECT_EQ(changes, 0); // the live state already was the new contents
    EXPECT_EQ(PresetController::load(platform.defaults, "presets"), controller->presets());

    // An app listed in the active preset keeps an entry with default values, while an unlisted app
    // loses its entry. The save above stored a level and an output for com.music but only a level
    // for com.mail, so the live outputs keep com.music alone.
    controller->resetApp("com.music"); // listed in the preset: back to the default level and output
    controller->resetApp("com.mail");  // listed too now
    controller->resetApp("com.other"); // not listed: nothing left behind
    EXPECT_EQ(controller->levels(), (AppLevels{{"com.music", AppVolume{}}, {"com.mail", AppVolume{}}}));
    EXPECT_EQ(controller->outputs(), (AppOutputs{{"com.music", AppOutput{}}}));
}

TEST_F(PresetControllerTest, RenamingAppsSavesOnlyWhenAPresetChanges) {
    // The trigger's later name, New Player, comes from this installed app. An ID with no installed
    // app, such as com.missing, serves as its own name.
    platform.workspace.addInstalled({"com.new", "", "/Applications/New Player.app", false, {}});
    make({preset("A", on("com.old", When::open))});
    platform.defaults.remove("presets");
    controller->renameApps({{"com.unrelated", "com.else"}});
    EXPECT_FALSE(platform.defaults.contains("presets"));

    controller->renameApps({{"com.old", "com.new"}, {"com.gone", "com.missing"}});
    EXPECT_EQ(controller->presets()[0].trigger, (Preset::Trigger{"com.new", "New Player", When::open}));
    EXPECT_EQ(PresetController::load(platform.defaults, "presets"), controller->presets());
    controller->renameApps({{"com.new", "com.missing"}});
    EXPECT_EQ(controller->presets()[0].trigger->appName, "com.missing");
}

TEST_F(PresetControllerTest, AGoneControllerHearsNothingAndItsPendingCallEndGoesWithIt) {
    make({preset("A", on("com.music", When::open))});
    controller->setCallers({"zoom"}, {});
    // This starts the grace wait, and the controller is destroyed while it is pending. Advancing
    // past it would run a callback on a destroyed object if the wait outlived its owner.
    controller->setCallers({}, {});
    controller.reset();
    launch(10, "com.music");
    bringToFront(10);
    platform.advance(5);
    EXPECT_TRUE(switchLines().isEmpty());
}

// The tray icon shows switches in its overlay from these three values; it relies on
// getting the stored records, and a detail exactly when a trigger caused the switch.
TEST_F(PresetControllerTest, ASwitchCarriesTheStoredRecordsAndADetailOnlyForATriggeredSwitch) {
    launch(11, "com.mail");
    make({preset("A", on("com.music", When::front)), preset("B")});
    const Preset a = controller->presets()[0], b = controller->presets()[1];
    // Holds copies, because the signal passes references and the values are compared only after
    // all the switches are done.
    struct Call {
        std::optional<Preset> now, previous;
        std::optional<QString> detail;
    };
    QList<Call> calls;
    QObject::connect(controller.get(), &PresetController::switched,
                     [&](const std::optional<Preset>& now, const std::optional<Preset>& previous,
                         const std::optional<QString>& detail) {
                         calls.append({now, previous, detail});
                     });

    controller->activate(b.id);
    // Changes only the live level while B is active, so the live state and the stored record
    // differ when B is later reported as the previous preset.
    controller->setLevel("com.music", AppVolume{0.9f, true, false, false, PanelPlacement::automatic});
    platform.advance(1);
    launch(10, "com.music");
    bringToFront(10);
    platform.advance(1);
    controller->activate(std::nullopt);
    controller->activate(std::nullopt); // off to off involves no preset

    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].now, b); // by hand
    EXPECT_EQ(calls[0].previous, std::nullopt);
    EXPECT_EQ(calls[0].detail, std::nullopt);
    EXPECT_EQ(calls[1].now, a); // by its trigger
    EXPECT_EQ(calls[1].previous, b) << "the stored record, not the live levels";
    EXPECT_EQ(calls[1].detail, "\u2068com.music app\u2069 is in front");
    EXPECT_EQ(calls[2].now, std::nullopt); // presets off
    EXPECT_EQ(calls[2].previous, a);
    EXPECT_EQ(calls[2].detail, std::nullopt);
}

TEST_F(PresetControllerTest, ASwitchObserverThatIsGoneLeavesTheSwitchAlone) {
    make({preset("A"), preset("B")});
    auto owner = std::make_unique<QObject>();
    QStringList shown;
    // The owner is the connection's context object, so Qt drops the connection when the owner is
    // destroyed. The later switches still take effect and are logged, but add nothing to the list.
    QObject::connect(controller.get(), &PresetController::switched, owner.get(),
                     [&shown](const std::optional<Preset>& now) { shown.append(now ? now->name : "none"); });
    controller->activate(idOf("A"));
    owner.reset();
    controller->activate(idOf("B"));
    controller->activate(std::nullopt);
    EXPECT_EQ(shown, QStringList{"A"});
    EXPECT_EQ(active(), "none");
    EXPECT_EQ(switchLines(), (QStringList{"Preset 1 of 2 on", "Preset 2 of 2 on", "No preset on"}));
    EXPECT_EQ(changes, 3);
}
