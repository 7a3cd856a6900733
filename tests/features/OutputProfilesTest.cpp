/*
 * Checks how OutputProfiles keeps one global set of sound settings plus optional own settings for
 * each known output, and which set is in force for the current output. Tests report devices
 * through noteDevices, change settings through a SoundTarget, and then look at three things: the
 * state in memory, the value stored in the defaults, and the number of onChange calls. Making a
 * second OutputProfiles on the same defaults stands for a restart of the program. Saving and
 * calling back are separate matters: a change to an output that is not current is stored without a
 * callback.
 */
#include "features/OutputProfiles.hpp"

#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace mufflin;
using platform::LogLevel;

namespace {

// Packs four characters into one number with the first in the highest byte, padded with a space:
// 0x75736220.
constexpr std::uint32_t usb =
    (std::uint32_t('u') << 24) | (std::uint32_t('s') << 16) | (std::uint32_t('b') << 8) | ' ';

OutputDevice device(std::uint32_t id, const QString& uid, const QString& name,
                    std::optional<OutputDevice::DataSource> source = std::nullopt) {
    return OutputDevice{id, uid, name, usb, source};
}

struct OutputProfilesTest : ::testing::Test {
    // Declared before profiles, which is built on its defaults, so that it is destroyed after it.
    test::TestPlatform platform;
    std::unique_ptr<OutputProfiles> profiles;
    // Goes on counting across make(); tests that need a fresh start set it to 0 themselves.
    int changes = 0;

    const OutputDevice desk = device(1, "desk", "Desk Speakers");
    const OutputDevice phones = device(2, "phones", "Headphones");
    const OutputDevice tv = device(3, "tv", "TV");

    // Replaces any earlier instance but keeps the defaults, so a second call loads what the first
    // one saved. The callback is attached after construction, so loading is never counted.
    OutputProfiles& make() {
        profiles = std::make_unique<OutputProfiles>(platform.defaults);
        profiles->onChange = [this] { ++changes; };
        return *profiles;
    }
    // The three devices known, desk the default; no callbacks counted so far.
    OutputProfiles& makeWithDevices() {
        make().noteDevices({desk, phones, tv}, desk);
        changes = 0;
        return *profiles;
    }
    // Forgets the stored value so the next save shows up.
    void forgetSave() { platform.defaults.remove("outputProfiles"); }
    bool saved() const { return platform.defaults.contains("outputProfiles"); }
    // Reads back from the defaults, not from memory, so comparing it with outputs() proves that a
    // change was saved. It needs a readable stored value: call it only after a save.
    OutputProfiles::Stored storedState() const {
        return *OutputProfiles::Stored::decode(*platform.defaults.dataValue("outputProfiles"));
    }
    // Only for a known output that has own settings; both steps are dereferenced unchecked.
    SoundSettings own(const QString& key) const { return *profiles->knownOutput(key)->own; }
};

} // namespace

TEST_F(OutputProfilesTest, WithoutStoredProfilesTheLegacyKeysMakeTheGlobalSettingsAndNothingIsWritten) {
    platform.defaults.set("macBoost", true);
    platform.defaults.set("boostAmount", 0.3);
    // The text YES has to be read as true, not only a real boolean.
    platform.defaults.set("macEQ", "YES");
    platform.defaults.set("eqTreble", 20);
    const QStringList before = platform.defaults.keys();
    make();
    // The stored treble of 20 is limited to 12. Bass was not stored and takes its default of 6,
    // mids its default of 0.
    EXPECT_EQ(profiles->global(), (SoundSettings{true, 0.3, true, EQ{6, 0, 12}, std::nullopt}));
    EXPECT_TRUE(profiles->outputs().isEmpty());
    EXPECT_FALSE(profiles->keepsAppLevels());
    EXPECT_EQ(platform.defaults.keys(), before);
    EXPECT_TRUE(platform.capture.entries().isEmpty());
}

TEST_F(OutputProfilesTest, DamagedStoredProfilesAreReportedWholeOrByOutput) {
    // Disagrees with the stored profiles on purpose: a louder result below means that the legacy
    // keys were used, a quieter one that the stored value was.
    platform.defaults.set("macBoost", true);
    // The global part lacks its boost and equaliser fields, which makes the whole value
    // unreadable, not just one entry.
    const QByteArray broken = R"({"global": {"isLouder": false}, "outputs": []})";
    platform.defaults.set("outputProfiles", broken);
    make();
    EXPECT_TRUE(profiles->global().isLouder); // legacy
    EXPECT_EQ(
        platform.capture.messages("SavedData", LogLevel::Error),
        QStringList{
            "Saved outputProfiles could not be read; the original is kept in outputProfiles.unreadable"});
    EXPECT_EQ(platform.defaults.dataValue("outputProfiles.unreadable"), broken);

    platform.capture.clear();
    // Here the global part is complete, and of the two outputs only the empty object is damaged.
    // That one is dropped, output a survives, and the legacy keys are not consulted.
    const QByteArray partly = R"({"global": {"isLouder": false, "boostAmount": 0.2, "isEQOn": false,
        "eq": {"bass": 0, "mids": 0, "treble": 0}}, "outputs": [{"id": "a", "name": "A", "symbolName": "s"}, {}]})";
    platform.defaults.set("outputProfiles", partly);
    make();
    EXPECT_FALSE(profiles->global().isLouder);
    EXPECT_EQ(profiles->outputs().size(), 1);
    EXPECT_EQ(
        platform.capture.messages("SavedData", LogLevel::Error),
        QStringList{"1 saved entries in outputProfiles could not be read and were dropped; the original is "
                    "kept in outputProfiles.unreadable"});
    EXPECT_EQ(platform.defaults.dataValue("outputProfiles"), partly) << "loading writes nothing back";
}

TEST_F(OutputProfilesTest, RememberedOutputWithADataSourceIsFoundAgainAfterItsUIDChanges) {
    SoundSettings louder;
    louder.isLouder = true;
    // The key is the UID, a hash sign and the data source's id, here 3.
    const OutputProfiles::Stored state{
        SoundSettings{}, {KnownOutput{"1A2B3C4D-0000-0000-5555-666666666666#3", "Line", "s", louder}}, 0};
    platform.defaults.set("outputProfiles", state.encode());
    make();
    // The new UID differs from the stored one only in the last four digits of its first group, and
    // the source id is again 3.
    const OutputDevice line =
        device(5, "1A2B9999-0000-0000-5555-666666666666", "USB", OutputDevice::DataSource{3, "Line"});
    profiles->noteDevices({line}, line);
    // One entry, not two: the remembered output was taken over under its new key, and its louder
    // setting came with it.
    EXPECT_EQ(profiles->outputs().size(), 1);
    EXPECT_EQ(profiles->currentTarget(), SoundTarget::output(line.key()));
    EXPECT_TRUE(profiles->settingsInForce().isLouder);
}

TEST_F(OutputProfilesTest, NoteDevicesRegistersRenamesAndFollowsTheDefaultOutput) {
    make().noteDevices({desk, phones}, desk);
    EXPECT_EQ(profiles->currentKey(), std::optional<QString>("desk"));
    EXPECT_EQ(profiles->outputs(),
              (QList<KnownOutput>{{"desk", "Desk Speakers", "hifispeaker", std::nullopt},
                                  {"phones", "Headphones", "hifispeaker", std::nullopt}}));
    EXPECT_EQ(storedState().outputs, profiles->outputs());
    // Going from no output to desk changes nothing in force, as desk has no own settings.
    EXPECT_EQ(changes, 0); // both follow global

    // Only a rename: saved, no callback. A device that went stays known.
    forgetSave();
    // phones is missing from this report, yet both outputs must still be listed afterwards.
    OutputDevice renamed = desk;
    renamed.name = "Desk";
    profiles->noteDevices({renamed}, renamed);
    EXPECT_TRUE(saved());
    EXPECT_EQ(profiles->outputs().size(), 2);
    EXPECT_EQ(profiles->outputs()[0].name, "Desk");

    // Nothing changed: nothing saved.
    forgetSave();
    profiles->noteDevices({renamed}, renamed);
    EXPECT_FALSE(saved());

    // A device that gained a data source is another output; its name is the source's.
    OutputDevice sourced = renamed;
    sourced.dataSource = OutputDevice::DataSource{4, "Jack"};
    // Reported without a default output, which clears the current key even though the device is
    // present.
    profiles->noteDevices({sourced}, std::nullopt);
    EXPECT_EQ(profiles->knownOutput("desk#4")->name, "Jack");
    EXPECT_TRUE(profiles->knownOutput("desk"));
    EXPECT_EQ(profiles->currentKey(), std::nullopt);
}

TEST_F(OutputProfilesTest, DefaultOutputChangeCallsBackOnlyWhenTheSettingsInForceChange) {
    makeWithDevices();
    // Gives phones settings that differ from the global ones, so that moving to and from it can be
    // noticed.
    profiles->toggleLouder(SoundTarget::output("phones"));
    EXPECT_EQ(changes, 0); // not the current output
    profiles->noteDevices({desk, phones, tv}, phones);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(profiles->currentTarget(), SoundTarget::output("phones"));
    profiles->noteDevices({desk, phones, tv}, phones); // same key: nothing
    EXPECT_EQ(changes, 1);
    profiles->noteDevices({desk, phones, tv}, tv); // own louder settings to global
    EXPECT_EQ(changes, 2);
    profiles->noteDevices({desk, phones, tv}, desk); // global to global
    EXPECT_EQ(changes, 2);
}

TEST_F(OutputProfilesTest, FirstChangeOfAnOutputCopiesTheGlobalSettingsIncludingAppLevels) {
    makeWithDevices();
    SoundSettings global = profiles->global();
    global.appLevels = AppLevels{{"app", AppVolume{0.5f, false, false, false, PanelPlacement::automatic}}};
    // Makes no callback: the count is still only 1 after the toggle that follows.
    profiles->setGlobal(global);

    forgetSave();
    profiles->toggleLouder(SoundTarget::output("desk"));
    // The output starts as a full copy of the global settings, app levels included, and only then
    // is the one switch flipped. The global settings must not move with it.
    SoundSettings expected = global;
    expected.isLouder = true;
    EXPECT_EQ(own("desk"), expected);
    EXPECT_EQ(profiles->global(), global);
    EXPECT_EQ(changes, 1); // desk is current
    EXPECT_EQ(storedState().outputs, profiles->outputs());

    // tv is not the current output, so the count stays at 1.
    profiles->toggleEQ(SoundTarget::output("tv"));
    EXPECT_TRUE(own("tv").isEQOn);
    EXPECT_EQ(changes, 1);

    // A key nobody knows: no effect, no save, no callback.
    forgetSave();
    profiles->toggleLouder(SoundTarget::output("nobody"));
    profiles->update(SoundTarget::output("nobody"), [](SoundSettings& s) { s.boostAmount = 1; });
    EXPECT_FALSE(saved());
    EXPECT_EQ(changes, 1);
}

TEST_F(OutputProfilesTest, EqualiserPresetSetsOnlyTheGains) {
    makeWithDevices();
    profiles->applyEQPreset(EQPreset::voice, SoundTarget::global());
    EXPECT_EQ(profiles->global().eq, (EQ{-3, 4, 2}));
    EXPECT_FALSE(profiles->global().isEQOn);
    // The callback comes even though the equaliser is off and the new gains cannot be heard yet.
    EXPECT_EQ(changes, 1);
}

TEST_F(OutputProfilesTest, PasteKeepsAnOutputsAppLevelsAndLeavesGlobalWithoutAny) {
    makeWithDevices();
    profiles->update(SoundTarget::output("tv"), [](SoundSettings& s) {
        s.appLevels = AppLevels{{"a", AppVolume{}}};
    });
    // A clip without app levels says nothing about them, so the output's own must survive the
    // paste.
    const SoundSettings clip{true, 0.6, true, EQ{3, 0, -3}, std::nullopt};
    profiles->paste(clip, SoundTarget::output("tv"));
    EXPECT_EQ(own("tv"), (SoundSettings{true, 0.6, true, EQ{3, 0, -3}, AppLevels{{"a", AppVolume{}}}}));

    SoundSettings withLevels = clip;
    withLevels.appLevels = AppLevels{{"b", AppVolume{}}};
    // A clip that does carry levels replaces those of the output.
    profiles->paste(withLevels, SoundTarget::output("tv"));
    EXPECT_EQ(own("tv").appLevels, withLevels.appLevels);

    profiles->paste(withLevels, SoundTarget::global());
    // The levels were dropped on the way into the global settings, which leaves exactly the clip
    // without them.
    EXPECT_EQ(profiles->global(), clip);
}

TEST_F(OutputProfilesTest, ApplyToAllSpreadsBoostAndEqualiserButNotAppLevels) {
    makeWithDevices();
    const AppLevels tvLevels{{"a", AppVolume{0.2f, false, false, false, PanelPlacement::automatic}}};
    profiles->update(SoundTarget::output("tv"), [&](SoundSettings& s) {
        s.isLouder = true;
        s.boostAmount = 0.4;
        s.appLevels = tvLevels;
    });
    // An empty set of levels differs from having none; the check below expects it to stay empty
    // and present.
    profiles->update(SoundTarget::output("desk"), [](SoundSettings& s) { s.appLevels = AppLevels{}; });
    changes = 0;
    profiles->applyToAll(SoundTarget::output("tv"));
    EXPECT_EQ(profiles->global(), (SoundSettings{true, 0.4, false, EQ{6, 0, 0}, std::nullopt}));
    EXPECT_EQ(own("desk"), (SoundSettings{true, 0.4, false, EQ{6, 0, 0}, AppLevels{}}));
    EXPECT_EQ(own("tv").appLevels, tvLevels);
    // An output without own settings is not given any; it follows the changed global ones anyway.
    EXPECT_FALSE(profiles->knownOutput("phones")->own);
    // The global settings and desk both changed, but one call makes one callback.
    EXPECT_EQ(changes, 1);
}

TEST_F(OutputProfilesTest, OwnSettingsOnTheCurrentOutputChangeNothingInForceUntilTheyDiffer) {
    makeWithDevices();
    profiles->setOwnSettings(true, "desk");
    // Own settings begin as a copy of the global ones, so the target changes while the sound does
    // not.
    EXPECT_EQ(own("desk"), profiles->global());
    EXPECT_EQ(profiles->currentTarget(), SoundTarget::output("desk"));
    EXPECT_EQ(changes, 0);

    forgetSave();
    profiles->setOwnSettings(true, "desk"); // already has them
    // phones has none to remove, so neither call may write.
    profiles->setOwnSettings(false, "phones");
    EXPECT_FALSE(saved());

    profiles->toggleLouder(SoundTarget::output("desk"));
    EXPECT_EQ(changes, 1);
    profiles->setOwnSettings(false, "desk");
    // Dropping the louder own settings puts the global ones back in force, which is a real change.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(profiles->currentTarget(), SoundTarget::global());
}

TEST_F(OutputProfilesTest, ForgetNeverTakesTheCurrentOutputAndAlwaysSavesOtherwise) {
    makeWithDevices();
    forgetSave();
    profiles->forget("desk");
    EXPECT_TRUE(profiles->knownOutput("desk"));
    EXPECT_FALSE(saved());

    profiles->forget("tv");
    EXPECT_FALSE(profiles->knownOutput("tv"));
    EXPECT_EQ(storedState().outputs, profiles->outputs());
    forgetSave();
    // Even an unknown key leads to a write; only the current output is refused before saving.
    profiles->forget("never-seen");
    EXPECT_TRUE(saved());
    EXPECT_EQ(changes, 0);
}

TEST_F(OutputProfilesTest, AppLevelsPerOutputAreRemovedEverywhereAndOnlyWhenHeld) {
    makeWithDevices();
    const AppVolume quiet{0.2f, false, false, false, PanelPlacement::automatic};
    profiles->update(SoundTarget::output("desk"), [&](SoundSettings& s) {
        s.appLevels = AppLevels{{"a", quiet}, {"b", quiet}};
    });
    profiles->update(SoundTarget::output("tv"), [&](SoundSettings& s) {
        s.appLevels = AppLevels{{"a", quiet}};
    });
    changes = 0;

    forgetSave();
    profiles->removeAppLevel("nobody");
    EXPECT_FALSE(saved());
    EXPECT_EQ(changes, 0);

    // A single call clears the app from both outputs, and calls back once because desk, the
    // current one, held it.
    profiles->removeAppLevel("a");
    EXPECT_EQ(own("desk").appLevels, (AppLevels{{"b", quiet}}));
    EXPECT_EQ(own("tv").appLevels, AppLevels{}); // emptied, not gone
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(storedState().outputs, profiles->outputs());
}

TEST_F(OutputProfilesTest, KeepsAppLevelsWritesAndCallsBackEvenWhenUnchangedButNotifiesOnlyOnChange) {
    makeWithDevices();
    int notified = 0;
    QObject::connect(profiles.get(), &OutputProfiles::keepsAppLevelsChanged, [&] { ++notified; });
    // false is already the value, so this shows the write and the callback without a notification.
    profiles->setKeepsAppLevels(false);
    EXPECT_EQ(platform.defaults.object("keepsAppLevelsPerOutput"), QVariant(false));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(notified, 0);
    profiles->setKeepsAppLevels(true);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(notified, 1);

    // The new instance has to find the setting in the defaults.
    make();
    EXPECT_TRUE(profiles->keepsAppLevels());
}

TEST_F(OutputProfilesTest, SavedStateLoadsBackAsItWas) {
    makeWithDevices();
    profiles->update(SoundTarget::output("phones"), [](SoundSettings& s) {
        s.isEQOn = true;
        s.appLevels = AppLevels{{"a", AppVolume{0.3f, true, false, true, PanelPlacement::automatic}}};
    });
    profiles->toggleLouder(SoundTarget::global());
    // Copied by value, since make() destroys the instance they come from.
    const SoundSettings global = profiles->global();
    const QList<KnownOutput> outputs = profiles->outputs();
    make();
    EXPECT_EQ(profiles->global(), global);
    EXPECT_EQ(profiles->outputs(), outputs);
    // The current output is not part of the saved state; it is unknown until devices are reported.
    EXPECT_EQ(profiles->currentKey(), std::nullopt);
}
