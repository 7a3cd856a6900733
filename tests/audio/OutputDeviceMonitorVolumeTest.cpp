// Volume, mute, the held mute, watched levels and remembered volumes.
#include "audio/OutputDeviceMonitor.hpp"

#include "AudioTestSupport.hpp"
#include "support/TestPlatform.hpp"

#include <QVariantList>
#include <QVariantMap>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace mufflin {
namespace {

using namespace platform::hal;
using Level = OutputDeviceMonitor::OutputLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One device for each kind of volume control: the speakers have two channels and no main element
// (mean 0.5), the earbuds a main element, "fixed" a volume that can be read but not set, and the
// display neither volume nor mute. Tests pick devices by position, so the order matters:
// devices()[1] is the earbuds and devices()[3] the display.
constexpr const char* kVolumeScene = R"({
  "devices": [
    {"objectId": 40, "uid": "speakers", "name": "Speakers", "transport": "bltn", "outputStreams": 1,
     "volume": [null, 0.4, 0.6], "mute": false},
    {"objectId": 50, "uid": "earbuds", "name": "Earbuds", "transport": "blue", "outputStreams": 1,
     "volume": 0.6, "mute": false},
    {"objectId": 60, "uid": "fixed", "name": "Fixed", "outputStreams": 1,
     "volume": {"value": 0.7, "settable": false}},
    {"objectId": 70, "uid": "display", "name": "Display", "transport": "hdmi", "outputStreams": 1}
  ],
  "defaultOutput": "speakers"
})";

const QString kHeldMessage = "The output was muted again straight after unmuting; leaving it muted";

class OutputDeviceMonitorVolumeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform.loadScene(kVolumeScene)); }

    // Reads the simulated device itself, not the monitor's idea of it, so the tests see what was
    // really written. Element 0 is the main one.
    float volume(AudioObjectID device, std::uint32_t element = 0) {
        return server.device(device)->volume[element].value;
    }
    bool muted(AudioObjectID device) { return server.device(device)->mute.muted; }
    QStringList outputsLog() { return platform.capture.messages("Outputs"); }
    // Empty when the key is absent, which lets a test tell "not written" from "written with other
    // values".
    std::optional<QVariantMap> storedVolumes() {
        return platform.defaults.dictionaryValue(OutputDeviceMonitor::outputVolumesKey);
    }

    test::TestPlatform platform;
    SimulatedAudioServer& server = platform.server;
};

// Each row gives the default output another set of volume elements, then checks reading, the
// settable elements and the effect of setting 0.9. Reading and setting are decided separately, so
// a volume may be read from one element and set on others.
TEST_F(OutputDeviceMonitorVolumeTest, VolumeComesFromTheMainElementElseTheMeanOfTheFirstTwoChannels) {
    struct Case {
        const char* volume;        // the scene's "volume" of the default output
        std::optional<float> read; // readDeviceVolume
        std::vector<std::uint32_t> settable;
        float shown;                       // outputVolume
        std::array<float, 3> afterSetting; // the elements' values after setting 0.9
    };
    // In the first row the mean of 0.4 and 0.6 gives 0.5. In the third the fixed main element is
    // still the one read (0.5, not the channels' mean of 0.3), while 0.9 goes to the two channels.
    // With a single channel, its value is taken as it is. Fixed channels are read but keep their
    // values, and a device without volume shows as full.
    for (const Case& c : {
             Case{"[null, 0.4, 0.6]", 0.5f, {1, 2}, 0.5f, {0, 0.9f, 0.9f}},
             Case{"0.6", 0.6f, {0}, 0.6f, {0.9f, 0, 0}},
             Case{
                 "[{\"value\": 0.5, \"settable\": false}, 0.2, 0.4]", 0.5f, {1, 2}, 0.5f, {0.5f, 0.9f, 0.9f}},
             Case{"[null, 0.3, null]", 0.3f, {1}, 0.3f, {0, 0.9f, 0}},
             Case{"[null, {\"value\": 0.2, \"settable\": false}, {\"value\": 0.4, \"settable\": false}]",
                  0.3f,
                  {},
                  0.3f,
                  {0, 0.2f, 0.4f}},
             Case{"null", std::nullopt, {}, 1.0f, {0, 0, 0}},
         }) {
        SCOPED_TRACE(c.volume);
        // Puts the row's volume text into a scene with one device, which becomes the default
        // output though the scene does not name one.
        ASSERT_TRUE(
            platform.loadScene(std::string(R"({"devices": [{"objectId": 40, "uid": "d", "outputStreams": 1,
            "mute": false, "volume": )") +
                               c.volume + "}]}"));
        OutputDeviceMonitor monitor{platform.defaults};
        ASSERT_EQ(monitor.defaultDeviceID(), 40u);
        // Static, so it reads the device now and keeps apart "no volume" (empty) from the 1.0 that
        // outputVolume shows for it.
        const auto read = OutputDeviceMonitor::readDeviceVolume(40);
        ASSERT_EQ(read.has_value(), c.read.has_value());
        if (read) {
            EXPECT_FLOAT_EQ(*read, *c.read);
        }
        EXPECT_EQ(OutputDeviceMonitor::settableVolumeChannels(40), c.settable);
        EXPECT_FLOAT_EQ(monitor.outputVolume(), c.shown);
        EXPECT_EQ(monitor.canSetVolume(), !c.settable.empty());

        monitor.setVolume(40, false, 0.9f);
        // An element the device does not have stays at 0 in the simulated server, hence the zeros
        // in the table.
        for (std::uint32_t element : {0u, 1u, 2u})
            EXPECT_FLOAT_EQ(volume(40, element), c.afterSetting[element]) << "element " << element;
    }
}

TEST_F(OutputDeviceMonitorVolumeTest, VolumeZeroMutesAndALouderVolumeUnmutes) {
    OutputDeviceMonitor monitor{platform.defaults};
    // A volume below the range is clamped to 0, and 0 mutes the device as well.
    monitor.setVolume(50, true, -0.2f);
    EXPECT_EQ(volume(50), 0.0f);
    EXPECT_TRUE(muted(50));
    monitor.setVolume(50, false, 0.5f); // no unmute asked
    EXPECT_TRUE(muted(50));
    // Clamped to 1.0. The flag allows the unmute that the call above, with the same kind of louder
    // volume, did not make.
    monitor.setVolume(50, true, 1.5f);
    EXPECT_EQ(volume(50), 1.0f);
    EXPECT_FALSE(muted(50));

    // A device with neither control is left alone.
    server.clearCallLog();
    // Neither a volume nor a mute may be written to the display, even though a volume of 0 would
    // normally mute.
    monitor.setVolume(70, true, 0);
    monitor.setMuted(true, 70);
    EXPECT_EQ(server.callCount({.call = SimulatedAudioServer::Call::set}), 0u);
}

// The simulated device mutes itself again after an unmute. The monitor must notice that once,
// report it once and then stop unmuting, or it would fight the system at each volume change.
TEST_F(OutputDeviceMonitorVolumeTest, TheSystemReMutingRightAfterAnUnmuteHoldsTheMuteOnce) {
    ASSERT_TRUE(platform.loadScene(R"({"devices": [{"objectId": 40, "uid": "d", "name": "Speakers",
        "outputStreams": 1, "volume": 0.2, "mute": true, "remutesAfterUnmute": true}]})"));
    OutputDeviceMonitor monitor{platform.defaults};
    int heldChanges = 0;
    QObject::connect(&monitor, &OutputDeviceMonitor::isMuteHeldChanged, [&] { ++heldChanges; });

    monitor.setVolume(40, true, 0.5f);
    EXPECT_FALSE(muted(40)); // unmuted for now
    // Stops 0.01 short of the check: the output is already muted again, but the monitor has not
    // yet concluded that the mute is held.
    platform.advance(OutputDeviceMonitor::heldCheckDelay - 0.01);
    EXPECT_TRUE(monitor.isOutputMuted());
    EXPECT_FALSE(monitor.isMuteHeld());
    platform.advance(0.01);
    EXPECT_TRUE(monitor.isMuteHeld());

    // While held, a louder volume does not try to unmute again.
    server.clearCallLog();
    // The volume itself is still applied while the mute is held; only the unmute is left out.
    monitor.setVolume(40, true, 0.6f);
    platform.advance(1);
    EXPECT_FLOAT_EQ(volume(40), 0.6f);
    EXPECT_TRUE(muted(40));
    EXPECT_EQ(server.callCount({.call = SimulatedAudioServer::Call::set, .selector = kMute}), 0u);
    // Another look finds it already held.
    monitor.startHeldCheck(40);
    platform.advance(1);
    EXPECT_EQ(heldChanges, 1);
    EXPECT_THAT(outputsLog(), ElementsAre(kHeldMessage));

    // The user unmuting it ends the hold.
    server.setDeviceMuted(40, false);
    platform.runPending();
    EXPECT_FALSE(monitor.isMuteHeld());
}

// The held check cannot tell who muted the output. A mute asked for after the unmute therefore has
// to cancel the check, or the program's own mute would be reported as the system's.
TEST_F(OutputDeviceMonitorVolumeTest, MutingBeforeTheHeldCheckLooksCancelsIt) {
    server.setDeviceMuted(40, true);
    OutputDeviceMonitor monitor{platform.defaults};
    monitor.setVolume(40, true, 0.5f);
    EXPECT_FALSE(muted(40));
    // Part of the delay only, so the check is still waiting when the mute arrives.
    platform.advance(0.1);
    monitor.setMuted(true, 40);
    platform.advance(1);
    EXPECT_TRUE(monitor.isOutputMuted());
    EXPECT_FALSE(monitor.isMuteHeld());
    EXPECT_THAT(outputsLog(), IsEmpty());
}

// The target is the remembered volume, else the safe volume. The device is set to it when it is
// silent, muted outside the panel, or louder than the target by more than 0.01; a quieter audible
// device is left as it is. A mute made in the panel is kept, though a loud device under it is
// still turned down.
TEST_F(OutputDeviceMonitorVolumeTest, PreparingADeviceSetsItBackWhenSilentTooLoudOrMuted) {
    struct Case {
        const char* label;
        float current;
        bool muted;
        // Whether the mute was made through setMutedFromPanel, which the monitor records, rather
        // than on the device alone.
        bool panelMuted;
        std::optional<double> remembered;
        // Used just when nothing is remembered; without it the target is 0.3, and a stored value
        // is kept between 0.1 and 0.8.
        std::optional<double> breakVolume;
        float expectedVolume;
        bool expectedMuted;
        const char* log; // nullptr: nothing done
    };
    // With 0.45 remembered, 0.6 is brought down to 0.45, while 0.455 is above it by 0.005 and
    // stays. Muted at 0.2, the device goes up to 0.45 and is unmuted; muted in the panel at 0.2,
    // nothing is touched. With nothing remembered, break volumes of 0.05 and 0.95 give 0.1 and
    // 0.8.
    for (const Case& c : {
             Case{"louder than remembered",
                  0.6f,
                  false,
                  false,
                  0.45,
                  {},
                  0.45f,
                  false,
                  "Setting Earbuds to 45% before sound moves to it (was 60%)"},
             Case{"louder by at most 0.01", 0.455f, false, false, 0.45, {}, 0.455f, false, nullptr},
             Case{"quieter", 0.2f, false, false, 0.45, {}, 0.2f, false, nullptr},
             Case{"silent",
                  0.0f,
                  false,
                  false,
                  0.45,
                  {},
                  0.45f,
                  false,
                  "Setting Earbuds to 45% before sound moves to it (was 0%)"},
             Case{"muted",
                  0.2f,
                  true,
                  false,
                  0.45,
                  {},
                  0.45f,
                  false,
                  "Setting Earbuds to 45% before sound moves to it (was 20%)"},
             Case{"muted in the panel, loud",
                  0.6f,
                  true,
                  true,
                  0.45,
                  {},
                  0.45f,
                  true,
                  "Setting Earbuds to 45% before sound moves to it (was 60%)"},
             Case{"muted in the panel, quiet", 0.2f, true, true, 0.45, {}, 0.2f, true, nullptr},
             Case{"nothing remembered",
                  0.9f,
                  false,
                  false,
                  {},
                  {},
                  0.3f,
                  false,
                  "Setting Earbuds to 30% before sound moves to it (was 90%)"},
             Case{"nothing remembered, low break volume",
                  0.9f,
                  false,
                  false,
                  {},
                  0.05,
                  0.1f,
                  false,
                  "Setting Earbuds to 10% before sound moves to it (was 90%)"},
             Case{"nothing remembered, high break volume",
                  0.9f,
                  false,
                  false,
                  {},
                  0.95,
                  0.8f,
                  false,
                  "Setting Earbuds to 80% before sound moves to it (was 90%)"},
         }) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(platform.loadScene(kVolumeScene));
        // Loading the scene resets the devices but the defaults carry over from the last row, so
        // both keys are removed by hand.
        platform.defaults.remove(OutputDeviceMonitor::outputVolumesKey);
        platform.defaults.remove("breakVolume");
        if (c.remembered)
            platform.defaults.set(OutputDeviceMonitor::outputVolumesKey,
                                  QVariantMap{{"earbuds", *c.remembered}});
        if (c.breakVolume) platform.defaults.set("breakVolume", *c.breakVolume);
        // Set before the monitor is built, so that it starts from this state and no change is
        // pending when the device is prepared.
        server.setDeviceVolume(50, 0, c.current);
        server.setDeviceMuted(50, c.muted);
        OutputDeviceMonitor monitor{platform.defaults};
        if (c.panelMuted) monitor.setMutedFromPanel(true, 50);
        // Drops what was logged while setting up, so the check sees the lines of prepareDevice
        // alone.
        platform.capture.clear();

        monitor.prepareDevice(monitor.devices()[1]);
        EXPECT_FLOAT_EQ(volume(50), c.expectedVolume);
        EXPECT_EQ(muted(50), c.expectedMuted);
        // Preparing must not lose the panel's mark, or the next preparation would unmute what the
        // user muted.
        EXPECT_EQ(monitor.mutedInPanel().contains(50), c.panelMuted);
        if (c.log)
            EXPECT_THAT(outputsLog(), ElementsAre(c.log));
        else
            EXPECT_THAT(outputsLog(), IsEmpty());
    }
}

// The panel's mark counts only while the device is really muted; once it was unmuted elsewhere, a
// later mute must not be taken for the panel's.
TEST_F(OutputDeviceMonitorVolumeTest, PreparingForgetsAPanelMuteUndoneElsewhere) {
    platform.defaults.set(OutputDeviceMonitor::outputVolumesKey, QVariantMap{{"earbuds", 0.45}});
    OutputDeviceMonitor monitor{platform.defaults};
    monitor.setMutedFromPanel(true, 50);
    // No pending work runs before prepareDevice, so it has to read the mute from the device and
    // cannot rely on a notification.
    server.setDeviceMuted(50, false);
    server.setDeviceVolume(50, 0, 0.2f);
    monitor.prepareDevice(monitor.devices()[1]);
    EXPECT_FALSE(monitor.mutedInPanel().contains(50));
    // Unmuted and below the remembered 0.45, so the volume needs no change.
    EXPECT_FLOAT_EQ(volume(50), 0.2f);

    // A device without a volume is not prepared at all.
    server.clearCallLog();
    monitor.prepareDevice(monitor.devices()[3]);
    EXPECT_EQ(server.callCount({.call = SimulatedAudioServer::Call::set}), 0u);
}

// The mark is set by a mute in the panel and cleared by an audible volume set there, which also
// unmutes the device.
TEST_F(OutputDeviceMonitorVolumeTest, PanelMuteAndVolumeKeepTrackOfWhatThePanelMuted) {
    OutputDeviceMonitor monitor{platform.defaults};
    int changes = 0;
    QObject::connect(&monitor, &OutputDeviceMonitor::mutedInPanelChanged, [&] { ++changes; });
    monitor.setMutedFromPanel(true, 50);
    EXPECT_TRUE(muted(50));
    EXPECT_TRUE(monitor.mutedInPanel().contains(50));
    monitor.setVolumeFromPanel(50, 0); // silent is not an unmute
    EXPECT_TRUE(monitor.mutedInPanel().contains(50));
    monitor.setVolumeFromPanel(50, 0.4f);
    EXPECT_FALSE(monitor.mutedInPanel().contains(50));
    EXPECT_FALSE(muted(50));
    // One change for setting the mark and one for clearing it; the silent volume in between gave
    // none.
    EXPECT_EQ(changes, 2);
}

TEST_F(OutputDeviceMonitorVolumeTest, SafeVolumeIsTheBreakVolumeWithinLimits) {
    struct Case {
        QVariant stored;
        float expected;
    };
    // The limits themselves, 0.1 and 0.8, pass unchanged. An empty value stands for nothing stored
    // and gives 0.3, and a number stored as text is read as a number.
    for (const Case& c : {Case{QVariant(), 0.3f}, Case{0.05, 0.1f}, Case{0.1, 0.1f}, Case{0.5, 0.5f},
                          Case{0.8, 0.8f}, Case{0.95, 0.8f}, Case{QString("0.6"), 0.6f}}) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        platform.defaults.set("breakVolume", c.stored);
        EXPECT_FLOAT_EQ(OutputDeviceMonitor::safeVolume(platform.defaults), c.expected);
    }
}

// The steps build on one another: each starts from the volumes the last one left, so their order
// is part of the test.
TEST_F(OutputDeviceMonitorVolumeTest, TheDefaultOutputsVolumeIsRememberedUnlessSilentMutedOrBarelyChanged) {
    OutputDeviceMonitor monitor{platform.defaults};
    // The constructor already remembers the default output's volume, here the mean of 0.4 and 0.6.
    ASSERT_TRUE(storedVolumes());
    EXPECT_FLOAT_EQ(monitor.rememberedVolumes().value("speakers"), 0.5f);

    struct Step {
        const char* label;
        std::function<void()> change;
        // For a step that writes, the mean of the two channels that should be stored for the
        // speakers.
        std::optional<float> written; // none: "outputVolumes" not written
    };
    // 0.4015 and 0.6 have a mean of 0.50075, just 0.00075 from the remembered 0.5, so nothing is
    // written. With 0.8 on the second channel the mean is (0.4015 + 0.8) / 2 = 0.60075. In the
    // last step the mean is 0.15, audible by itself, so it is the mute that prevents the write.
    for (const Step& s : {
             Step{"a change under 0.001", [&] { server.setDeviceVolume(40, 1, 0.4015f); }, std::nullopt},
             Step{"a real change", [&] { server.setDeviceVolume(40, 2, 0.8f); }, 0.60075f},
             Step{"silent",
                  [&] {
                      server.setDeviceVolume(40, 1, 0);
                      server.setDeviceVolume(40, 2, 0);
                  },
                  std::nullopt},
             Step{"muted",
                  [&] {
                      server.setDeviceMuted(40, true);
                      server.setDeviceVolume(40, 1, 0.3f);
                  },
                  std::nullopt},
         }) {
        SCOPED_TRACE(s.label);
        // Removes the stored table but not the monitor's own copy, so the key is there afterwards
        // only if this step wrote it.
        platform.defaults.remove(OutputDeviceMonitor::outputVolumesKey);
        s.change();
        // The monitor reads the volume here, after both channels have been set, and not in
        // between.
        platform.runPending();
        const auto stored = storedVolumes();
        ASSERT_EQ(stored.has_value(), s.written.has_value());
        if (stored) {
            EXPECT_FLOAT_EQ(stored->value("speakers").toFloat(), *s.written);
        }
    }

    // Another device joins the table, which is written whole.
    monitor.rememberVolume(monitor.devices()[1]);
    const auto stored = storedVolumes();
    ASSERT_TRUE(stored);
    EXPECT_THAT(stored->keys(), ElementsAre("earbuds", "speakers"));
    EXPECT_FLOAT_EQ(stored->value("earbuds").toFloat(), 0.6f);
}

// A bad entry is dropped alone and a value of the wrong type gives an empty table. In both cases
// the original is copied to "outputVolumes.unreadable" and the key itself is left untouched.
TEST_F(OutputDeviceMonitorVolumeTest, RememberedVolumesLoadEntryByEntry) {
    // The constructor remembers the default output's volume, which would add an entry and rewrite
    // the stored value under test.
    ASSERT_TRUE(server.setDefaultOutput(70)); // no volume of its own to remember
    struct Case {
        const char* label;
        QVariant stored;
        QHash<QString, float> expected;
        bool keptAside;
    };
    // The integer 1 counts as a number too. An absent value is no error, so nothing is kept aside
    // for it.
    for (const Case& c : {
             Case{"numbers", QVariantMap{{"a", 0.4}, {"b", 1}}, {{"a", 0.4f}, {"b", 1.0f}}, false},
             Case{"one value not a number", QVariantMap{{"a", 0.4}, {"b", "loud"}}, {{"a", 0.4f}}, true},
             Case{"not a dictionary", QVariantList{0.4}, {}, true},
             Case{"absent", QVariant(), {}, false},
         }) {
        SCOPED_TRACE(c.label);
        // A copy kept aside by the last row would otherwise be found again in a row that expects
        // none.
        platform.defaults.remove(QStringLiteral("outputVolumes.unreadable"));
        platform.defaults.set(OutputDeviceMonitor::outputVolumesKey, c.stored);
        OutputDeviceMonitor monitor{platform.defaults};
        EXPECT_EQ(monitor.rememberedVolumes(), c.expected);
        EXPECT_EQ(platform.defaults.object(OutputDeviceMonitor::outputVolumesKey),
                  c.stored); // not written back
        EXPECT_EQ(platform.defaults.object("outputVolumes.unreadable"), c.keptAside ? c.stored : QVariant());
    }
}

// The table with one bad entry: remembering the next volume keeps the other outputs' own.
TEST_F(OutputDeviceMonitorVolumeTest, OneBadRememberedVolumeCostsOnlyItself) {
    // The two good entries belong to devices that are not in the scene; they have to survive the
    // rewrite although nothing connected uses them.
    const QVariantMap stored{{"BuiltInSpeakerDevice#1769173099", "loud"},
                             {"SomeOtherDevice#42", 0.3},
                             {"4C-A1-7E-20-9B-33:output", 0.8}};
    platform.defaults.set(OutputDeviceMonitor::outputVolumesKey, stored);
    OutputDeviceMonitor monitor{platform.defaults};
    // Writes the whole table: the two good entries, the earbuds just remembered and the speakers,
    // which the constructor added as the default output.
    monitor.rememberVolume(monitor.devices()[1]);
    const auto written = storedVolumes();
    ASSERT_TRUE(written);
    // Sorted by character code, so digits come before capitals and capitals before small letters.
    EXPECT_THAT(written->keys(),
                ElementsAre("4C-A1-7E-20-9B-33:output", "SomeOtherDevice#42", "earbuds", "speakers"));
    EXPECT_FLOAT_EQ(written->value("SomeOtherDevice#42").toFloat(), 0.3f);
    // The copy is the table as it was stored, good entries included, and the later write did not
    // replace it.
    EXPECT_EQ(platform.defaults.object("outputVolumes.unreadable"), stored);
    EXPECT_THAT(platform.capture.messages("Defaults", platform::LogLevel::Error),
                ElementsAre("Dropping \"BuiltInSpeakerDevice#1769173099\" from the saved outputVolumes: "
                            "expected a number, found a string; the original is kept in "
                            "outputVolumes.unreadable"));
}

// Watching is set by the whole list: a call adds listeners and a level for new devices, removes
// both for those no longer named and leaves the rest alone.
TEST_F(OutputDeviceMonitorVolumeTest, WatchedLevelsFollowExactlyTheWatchedDevices) {
    OutputDeviceMonitor monitor{platform.defaults};
    int changes = 0;
    QObject::connect(&monitor, &OutputDeviceMonitor::levelsChanged, [&] { ++changes; });

    monitor.watchLevels({50, 60});
    // Available straight after the call, with no pending work run.
    EXPECT_EQ(monitor.levels().value(50), (Level{0.6f, false, true}));
    EXPECT_EQ(monitor.levels().value(60), (Level{std::nullopt, false, false})); // no settable volume
    EXPECT_EQ(test::deviceListenerCount(server, 50), 4u);
    // One signal for each device that gained a level.
    EXPECT_EQ(changes, 2);

    server.setDeviceVolume(50, 0, 0.3f);
    server.setDeviceMuted(50, true);
    platform.runPending();
    EXPECT_EQ(monitor.levels().value(50), (Level{0.3f, true, true}));
    changes = 0;
    // The same devices in another order, so the comparison must not depend on the order.
    monitor.watchLevels({60, 50}); // nothing new
    EXPECT_EQ(changes, 0);

    // Drops 50, keeps 60 and adds 40 in one call.
    monitor.watchLevels({60, 40});
    EXPECT_FALSE(monitor.levels().contains(50));
    EXPECT_EQ(test::deviceListenerCount(server, 50), 0u);
    EXPECT_EQ(monitor.levels().value(40), (Level{0.5f, false, true})); // at once
    // A change on a device no longer watched must not bring its level back.
    server.setDeviceVolume(50, 0, 0.9f);
    platform.runPending();
    EXPECT_FALSE(monitor.levels().contains(50));
}

} // namespace
} // namespace mufflin
