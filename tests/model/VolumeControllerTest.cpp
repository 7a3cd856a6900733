// The volume controller's state, saving and construction, the level in force with where
// changes land, and the app-list refresh.
#include "model/VolumeControllerFixture.hpp"

#include "audio/AudioPermission.hpp"
#include "model/AppListModel.hpp"
#include "platform/privacy/PrivacyDatabase.hpp"

#include <gmock/gmock.h>

namespace mufflin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using VolumeControllerTest = VolumeControllerFixture;

// ---- State, saving and construction --------------------------------------------------------

TEST_F(VolumeControllerTest, StartsFromAnEmptyStoreWithTheAppsListedBeforeItReturns) {
    build();
    // Nothing has run on the loop yet. Music plays but has not played for a second.
    EXPECT_THAT(ids(vc().silentApps()), ElementsAre(browser, music, notes));
    EXPECT_THAT(ids(vc().playingApps()), IsEmpty());
    EXPECT_EQ(app(browser).processIDs, QList<quint32>({102, 103}));

    EXPECT_THAT(vc().volumes().keys(), IsEmpty());
    EXPECT_THAT(vc().routes().keys(), IsEmpty());
    EXPECT_THAT(vc().pinnedAppIDs(), IsEmpty());
    EXPECT_THAT(vc().callIgnoredAppIDs(), IsEmpty());
    EXPECT_EQ(vc().duckLevel(), 1.0f);
    EXPECT_FALSE(vc().errorMessage());
    EXPECT_TRUE(vc().taps().empty());
    // Of its own saved fields, only what the first listing learnt was written.
    for (const char* key : {"appVolumes", "appOutputs", "pinnedApps", "callIgnoredApps"})
        EXPECT_FALSE(platform.defaults.contains(key)) << key;
    EXPECT_EQ(vc().knownAppNames(),
              VolumeController::AppNames({{browser, "Browser"}, {music, "Music"}, {notes, "Notes"}}));
    EXPECT_EQ(vc().heardAppIDs(), QSet<QString>({music}));
}

TEST_F(VolumeControllerTest, LoadsAndWritesTheSavedFieldsInTheirStoredForms) {
    platform.defaults.set("pinnedApps", QStringList{"org.example.notes", "com.gone"});
    platform.defaults.set("callIgnoredApps", QStringList{"com.b"});
    // A number among the names costs only itself.
    platform.defaults.set("knownAppNames", QVariantMap{{"com.gone", "Gone"}, {"com.bad", 3}});
    platform.defaults.set("appVolumes", QByteArray(R"({"org.example.notes": {"volume": 0.5}})"));
    make();
    EXPECT_EQ(vc().pinnedAppIDs(), QStringList({notes, "com.gone"}));
    EXPECT_THAT(ids(vc().pinnedApps()), ElementsAre(notes)); // a pin without a process shows nothing
    EXPECT_EQ(vc().callIgnoredAppIDs(), QSet<QString>({"com.b"}));
    EXPECT_EQ(vc().knownAppNames().value("com.gone"), "Gone");
    EXPECT_FALSE(vc().knownAppNames().contains("com.bad"));
    EXPECT_EQ(vc().volumes().value(notes).volume, 0.5f);

    // The ignore set is stored in ascending plain order, whatever order the set holds.
    for (const char* id : {"zeta", "beta", "Alpha", "alpha"})
        vc().setIgnoresCalls(true, id);
    EXPECT_EQ(stored(platform.defaults, "callIgnoredApps").toStringList(),
              QStringList({"Alpha", "alpha", "beta", "com.b", "zeta"}));

    // Assigning what it holds writes again but tells no one: forgetting an app that has no
    // saved level writes the levels all the same.
    int redraws = 0;
    QObject::connect(vc().apps()->find(notes), &AppItem::volumeChanged, [&] { ++redraws; });
    platform.defaults.remove("appVolumes");
    vc().resetApp("com.nowhere");
    EXPECT_EQ(redraws, 0);
    const auto decoded =
        SavedData::decodeDictionary<AppVolume>(stored(platform.defaults, "appVolumes").toByteArray());
    EXPECT_EQ(decoded.value, AppLevels({{notes, level(0.5f)}}));
    vc().resetApp(notes);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(stored(platform.defaults, "appVolumes").toByteArray(), "{}");

    vc().setRoute(device("headphones"), music);
    EXPECT_EQ(
        SavedData::decodeDictionary<AppOutput>(stored(platform.defaults, "appOutputs").toByteArray()).value,
        vc().routes());
    EXPECT_EQ(vc().routes().value(music), AppOutput({"headphones", "Headphones"}));

    // The steps of a drag write one level each; the store holds the last, also once the model
    // that wrote it is gone.
    for (float volume : {0.2f, 0.3f, 0.4f})
        vc().setVolume(notes, volume);
    controller.reset();
    EXPECT_EQ(
        SavedData::decodeDictionary<AppVolume>(stored(platform.defaults, "appVolumes").toByteArray()).value,
        AppLevels({{notes, level(0.4f)}}));
}

TEST_F(VolumeControllerTest, EveryCallbackReachesItsHandler) {
    make();
    vc().setVolume(music, 0.5f);
    ASSERT_EQ(tapDevice(101), "speakers");

    // A process change refreshes the apps.
    play(104);
    EXPECT_TRUE(app(notes).isPlaying);

    // A new default output rebuilds the taps.
    platform.server.setDefaultOutput(50);
    platform.runPending();
    EXPECT_EQ(tapDevice(101), "headphones");

    // The device list refreshed registers the outputs.
    SimulatedAudioServer::Device tv;
    tv.uid = "tv";
    tv.name = "TV";
    tv.outputStreams = 1;
    platform.server.addDevice(tv);
    platform.runPending();
    EXPECT_TRUE(profiles().knownOutput("tv"));

    // A change of the settings in force re-applies every app.
    profiles().toggleLouder(SoundTarget::global());
    EXPECT_FLOAT_EQ(targetGain(101), 0.25f * 1.21f);

    // So does a preset switch.
    Preset preset;
    preset.name = "Quiet";
    preset.levels = AppLevels{{music, level(0.2f)}};
    presets().add(preset);
    presets().activate(preset.id);
    EXPECT_FLOAT_EQ(targetGain(101), 0.04f * 1.21f);
}

// ---- Levels in force and level changes -------------------------------------------------------

TEST_F(VolumeControllerTest, SavedLevelsKeepOnlyWhatDiffersFromTheDefault) {
    make();
    // The first-use flag, set by every change of a volume or a mute, before the change.
    EXPECT_FALSE(platform.defaults.contains("startedChangingApp"));
    vc().setVolume(music, 0.5f);
    EXPECT_EQ(stored(platform.defaults, "startedChangingApp"), QVariant(true));
    EXPECT_EQ(vc().volumes(), AppLevels({{music, level(0.5f)}}));
    vc().setVolume(music, 1.0f);
    EXPECT_THAT(vc().volumes().keys(), IsEmpty());
    vc().setVolume(music, 0.5f);
    EXPECT_EQ(vc().volumes(), AppLevels({{music, level(0.5f)}}));

    // The same volume again: nothing written or redrawn, but re-applied...
    int redraws = 0;
    QObject::connect(controller.get(), &VolumeController::appChanged, [&] { ++redraws; });
    platform.defaults.remove("appVolumes");
    controller->taps().at(101)->render().setTargetGain(0.9f);
    vc().setVolume(music, 0.5f);
    EXPECT_FALSE(platform.defaults.contains("appVolumes"));
    EXPECT_EQ(redraws, 0);
    EXPECT_FLOAT_EQ(targetGain(101), 0.25f);
    // ...and the teardown starts anew: back at full level, the tap goes 2 s after the last
    // change, even one that changed nothing.
    platform.server.runIOCycles(1);
    vc().setVolume(music, 1.0f);
    platform.advance(1.5);
    vc().setVolume(music, 1.0f);
    platform.advance(1.9);
    EXPECT_THAT(tapped(), ElementsAre(101));
    platform.advance(0.1);
    EXPECT_TRUE(vc().taps().empty());

    // pinned is never stored in a level: the pin list holds it.
    vc().setPlacement(notes, PanelPlacement::pinned);
    EXPECT_FALSE(vc().volumes().contains(notes));
    vc().setPlacement(notes, PanelPlacement::hidden);
    EXPECT_EQ(vc().volumes().value(notes), level(1, PanelPlacement::hidden));

    platform.defaults.remove("startedChangingApp");
    vc().toggleMute(notes);
    EXPECT_EQ(stored(platform.defaults, "startedChangingApp"), QVariant(true));
    EXPECT_TRUE(vc().volumes().value(notes).isMuted);
}

TEST_F(VolumeControllerTest, WhileAPresetIsActiveItsLiveLevelsTakeTheChange) {
    platform.defaults.set("appVolumes", SavedData::encodeDictionary(AppLevels{{notes, level(0.8f)}}));
    make();
    Preset preset;
    preset.name = "Focus";
    preset.levels = AppLevels{{music, level(0.3f)}};
    presets().add(preset);
    presets().activate(preset.id);

    // An app the preset does not hold joins its live levels with the values in force.
    vc().toggleMute(notes);
    AppVolume mutedNotes = level(0.8f);
    mutedNotes.isMuted = true;
    EXPECT_EQ(presets().levels().value(notes), mutedNotes);
    EXPECT_EQ(vc().volumes().value(notes), level(0.8f));

    // A placement lands in the saved level; the live level gets the values in force.
    vc().setPlacement(music, PanelPlacement::hidden);
    EXPECT_EQ(vc().volumes().value(music), level(1, PanelPlacement::hidden));
    EXPECT_EQ(presets().levels().value(music), level(0.3f));
    EXPECT_EQ(vc().effectiveLevel(music), level(0.3f, PanelPlacement::hidden));
    EXPECT_EQ(vc().effectiveLevel("com.nowhere"), AppVolume{});
}

TEST_F(VolumeControllerTest, AnOutputKeepingItsOwnLevelsStartsFromTheNonPlainSavedOnes) {
    AppVolume hiddenBrowser = level(1, PanelPlacement::hidden);
    platform.defaults.set(
        "appVolumes", SavedData::encodeDictionary(AppLevels{{notes, level(0.3f)}, {browser, hiddenBrowser}}));
    make();
    profiles().setOwnSettings(true, "speakers");
    profiles().setKeepsAppLevels(true);
    EXPECT_EQ(vc().effectiveLevel(notes), level(0.3f));
    EXPECT_EQ(vc().effectiveLevel(browser), hiddenBrowser);

    vc().setVolume(music, 0.5f);
    const auto own = [&] { return profiles().settings(SoundTarget::output("speakers")).appLevels; };
    EXPECT_EQ(own(), AppLevels({{notes, level(0.3f)}, {music, level(0.5f)}}));
    EXPECT_FALSE(vc().volumes().contains(music));
    EXPECT_FLOAT_EQ(targetGain(101), 0.25f);

    vc().setVolume(music, 1.0f);
    EXPECT_EQ(own(), AppLevels({{notes, level(0.3f)}}));
    // Output levels never affect the saved ones.
    EXPECT_EQ(vc().volumes().value(notes), level(0.3f));
}

TEST_F(VolumeControllerTest, FindsTheAppOfAProcessID) {
    make();
    EXPECT_EQ(vc().appIDForPID(501), music);
    EXPECT_EQ(vc().appIDForPID(612), browser);
    EXPECT_EQ(vc().appIDForPID(4242), std::nullopt);
}

TEST_F(VolumeControllerTest, OpeningThePanelCatchesUpWithThePermission) {
    using Answer = platform::PrivacyDatabase::Answer;
    platform.privacy.setAudioCapture(Answer::denied);
    AudioPermission::shared().childCheck = [](const QString&) { return std::nullopt; };
    make();
    int needed = 0;
    vc().onPermissionNeeded = [&] { ++needed; };

    vc().setVolume(music, 0.5f);
    EXPECT_TRUE(vc().taps().empty());
    EXPECT_EQ(needed, 1);
    vc().recheckPermission(); // missing and no taps: nothing to do
    EXPECT_EQ(needed, 1);

    platform.privacy.setAudioCapture(Answer::granted);
    vc().recheckPermission();
    platform.runPending();
    EXPECT_THAT(tapped(), ElementsAre(101));

    platform.privacy.setAudioCapture(Answer::denied);
    vc().recheckPermission();
    EXPECT_TRUE(vc().taps().empty());
    EXPECT_EQ(needed, 2);
    // The wait that the first refusal started saw the permission come back too.
    EXPECT_THAT(
        platform.capture.messages("Permission", LogLevel::Default),
        ElementsAre("System Audio Recording allowed; putting volumes back",
                    "No System Audio Recording permission (seen with panel); letting go of all taps"));
}

// ---- The app list -------------------------------------------------------------------------------

TEST_F(VolumeControllerTest, SortsQuietAppsByLocalizedNameAndPlayingAppsNewestFirst) {
    ASSERT_TRUE(platform.loadScene(R"({
      "processes": [
        {"objectId": 201, "pid": 801, "name": "Zulu", "bundleID": "z", "activation": "regular"},
        {"objectId": 202, "pid": 802, "name": "alpha", "bundleID": "a", "activation": "regular"},
        {"objectId": 203, "pid": 803, "name": "Mid", "bundleID": "m", "activation": "regular"}
      ],
      "devices": [{"objectId": 40, "uid": "speakers", "outputStreams": 1}]
    })"));
    make();
    EXPECT_THAT(ids(vc().silentApps()), ElementsAre("a", "m", "z"));

    platform.server.setProcessRunning(201, true, false);
    platform.server.setProcessRunning(202, true, false);
    platform.runPending();
    platform.advance(1.0);
    // Equal starts: plain order puts capitals first.
    EXPECT_THAT(ids(vc().playingApps()), ElementsAre("z", "a"));

    play(203);
    platform.advance(1.0);
    EXPECT_THAT(ids(vc().playingApps()), ElementsAre("m", "z", "a"));
}

TEST_F(VolumeControllerTest, PinsAndPlacementsDecideTheGroup) {
    make();
    platform.advance(1.0);
    EXPECT_THAT(ids(vc().playingApps()), ElementsAre(music));

    vc().setPinned(PanelPlacement::pinned, notes);
    vc().setPinned(PanelPlacement::quiet, music); // quiet while it plays
    vc().setPinned(PanelPlacement::hidden, browser);
    EXPECT_THAT(ids(vc().pinnedApps()), ElementsAre(notes));
    EXPECT_THAT(ids(vc().playingApps()), IsEmpty());
    EXPECT_THAT(ids(vc().silentApps()), ElementsAre(music));
    EXPECT_THAT(ids(vc().hiddenApps()), ElementsAre(browser));
    EXPECT_EQ(stored(platform.defaults, "startedPinningApp"), QVariant(true));

    // A pinned app stays pinned whatever its placement; unpinning puts it back.
    vc().setPlacement(notes, PanelPlacement::hidden);
    vc().syncWithProcesses();
    EXPECT_THAT(ids(vc().pinnedApps()), ElementsAre(notes));
    vc().setPinned(PanelPlacement::automatic, notes);
    EXPECT_THAT(ids(vc().pinnedApps()), IsEmpty());
    EXPECT_THAT(ids(vc().silentApps()), ElementsAre(music, notes));
    EXPECT_THAT(ids(vc().hiddenApps()), ElementsAre(browser));
}

TEST_F(VolumeControllerTest, AnAppJoinsThePlayingGroupOneSecondAfterItStarts) {
    make();
    platform.advance(1.0);
    play(104);
    EXPECT_THAT(ids(vc().silentApps()), ElementsAre(browser, notes));
    platform.advance(0.99);
    EXPECT_THAT(ids(vc().silentApps()), ElementsAre(browser, notes));
    platform.advance(0.01);
    EXPECT_THAT(ids(vc().playingApps()), ElementsAre(notes, music));

    // One that stops before its second is never promoted, and starts its second anew.
    play(102);
    platform.advance(0.5);
    play(102, false);
    play(102);
    platform.advance(0.99);
    EXPECT_FALSE(ids(vc().playingApps()).contains(browser));
    platform.advance(0.01);
    EXPECT_EQ(ids(vc().playingApps()).first(), browser);
}

TEST_F(VolumeControllerTest, RemembersNamesAndHeardAppsButNeverAFallbackID) {
    make();
    platform.defaults.remove("heardApps");
    platform.defaults.remove("knownAppNames");
    platform.server.addProcess({.objectId = 105, .pid = 777, .playing = true});
    play(104);
    EXPECT_THAT(ids(vc().hiddenApps()), ElementsAre("PID 777"));
    EXPECT_EQ(vc().heardAppIDs(), QSet<QString>({music, notes}));
    EXPECT_FALSE(vc().knownAppNames().contains("PID 777"));
    EXPECT_TRUE(platform.defaults.contains("heardApps"));
    // The names it knew stayed the same: nothing to write.
    EXPECT_FALSE(platform.defaults.contains("knownAppNames"));

    // Nothing new heard, nothing written.
    platform.defaults.remove("heardApps");
    play(104, false);
    play(104);
    EXPECT_FALSE(platform.defaults.contains("heardApps"));
}

} // namespace
} // namespace mufflin::test
