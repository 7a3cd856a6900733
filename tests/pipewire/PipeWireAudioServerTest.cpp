// The audio server on a real (private) PipeWire, seen through the program's own monitors
// and process taps.
#include "pipewire/PipeWireFixture.hpp"

#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "audio/ProcessTap.hpp"

#include "audio/AudioTestSupport.hpp"

#include <gmock/gmock.h>

namespace mufflin::test {
namespace {

using namespace platform::hal;
namespace pw = platform::pipewire;

constexpr double kToneA = 440, kToneB = 1000;

struct PipeWireAudioServerTest : PipeWireFixture {
    std::optional<OutputDevice> device(OutputDeviceMonitor& monitor, const QString& uid) {
        for (const OutputDevice& d : monitor.devices())
            if (d.uid == uid) return d;
        return std::nullopt;
    }
    // Starts the two tone players and waits until the monitor lists both as playing.
    void startTones(AudioProcessMonitor& monitor) {
        pipewire.addDesktopEntry(QStringLiteral("tone-a"), QStringLiteral("Tone A"));
        pipewire.addDesktopEntry(QStringLiteral("tone-b"), QStringLiteral("Tone B"));
        toneA = pipewire.play(pipewire.makeTone(kToneA, 0.2), QStringLiteral("tone-a"), QStringLiteral("Tone A"));
        toneB = pipewire.play(pipewire.makeTone(kToneB, 0.2), QStringLiteral("tone-b"), QStringLiteral("Tone B"));
        ASSERT_TRUE(waitUntil([&] {
            int playing = 0;
            for (const AudioProcess& p : monitor.processes())
                playing += p.isPlaying;
            return playing == 2;
        }));
    }
    AudioProcess process(AudioProcessMonitor& monitor, const QString& bundleID) {
        for (const AudioProcess& p : monitor.processes())
            if (p.bundleID == bundleID) return p;
        ADD_FAILURE() << "no process of " << bundleID.toStdString() << " in "
                      << ::testing::PrintToString(monitor.processes());
        return {};
    }
    QProcess* toneA = nullptr;
    QProcess* toneB = nullptr;
};

TEST_F(PipeWireAudioServerTest, ListsTheSinksAsOutputDevicesAndFollowsTheDefaultAndTheList) {
    OutputDeviceMonitor monitor;
    ASSERT_TRUE(device(monitor, QStringLiteral("test-speakers")));
    ASSERT_TRUE(device(monitor, QStringLiteral("test-headphones")));
    const OutputDevice speakers = *device(monitor, QStringLiteral("test-speakers"));
    EXPECT_EQ(speakers.name, QStringLiteral("Test Speakers"));
    EXPECT_EQ(speakers.transport, kTransportVirtual);
    EXPECT_EQ(monitor.defaultDeviceID(), speakers.id);

    int defaultChanges = 0;
    monitor.onDefaultDeviceChange = [&] { ++defaultChanges; };
    pipewire.setDefaultSink("test-headphones");
    ASSERT_TRUE(waitUntil([&] { return monitor.defaultDeviceID() == device(monitor, "test-headphones")->id; }));
    EXPECT_EQ(defaultChanges, 1);

    // The program's own choice reaches the session manager.
    ASSERT_EQ(server->setPropertyData(kSystemObject, {kDefaultOutputDevice, kScopeGlobal, kMainElement},
                                      sizeof speakers.id, &speakers.id),
              kNoError);
    EXPECT_TRUE(pipewire.waitUntil([&] { return pipewire.defaultSink() == "test-speakers"; }));

    // A sink that comes and goes.
    const std::uint32_t usb = pipewire.createSink("test-usb", "USB Sound");
    ASSERT_NE(usb, 0u);
    ASSERT_TRUE(waitUntil([&] { return device(monitor, "test-usb").has_value(); }));
    EXPECT_EQ(device(monitor, "test-usb")->name, QStringLiteral("USB Sound"));
    pipewire.destroySink(usb);
    EXPECT_TRUE(waitUntil([&] { return !device(monitor, "test-usb"); }));
}

TEST_F(PipeWireAudioServerTest, SetsAndFollowsTheVolumeAndMuteOfAnOutput) {
    OutputDeviceMonitor monitor;
    const OutputDevice speakers = *device(monitor, QStringLiteral("test-speakers"));
    monitor.setVolume(speakers.id, true, 0.5f);
    // On the desktop's scale: half on the slider is an eighth of the linear gain.
    ASSERT_TRUE(waitUntil([&] {
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        const auto* node = pipewire.graph().nodeNamed("test-speakers");
        return node && node->volume.channelVolumes == std::vector<float>{0.125f, 0.125f};
    }));
    EXPECT_FLOAT_EQ(monitor.outputVolume(), 0.5f);

    // A change made elsewhere (the desktop's own mixer) is seen.
    {
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        const auto* node = pipewire.graph().nodeNamed("test-speakers");
        pipewire.graph().setNodeVolume(node->id, {true, {0.008f, 0.008f}, true});
    }
    EXPECT_TRUE(waitUntil([&] { return monitor.isOutputMuted() && std::abs(monitor.outputVolume() - 0.2f) < 1e-4; }));
}

TEST_F(PipeWireAudioServerTest, ListsTwoTonePlayersAsTwoPlayingAppsNamedByTheirDesktopEntries) {
    AudioProcessMonitor monitor;
    startTones(monitor);
    const AudioProcess a = process(monitor, QStringLiteral("tone-a"));
    const AudioProcess b = process(monitor, QStringLiteral("tone-b"));
    EXPECT_EQ(a.pid, toneA->processId());
    EXPECT_EQ(b.pid, toneB->processId());
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.isUsingInput);

    // A player that quits leaves the list.
    pipewire.stopPlayer(toneB);
    EXPECT_TRUE(waitUntil([&] { return monitor.processes().size() == 1; }));
}

TEST_F(PipeWireAudioServerTest, ATapSetsTheLevelOfItsAppAloneAndLeavesNothingBehind) {
    AudioProcessMonitor processes;
    OutputDeviceMonitor outputs;
    startTones(processes);
    const OutputDevice speakers = *device(outputs, QStringLiteral("test-speakers"));
    SinkRecorder recorder("test-speakers");
    waitFor(0.3);
    const auto before = record(recorder, 0.5);
    const double a0 = SinkRecorder::amplitude(before.left, kToneA), b0 = SinkRecorder::amplitude(before.left, kToneB);
    ASSERT_NEAR(a0, 0.2, 0.02);
    ASSERT_NEAR(b0, 0.2, 0.02);

    {
        ProcessTap tap(process(processes, QStringLiteral("tone-a")).id, speakers, 0.5f, 0, 0, 0);
        ASSERT_NO_THROW(tap.start());
        EXPECT_EQ(tap.stats().sampleRate, 48000);
        waitFor(0.5);
        const auto tapped = record(recorder, 0.5);
        EXPECT_NEAR(SinkRecorder::amplitude(tapped.left, kToneA) / a0, 0.5, 0.02);
        EXPECT_NEAR(SinkRecorder::amplitude(tapped.left, kToneB) / b0, 1.0, 0.02);
        EXPECT_GT(tap.stats().ioCycles, 10u);
        // The tapped stream plays into our sink, the other one where it was.
        EXPECT_NE(pipewire.sinkOf(pipewire.streamsOf(toneA->processId()).at(0)),
                  pipewire.graph().nodeNamed("test-speakers")->id);

        tap.render().setTargetGain(0);
        waitFor(0.3);
        const auto muted = record(recorder, 0.5);
        EXPECT_LT(SinkRecorder::amplitude(muted.left, kToneA), 1e-4);
        EXPECT_NEAR(SinkRecorder::amplitude(muted.left, kToneB) / b0, 1.0, 0.02);
    }

    // Stopped: the app is back on its output at full level, and nothing of ours is left.
    ASSERT_TRUE(waitUntil([&] {
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        return pipewire.sinkOf(pipewire.streamsOf(toneA->processId()).at(0)) ==
               pipewire.graph().nodeNamed("test-speakers")->id;
    }));
    waitFor(0.2);
    const auto after = record(recorder, 0.5);
    EXPECT_NEAR(SinkRecorder::amplitude(after.left, kToneA) / a0, 1.0, 0.02);
    pw::PipeWireGraph::Lock lock(pipewire.graph());
    for (const auto& [id, node] : pipewire.graph().nodes())
        EXPECT_EQ(node.name().rfind("mufflin.", 0), std::string::npos) << node.name();
}

} // namespace
} // namespace mufflin::test
