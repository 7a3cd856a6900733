// App operations: pins, routes inside and outside presets, the outputs that play apps of
// their own, presets made from the levels in force, forgetting an app, the apps pickers
// offer, ignoring an app for calls, and making an output the default.
#include "model/VolumeControllerFixture.hpp"

#include "platform/hal/AudioTypes.hpp"

#include <gmock/gmock.h>

namespace mufflin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace hal = platform::hal;

using AppsTest = VolumeControllerFixture;

const AppOutput kHeadphones{"headphones", "Headphones"};
const AppOutput kDisplay{"display", "Display"};

AppOutputs storedRoutes(TestPlatform& platform) {
    return storedDictionary<AppOutput>(platform.defaults, "appOutputs");
}

std::optional<Preset> presetWithID(const PresetController& presets, const QUuid& id) {
    for (const Preset& preset : presets.presets())
        if (preset.id == id) return preset;
    return std::nullopt;
}

QStringList names(const QList<KnownApp>& apps) {
    QStringList list;
    for (const KnownApp& app : apps)
        list << app.name;
    return list;
}

// ---- Pins and placement ------------------------------------------------------------------------

TEST_F(AppsTest, PinningWritesThePinListOnlyWhenItChangesButAlwaysRegroups) {
    make();
    vc().setPinned(PanelPlacement::pinned, music);
    vc().setPinned(PanelPlacement::pinned, notes);
    vc().setPlacement(music, PanelPlacement::quiet);
    // Placed without a regroup: only the next pin operation shows it.
    vc().setPlacement(browser, PanelPlacement::hidden);
    ASSERT_THAT(ids(vc().hiddenApps()), IsEmpty());

    platform.defaults.remove("pinnedApps");
    vc().setPinned(PanelPlacement::pinned, music);
    EXPECT_FALSE(platform.defaults.contains("pinnedApps"));
    EXPECT_FALSE(vc().volumes().contains(music)); // placement automatic: the default level again
    EXPECT_THAT(ids(vc().pinnedApps()), ElementsAre(music, notes));
    EXPECT_THAT(ids(vc().hiddenApps()), ElementsAre(browser));

    // Unpinning an app that was never pinned writes the list all the same.
    vc().setPinned(PanelPlacement::automatic, browser);
    EXPECT_EQ(platform.defaults.object("pinnedApps").toStringList(), QStringList({music, notes}));

    // Any other placement unpins and is stored.
    vc().setPinned(PanelPlacement::quiet, music);
    EXPECT_EQ(vc().pinnedAppIDs(), QStringList({notes}));
    EXPECT_EQ(vc().volumes().value(music), level(1, PanelPlacement::quiet));
    EXPECT_THAT(ids(vc().silentApps()), ElementsAre(browser, music));
}

// ---- Routes ------------------------------------------------------------------------------------

TEST_F(AppsTest, RoutesInsideAPresetOverrideTheSavedOnes) {
    make();
    const float direct = platform.server.sink(40).rms(0);
    vc().setRoute(device("headphones"), music);
    EXPECT_EQ(vc().route(music), kHeadphones);
    EXPECT_EQ(storedRoutes(platform), AppOutputs({{music, kHeadphones}}));
    EXPECT_EQ(tapDevice(101), "headphones");

    Preset preset;
    preset.name = "Evening";
    preset.outputs = AppOutputs{{notes, kDisplay}};
    presets().add(preset);
    presets().activate(preset.id);
    EXPECT_EQ(vc().route(notes), kDisplay); // the preset's output, with nothing saved
    EXPECT_EQ(vc().route(music), kHeadphones);

    // The default output chosen inside the preset hides the saved route.
    vc().setRoute(std::nullopt, music);
    EXPECT_EQ(vc().route(music), std::nullopt);
    EXPECT_EQ(presets().outputs().value(music), AppOutput{});
    EXPECT_EQ(vc().routes(), AppOutputs({{music, kHeadphones}}));
    EXPECT_TRUE(vc().taps().empty());
    platform.server.runIOCycles(2);
    EXPECT_NEAR(platform.server.sink(40).rms(0), direct, direct * 0.02f);
    EXPECT_LT(platform.server.sink(50).peak(0), 1e-4f);

    // Leaving the preset brings the saved route back (its tap starts on the loop).
    presets().activate(std::nullopt);
    platform.runPending();
    EXPECT_EQ(vc().route(music), kHeadphones);
    EXPECT_EQ(vc().route(notes), std::nullopt);
    platform.server.runIOCycles(2);
    EXPECT_NEAR(platform.server.sink(50).rms(0), direct, direct * 0.02f);
    EXPECT_LT(platform.server.sink(40).peak(0), 1e-4f);

    // Outside a preset the default output removes the saved route.
    vc().setRoute(std::nullopt, music);
    EXPECT_THAT(storedRoutes(platform).keys(), IsEmpty());
}

TEST_F(AppsTest, OnlyPinnedAndPlayingAppsOnAnotherPresentOutputAreGroupedByIt) {
    make();
    play(102);
    platform.advance(1.0);
    ASSERT_THAT(ids(vc().playingApps()), ElementsAre(browser, music));
    vc().setRoute(device("headphones"), music);
    vc().setRoute(device("speakers"), browser); // the default output: plays with it
    vc().setPinned(PanelPlacement::pinned, notes);
    vc().setRoute(device("display"), notes);
    // Groups follow the walk: pinned first, then playing.
    using Groups = QList<std::pair<QString, QStringList>>;
    const auto groups = [&] {
        Groups list;
        for (const auto& [output, apps] : vc().appsByOutput())
            list.append({output.uid, ids(apps)});
        return list;
    };
    EXPECT_EQ(groups(), Groups({{"display", {notes}}, {"headphones", {music}}}));
    EXPECT_EQ(QSet<AudioObjectID>(vc().devices().levels().keyBegin(), vc().devices().levels().keyEnd()),
              QSet<AudioObjectID>({50, 60}));

    // An output that is not present, and an app that no longer plays, group nothing.
    platform.server.removeDevice(60);
    play(101, false);
    EXPECT_THAT(groups(), IsEmpty());
}

// ---- Presets from the levels in force ----------------------------------------------------------

TEST_F(AppsTest, AMadePresetHoldsTheLevelsInForceOfTheAppsThePanelShows) {
    make();
    platform.advance(1.0);
    vc().setVolume(music, 0.5f);
    vc().setRoute(device("headphones"), music);
    vc().setPinned(PanelPlacement::quiet, notes);
    vc().setPinned(PanelPlacement::hidden, browser);
    for (const char* name : {"Preset 4", "Work", "Games"}) {
        Preset preset;
        preset.name = name;
        presets().add(preset);
    }

    const QUuid id = vc().makePreset();
    const auto made = presetWithID(presets(), id);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, "Preset 4"); // the count decides, not the names in use
    // A plain app gets an entry; a hidden one none; placements are not a preset's business.
    EXPECT_EQ(made->levels, AppLevels({{music, level(0.5f)}, {notes, level(1)}}));
    EXPECT_EQ(made->outputs, AppOutputs({{music, kHeadphones}}));
    EXPECT_FALSE(made->trigger);
    EXPECT_FALSE(made->icon);
    EXPECT_EQ(presets().activeID(), std::nullopt);
    EXPECT_EQ(PresetController::load(platform.defaults, "presets").size(), 4);

    const auto empty = presetWithID(presets(), vc().makeEmptyPreset());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->name, "Preset 5");
    EXPECT_THAT(empty->levels.keys(), IsEmpty());
    EXPECT_THAT(empty->outputs.keys(), IsEmpty());
}

// ---- Forgetting an app -------------------------------------------------------------------------

TEST_F(AppsTest, ResettingAnAppForgetsEveryChoiceButItsNameAndThatItWasHeard) {
    make();
    const float direct = platform.server.sink(40).rms(0);
    vc().setVolume(music, 0.5f);
    vc().setRoute(device("headphones"), music);
    vc().setPinned(PanelPlacement::pinned, music);
    vc().setIgnoresCalls(true, music);
    profiles().update(SoundTarget::output("display"), [](SoundSettings& s) {
        s.appLevels = AppLevels{{music, level(0.3f)}};
    });
    Preset preset;
    preset.name = "Quiet";
    preset.levels = AppLevels{{music, level(0.2f)}};
    presets().add(preset);
    presets().activate(preset.id);
    ASSERT_EQ(tapDevice(101), "headphones");

    for (const char* key : {"pinnedApps", "callIgnoredApps", "appOutputs", "appVolumes"})
        platform.defaults.remove(key);
    vc().resetApp(music);
    EXPECT_THAT(vc().pinnedAppIDs(), IsEmpty());
    EXPECT_THAT(vc().callIgnoredAppIDs(), IsEmpty());
    EXPECT_THAT(vc().routes().keys(), IsEmpty());
    EXPECT_THAT(vc().volumes().keys(), IsEmpty());
    for (const char* key : {"pinnedApps", "callIgnoredApps", "appOutputs", "appVolumes"})
        EXPECT_TRUE(platform.defaults.contains(key)) << key;
    EXPECT_EQ(profiles().settings(SoundTarget::output("display")).appLevels, AppLevels{});
    EXPECT_EQ(presets().levels().value(music), AppVolume{}); // the preset held it: back to default
    EXPECT_EQ(vc().knownAppNames().value(music), "Music");
    EXPECT_TRUE(vc().heardAppIDs().contains(music));
    EXPECT_THAT(ids(vc().pinnedApps()), IsEmpty());

    // Re-applied at the level now in force: full level, on the default output.
    EXPECT_TRUE(vc().taps().empty());
    platform.server.runIOCycles(2);
    EXPECT_NEAR(platform.server.sink(40).rms(0), direct, direct * 0.02f);

    // Writes happen even when there was nothing to remove.
    platform.defaults.remove("appVolumes");
    vc().resetApp("com.never.seen");
    EXPECT_TRUE(platform.defaults.contains("appVolumes"));
}

// ---- The apps pickers offer --------------------------------------------------------------------

TEST_F(AppsTest, PickersOfferAppsWithAReasonAndRememberedOnesByName) {
    ASSERT_TRUE(platform.loadScene(R"({
      "processes": [
        {"objectId": 101, "pid": 501, "name": "Music", "bundleID": "org.example.music", "activation": "regular",
         "executablePath": "/Applications/Music.app/Contents/MacOS/Music"},
        {"objectId": 105, "pid": 720, "name": "Sync", "bundleID": "org.example.sync", "activation": "background",
         "executablePath": "/Applications/Sync.app/Contents/MacOS/Sync"}
      ],
      "devices": [{"objectId": 40, "uid": "speakers", "outputStreams": 1}]
    })"));
    platform.defaults.set("appVolumes", SavedData::encodeDictionary(AppLevels{
                                            {"com.gone", level(0.5f)}, {"com.nameless", level(0.2f)}}));
    platform.defaults.set("knownAppNames", QVariantMap{{"com.gone", "alpha gone"}, {"com.old", "Old"}});
    platform.defaults.set("callIgnoredApps", QStringList{"com.zoom.gone"});
    make();
    // The background app runs but has given no reason to be offered; a name alone is none.
    EXPECT_EQ(names(vc().knownApps()), QStringList({"alpha gone", "com.nameless", "com.zoom.gone", "Music"}));
    const KnownApp first = vc().knownApps().first();
    EXPECT_EQ(first.id, "com.gone");
    EXPECT_FALSE(first.app);
    EXPECT_EQ(vc().knownApps().last().app, app(music));

    play(105); // heard now
    EXPECT_EQ(names(vc().knownApps()).last(), "Sync");

    // Forgotten, a remembered app is offered no more, though its name stays.
    vc().resetApp("com.gone");
    EXPECT_FALSE(names(vc().knownApps()).contains("alpha gone"));
    EXPECT_EQ(vc().knownAppNames().value("com.gone"), "alpha gone");

    // Any one reason offers an app that is not a regular one.
    AudioApp agent;
    agent.id = "org.example.agent";
    EXPECT_FALSE(vc().offersInPickers(agent));
    // Each saved reason is what an earlier run left in the store.
    const QStringList savedReasons{"heardApps", "appVolumes", "pinnedApps", "callIgnoredApps"};
    const std::function<void(AudioApp&)> reasons[] = {
        [](AudioApp& a) { a.isRegularApp = true; },
        [](AudioApp& a) { a.isUsingInput = true; },
        [&](AudioApp& a) { platform.defaults.set("heardApps", QStringList{a.id}); },
        [&](AudioApp& a) {
            platform.defaults.set("appVolumes", SavedData::encodeDictionary(AppLevels{{a.id, level(0.5f)}}));
        },
        [&](AudioApp& a) { platform.defaults.set("pinnedApps", QStringList{a.id}); },
        [&](AudioApp& a) { platform.defaults.set("callIgnoredApps", QStringList{a.id}); },
    };
    int reason = 0;
    for (const auto& give : reasons) {
        controller.reset();
        for (const QString& key : savedReasons)
            platform.defaults.remove(key);
        AudioApp candidate = agent;
        give(candidate);
        make();
        EXPECT_TRUE(vc().offersInPickers(candidate)) << "reason " << reason++;
    }
}

// ---- Ignoring calls ----------------------------------------------------------------------------

TEST_F(AppsTest, AnAppChosenInTheOpenPanelIsIgnoredForCallsUnderItsBundleName) {
    platform.workspace.addInstalled(
        {"com.example.phone", "Phone", "/Applications/Phone Call.app", false, {}});
    platform.workspace.addInstalled({"", "Odd", "/Applications/Odd.app", false, {}});
    platform.workspace.addInstalled({"com.example.chat", "Chat", "/Applications/Chat App.app", false, {}});
    platform.defaults.set("knownAppNames", QVariantMap{{"com.example.chat", "My Chat"}});
    make();
    vc().ignoreCallsForApps(QUrl::fromLocalFile("/Applications/Phone Call.app"));
    EXPECT_EQ(vc().knownAppNames().value("com.example.phone"), "Phone Call");
    EXPECT_EQ(vc().callIgnoredAppIDs(), QSet<QString>({"com.example.phone"}));
    EXPECT_EQ(platform.defaults.object("callIgnoredApps").toStringList(), QStringList({"com.example.phone"}));

    // A name it already knows stays.
    vc().ignoreCallsForApps(QUrl::fromLocalFile("/Applications/Chat App.app"));
    EXPECT_EQ(vc().knownAppNames().value("com.example.chat"), "My Chat");
    EXPECT_TRUE(vc().callIgnoredAppIDs().contains("com.example.chat"));

    // No bundle there, or one without an identifier: nothing at all.
    platform.defaults.remove("callIgnoredApps");
    for (const char* path : {"/Applications/Nothing.app", "/Applications/Odd.app"})
        vc().ignoreCallsForApps(QUrl::fromLocalFile(path));
    EXPECT_EQ(vc().callIgnoredAppIDs().size(), 2);
    EXPECT_FALSE(platform.defaults.contains("callIgnoredApps"));
}

// ---- The default output ------------------------------------------------------------------------

TEST_F(AppsTest, ANewDefaultOutputIsPreparedAndTheOldOneRemembered) {
    make();
    vc().setVolume(music, 0.5f);
    vc().setDefaultOutput(device("headphones"));
    EXPECT_EQ(vc().devices().rememberedVolumes().value(device("speakers").key()), 0.5f);
    // Loud, with nothing remembered: set to the safe volume before sound moves there.
    EXPECT_FLOAT_EQ(platform.server.device(50)->volume[0].value, 0.3f);
    EXPECT_EQ(platform.server.defaultOutput(), 50u);
    platform.runPending();
    EXPECT_EQ(tapDevice(101), "headphones");
    EXPECT_FALSE(vc().errorMessage());
}

TEST_F(AppsTest, AFailedDefaultOutputChangeLeavesItsMessageUntilAnotherReplacesIt) {
    make();
    platform.server.addFault({.call = SimulatedAudioServer::Call::set,
                              .object = hal::kSystemObject,
                              .selector = hal::kDefaultOutputDevice,
                              .status = hal::kIllegalOperation});
    vc().setDefaultOutput(device("display"));
    EXPECT_EQ(vc().errorMessage(), "Set default output failed ('nope')");
    EXPECT_EQ(platform.server.defaultOutput(), 40u);

    vc().setDefaultOutput(device("display"));
    platform.runPending();
    EXPECT_EQ(platform.server.defaultOutput(), 60u);
    EXPECT_EQ(vc().errorMessage(), "Set default output failed ('nope')");
}

} // namespace
} // namespace mufflin::test
