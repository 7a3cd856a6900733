// The audio server on a real (private) PipeWire, seen through the program's own monitors
// and process taps.
#include "pipewire/PipeWireFixture.hpp"

#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "audio/ProcessTap.hpp"

#include "audio/AudioTestSupport.hpp"

#include <gmock/gmock.h>

#include <QFile>
#include <QSet>

#include <atomic>
#include <numbers>
#include <set>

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
        toneA =
            pipewire.play(pipewire.makeTone(kToneA, 0.2), QStringLiteral("tone-a"), QStringLiteral("Tone A"));
        toneB =
            pipewire.play(pipewire.makeTone(kToneB, 0.2), QStringLiteral("tone-b"), QStringLiteral("Tone B"));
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
    ChildProcess* toneA = nullptr;
    ChildProcess* toneB = nullptr;
};

TEST_F(PipeWireAudioServerTest, ListsTheSinksAsOutputDevicesAndFollowsTheDefaultAndTheList) {
    OutputDeviceMonitor monitor{defaults};
    ASSERT_TRUE(device(monitor, QStringLiteral("test-speakers")));
    ASSERT_TRUE(device(monitor, QStringLiteral("test-headphones")));
    const OutputDevice speakers = *device(monitor, QStringLiteral("test-speakers"));
    EXPECT_EQ(speakers.name, QStringLiteral("Test Speakers"));
    EXPECT_EQ(speakers.transport, kTransportVirtual);
    EXPECT_EQ(monitor.defaultDeviceID(), speakers.id);

    int defaultChanges = 0;
    monitor.onDefaultDeviceChange = [&] { ++defaultChanges; };
    pipewire.setDefaultSink("test-headphones");
    ASSERT_TRUE(
        waitUntil([&] { return monitor.defaultDeviceID() == device(monitor, "test-headphones")->id; }));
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
    OutputDeviceMonitor monitor{defaults};
    const OutputDevice speakers = *device(monitor, QStringLiteral("test-speakers"));
    monitor.setVolume(speakers.id, true, 0.5f);
    // On the desktop's scale: half on the slider is an eighth of the linear gain.
    ASSERT_TRUE(waitUntil([&] {
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        const auto* node = pipewire.graph().nodeNamed("test-speakers");
        return node && node->volume.channelVolumes == std::vector<float>{0.125f, 0.125f};
    }));
    // The monitor hears of it on its own connection, which may come a moment after the test's.
    EXPECT_TRUE(waitUntil([&] { return std::abs(monitor.outputVolume() - 0.5f) < 1e-6; }))
        << monitor.outputVolume();

    // A change made elsewhere (the desktop's own mixer) is seen.
    {
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        const auto* node = pipewire.graph().nodeNamed("test-speakers");
        pipewire.graph().setNodeVolume(node->id, {true, {0.008f, 0.008f}, true});
    }
    EXPECT_TRUE(
        waitUntil([&] { return monitor.isOutputMuted() && std::abs(monitor.outputVolume() - 0.2f) < 1e-4; }));
}

TEST_F(PipeWireAudioServerTest, ListsTwoTonePlayersAsTwoPlayingAppsNamedByTheirDesktopEntries) {
    AudioProcessMonitor monitor{workspace};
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
    AudioProcessMonitor processes{workspace};
    OutputDeviceMonitor outputs{defaults};
    startTones(processes);
    const OutputDevice speakers = *device(outputs, QStringLiteral("test-speakers"));
    SinkRecorder recorder("test-speakers");
    expectHeard(recorder, {{kToneA, 0.2}, {kToneB, 0.2}}, "before");

    {
        ProcessTap tap(process(processes, QStringLiteral("tone-a")).id, speakers, 0.5f, 0, 0, 0);
        ASSERT_NO_THROW(tap.start());
        EXPECT_EQ(tap.stats().sampleRate, 48000);
        expectHeard(recorder, {{kToneA, 0.1}, {kToneB, 0.2}}, "tapped at half");
        EXPECT_GT(tap.stats().ioCycles, 0u);
        // The tapped stream plays into our sink, the other one where it was.
        EXPECT_NE(pipewire.sinkOf(pipewire.streamsOf(toneA->processId()).at(0)),
                  pipewire.graph().nodeNamed("test-speakers")->id);

        tap.render().setTargetGain(0);
        expectHeard(recorder, {{kToneA, 0}, {kToneB, 0.2}}, "tapped at nothing");

        // Its IO stopped, the app plays as before; started again, the tap takes it back.
        ASSERT_EQ(stopDevice(tap.aggregateID(), *tap.ioProcID()), kNoError);
        expectHeard(recorder, {{kToneA, 0.2}, {kToneB, 0.2}}, "stopped");
        ASSERT_EQ(startDevice(tap.aggregateID(), *tap.ioProcID()), kNoError);
        expectHeard(recorder, {{kToneA, 0}, {kToneB, 0.2}}, "started again");
    }

    // Stopped: the app is back on its output at full level, and nothing of ours is left.
    ASSERT_TRUE(waitUntil([&] {
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        return pipewire.sinkOf(pipewire.streamsOf(toneA->processId()).at(0)) ==
               pipewire.graph().nodeNamed("test-speakers")->id;
    }));
    expectHeard(recorder, {{kToneA, 0.2}, {kToneB, 0.2}}, "after");
    pw::PipeWireGraph::Lock lock(pipewire.graph());
    for (const auto& [id, node] : pipewire.graph().nodes())
        EXPECT_EQ(node.name().rfind("mufflin.", 0), std::string::npos) << node.name();
}

TEST_F(PipeWireAudioServerTest, AStreamRunsOnWhileItsTapTakesItInAndGivesItBack) {
    // The session manager moves a stream by unlinking and linking it again; a stream left
    // without a link pauses, and one paused while it drains may never finish.
    AudioProcessMonitor processes{workspace};
    OutputDeviceMonitor outputs{defaults};
    startTones(processes);
    std::vector<std::uint32_t> streams;
    ASSERT_TRUE(waitUntil([&] { return !(streams = pipewire.streamsOf(toneA->processId())).empty(); }));
    const std::uint32_t stream = streams.front();
    std::atomic<bool> stopped = false;
    pw::PipeWireGraph* watched = nullptr;
    pw::PipeWireGraph watch([&] {
        if (const auto* node = watched->node(stream); node && node->hasInfo && !node->running) stopped = true;
    });
    watched = &watch;
    ASSERT_TRUE(watch.start());
    const auto links = [&] {
        std::set<std::string> into;
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        for (const auto& [id, link] : pipewire.graph().links())
            if (link.outputNode == stream)
                if (const auto* node = pipewire.graph().node(link.inputNode)) into.insert(node->name());
        return into;
    };
    const auto onlyIn = [&](const std::string& prefix) {
        const auto into = links();
        return into.size() == 1 && into.begin()->rfind(prefix, 0) == 0;
    };

    {
        ProcessTap tap(process(processes, QStringLiteral("tone-a")).id, *device(outputs, "test-speakers"),
                       0.5f, 0, 0, 0);
        ASSERT_NO_THROW(tap.start());
        // In its tap's sink alone: what held it on the way has gone.
        EXPECT_TRUE(waitUntil([&] { return onlyIn("mufflin.tap."); })) << ::testing::PrintToString(links());
        ASSERT_EQ(stopDevice(tap.aggregateID(), *tap.ioProcID()), kNoError);
        EXPECT_TRUE(waitUntil([&] { return onlyIn("test-speakers"); })) << ::testing::PrintToString(links());
        ASSERT_EQ(startDevice(tap.aggregateID(), *tap.ioProcID()), kNoError);
        EXPECT_TRUE(waitUntil([&] { return onlyIn("mufflin.tap."); })) << ::testing::PrintToString(links());
    }
    EXPECT_TRUE(waitUntil([&] { return onlyIn("test-speakers"); })) << ::testing::PrintToString(links());
    EXPECT_FALSE(stopped);
}

TEST_F(PipeWireAudioServerTest, MovesOutAStreamThatTheSessionManagerPutInOurSink) {
    AudioProcessMonitor processes{workspace};
    OutputDeviceMonitor outputs{defaults};
    startTones(processes);
    ProcessTap tap(process(processes, QStringLiteral("tone-a")).id, *device(outputs, "test-speakers"), 1, 0,
                   0, 0);
    ASSERT_NO_THROW(tap.start());
    // The test's own view of the graph may see the players' streams a moment after the program.
    std::uint32_t streamA = 0, streamB = 0;
    ASSERT_TRUE(waitUntil([&] {
        const auto a = pipewire.streamsOf(toneA->processId()), b = pipewire.streamsOf(toneB->processId());
        if (a.empty() || b.empty()) return false;
        streamA = a.front();
        streamB = b.front();
        return true;
    }));
    std::uint32_t ourSink = 0;
    ASSERT_TRUE(waitUntil([&] {
        return (ourSink = pipewire.sinkOf(streamA)) != 0 &&
               ourSink != pipewire.graph().nodeNamed("test-speakers")->id;
    }));

    // What the session manager does when it restores a like stream to where the last one went.
    {
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        const std::string serial = std::to_string(pipewire.graph().node(ourSink)->serial);
        pipewire.graph().setMetadata(streamB, "target.object", "Spa:Id", serial.c_str());
    }
    EXPECT_TRUE(waitUntil([&] {
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        return pipewire.sinkOf(streamB) == pipewire.graph().nodeNamed("test-speakers")->id;
    }));
    EXPECT_EQ(pipewire.sinkOf(streamA), ourSink);
}

TEST_F(PipeWireAudioServerTest, TenTapsOfAnAppLeaveTheSessionManagerOneEntryOfOursAtMost) {
    AudioProcessMonitor processes{workspace};
    OutputDeviceMonitor outputs{defaults};
    startTones(processes);
    const AudioObjectID tapped = process(processes, QStringLiteral("tone-a")).id;
    for (int start = 0; start < 10; ++start) {
        ProcessTap tap(tapped, *device(outputs, "test-speakers"), 0.5f, 0, 0, 0);
        ASSERT_NO_THROW(tap.start());
    }

    // What the session manager remembers of sinks and streams, written a second after the
    // last change: the entries that speak of us, by key without its last field.
    QFile file(pipewire.folder() + QStringLiteral("/state/wireplumber/restore-stream"));
    const auto ours = [&] {
        QSet<QString> keys;
        if (!file.open(QIODevice::ReadOnly)) return keys;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
            if (line.contains(QStringLiteral("mufflin"), Qt::CaseInsensitive))
                keys.insert(line.section(u'=', 0, 0).section(u':', 0, -2));
        file.close();
        return keys;
    };
    ASSERT_TRUE(waitUntil([&] { return !ours().isEmpty(); }));
    pipewire.waitUntil([] { return false; }, 1.5, [this] { pump(); });
    EXPECT_LE(ours().size(), 1) << ours().values().join(u' ').toStdString();
}

TEST_F(PipeWireAudioServerTest, OurSinkIsNeverTheDefaultOutputOrInput) {
    // The test's outputs state no priority, and nothing was ever chosen as its input: the
    // session manager goes by priority alone, and takes an output's monitor for an input.
    AudioProcessMonitor processes{workspace};
    OutputDeviceMonitor outputs{defaults};
    startTones(processes);
    ProcessTap tap(process(processes, QStringLiteral("tone-a")).id, *device(outputs, "test-speakers"), 0.5f,
                   0, 0, 0);
    ASSERT_NO_THROW(tap.start());
    const auto defaults = [&] {
        QStringList found;
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        if (const auto it = pipewire.graph().metadata().find(0); it != pipewire.graph().metadata().end())
            for (const auto& [key, value] : it->second)
                if (key.rfind("default.", 0) == 0) found << QString::fromStdString(key + " " + value);
        return found;
    };
    EXPECT_FALSE(pipewire.waitUntil([&] { return defaults().join(u' ').contains(QStringLiteral("mufflin")); },
                                    1, [this] { pump(); }))
        << defaults().join(u',').toStdString();
}

TEST_F(PipeWireAudioServerTest, AFailureSaysWhatFailedAndWhyInWords) {
    AudioProcessMonitor processes{workspace};
    OutputDeviceMonitor outputs{defaults};
    startTones(processes);
    const OutputDevice speakers = *device(outputs, QStringLiteral("test-speakers"));
    const auto startFailure = [](AudioObjectID process, const OutputDevice& output) {
        ProcessTap tap(process, output, 0.5f, 0, 0, 0);
        try {
            tap.start();
        } catch (const CoreAudioError& error) {
            return error.description();
        }
        return QStringLiteral("none");
    };
    EXPECT_EQ(startFailure(9999, speakers),
              QStringLiteral("Create process tap failed: the app's process plays no sound any more"));
    OutputDevice gone = speakers;
    gone.uid = QStringLiteral("test-gone");
    EXPECT_EQ(startFailure(process(processes, QStringLiteral("tone-a")).id, gone),
              QStringLiteral("Create aggregate device failed: the output device \"test-gone\" is not there"));

    // Without the session manager, nobody is there to be told of a new default output.
    pipewire.killSessionManager();
    OSStatus status = kNoError;
    ASSERT_TRUE(waitUntil([&] {
        status = setPropertyData(kSystemObject, {kDefaultOutputDevice, kScopeGlobal, kMainElement},
                                 sizeof speakers.id, &speakers.id);
        return status != kNoError;
    }));
    EXPECT_EQ(CoreAudioError(status, QStringLiteral("Set default output")).description(),
              QStringLiteral("Set default output failed: the session manager's \"default\" metadata is not "
                             "there; is WirePlumber running?"));
}

TEST_F(PipeWireAudioServerTest, ATappedAppIsPlayedInTheSameCycleWithNoAddedLatency) {
    // A tone locked to the graph clock: what it plays at each clock position is known, so
    // any delay on the tapped path shows as a residue against the untapped phase. At 70 Hz
    // a delay of one 1024-frame cycle turns the tone almost upside down, and one of a single
    // frame leaves a residue of -41 dB.
    constexpr double kLocked = 70, kAmplitude = 0.25;
    AudioProcessMonitor processes{workspace};
    OutputDeviceMonitor outputs{defaults};
    ChildProcess* locked =
        pipewire.playLockedTone(QStringLiteral("locked-tone"), kLocked, kAmplitude, "left");
    ASSERT_TRUE(waitUntil([&] {
        for (const AudioProcess& p : processes.processes())
            if (p.pid == locked->processId() && p.isPlaying) return true;
        return false;
    }));
    SinkRecorder recorder("test-speakers");

    const double omega = 2 * std::numbers::pi * kLocked / 48000;
    // The untapped tone as heard: the least-squares fit of a sine and a cosine at the clock.
    struct Fit {
        double s = 0, c = 0;
    };
    auto fitWindow = [&](const SinkRecorder::Take& take, std::size_t from, std::size_t to) {
        double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
        for (std::size_t k = from; k < to; ++k) {
            const double p = omega * double(take.position[k] % 48000);
            const double sn = std::sin(p), cs = std::cos(p);
            ss += sn * sn, cc += cs * cs, sc += sn * cs, xs += take.left[k] * sn, xc += take.left[k] * cs;
        }
        const double det = ss * cc - sc * sc;
        return Fit{(xs * cc - xc * sc) / det, (xc * ss - xs * sc) / det};
    };
    // The median of the fits over tenths of a second, so a dropped cycle does not count.
    auto fit = [&](const SinkRecorder::Take& take) {
        std::vector<double> s, c;
        for (std::size_t start = 0; start + 4800 <= take.size(); start += 4800) {
            const Fit f = fitWindow(take, start, start + 4800);
            s.push_back(f.s);
            c.push_back(f.c);
        }
        const auto median = [](std::vector<double>& v) {
            std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
            return v[v.size() / 2];
        };
        return s.empty() ? Fit{} : Fit{median(s), median(c)};
    };
    // What is left of a take once the untapped tone, inverted, is added to it: the median
    // over tenths of a second, so a cycle the busy machine dropped does not count.
    auto residue = [&](const SinkRecorder::Take& take, Fit f) {
        std::vector<double> ratios;
        for (std::size_t start = 0; start + 4800 <= take.size(); start += 4800) {
            std::vector<float> rest(4800), heard(4800);
            for (std::size_t k = 0; k < 4800; ++k) {
                const double p = omega * double(take.position[start + k] % 48000);
                heard[k] = take.left[start + k];
                rest[k] = heard[k] - float(f.s * std::sin(p) + f.c * std::cos(p));
            }
            ratios.push_back(SinkRecorder::rms(rest) / std::max(SinkRecorder::rms(heard), 1e-9));
        }
        if (ratios.empty()) return 1.0;
        std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
        return ratios[ratios.size() / 2];
    };

    const auto pump = [this] { this->pump(); };
    const auto untapped = recorder.recordUntil(
        [&](const SinkRecorder::Take& take) {
            return take.size() > 10000 && residue(take, fit(take)) < 1e-3;
        },
        10, 0.7, pump);
    ASSERT_GT(untapped.size(), 10000u);
    const Fit heard = fit(untapped);
    ASSERT_LT(residue(untapped, heard), 1e-3);

    AudioObjectID processID = 0;
    for (const AudioProcess& p : processes.processes())
        if (p.pid == locked->processId()) processID = p.id;
    ProcessTap tap(processID, *device(outputs, "test-speakers"), 1, 0, 0, 0);
    ASSERT_NO_THROW(tap.start());
    // The stream plays into the tap, and the tap's cycles run.
    ASSERT_TRUE(waitUntil([&] {
        const auto streams = pipewire.streamsOf(locked->processId());
        if (streams.empty() || tap.stats().ioCycles < 10) return false;
        const std::uint32_t sink = pipewire.sinkOf(streams.front());
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        return sink != 0 && sink != pipewire.graph().nodeNamed("test-speakers")->id;
    }));
    const auto tapped = recorder.recordUntil(
        [&](const SinkRecorder::Take& take) { return residue(take, heard) < 1e-3; }, 10, 0.7, pump);
    const double rest = residue(tapped, heard);
    RecordProperty("residue_db", std::to_string(20 * std::log10(std::max(rest, 1e-12))));
    const Fit now = fit(tapped);
    EXPECT_LT(rest, 1e-3) << "the tapped tone is off by "
                          << (std::atan2(now.c, now.s) - std::atan2(heard.c, heard.s)) / omega << " frames";
}

// A tap's start and its end, as an app that Mufflin leaves alone hears them on the same
// output. Both apps play tones locked to the graph clock, the tapped one on the left only and
// the other on the right only, so the right channel is the other app's own samples, known at
// every clock position. The long cycle keeps the busy test machine from missing cycles of its
// own, which would look the same as one the program made the output miss.
struct TapTransitionTest : PipeWireFixture {
    static constexpr int kQuantum = 4096;
    TapTransitionTest() : PipeWireFixture(kQuantum) {}

    // The tone on one channel of a take, fitted to its first `fitFrames` frames; where the
    // take first strays from it after `from`, if it does.
    static std::optional<std::string> firstChange(const std::vector<float>& samples,
                                                  const SinkRecorder::Take& take, double frequency,
                                                  std::size_t from, std::size_t fitFrames) {
        const double omega = 2 * std::numbers::pi * frequency / 48000;
        const auto phase = [&](std::size_t k) { return omega * double(take.position[k] % 48000); };
        double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
        for (std::size_t k = from; k < from + fitFrames && k < take.size(); ++k) {
            const double sn = std::sin(phase(k)), cs = std::cos(phase(k));
            ss += sn * sn, cc += cs * cs, sc += sn * cs, xs += samples[k] * sn, xc += samples[k] * cs;
        }
        const double det = ss * cc - sc * sc;
        const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
        for (std::size_t k = from; k < take.size(); ++k) {
            const double expected = a * std::sin(phase(k)) + b * std::cos(phase(k));
            if (std::abs(samples[k] - expected) < 1e-3) continue;
            std::size_t end = k;
            while (end < take.size() && samples[end] == 0)
                ++end;
            return "at clock position " + std::to_string(take.position[k]) + ": " +
                   std::to_string(samples[k]) + " for " + std::to_string(expected) +
                   (end > k ? ", then silent for " + std::to_string(end - k) + " frames" : std::string());
        }
        return std::nullopt;
    }
    static std::size_t longestSilence(const std::vector<float>& samples, std::size_t from) {
        std::size_t longest = 0, run = 0;
        for (std::size_t k = from; k < samples.size(); ++k) {
            run = samples[k] == 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    }
};

TEST_F(TapTransitionTest, AnotherAppOnTheOutputIsUntouchedWhileATapStartsAndEnds) {
    constexpr double kTappedTone = 1000, kOtherTone = 440;
    ChildProcess* tapped = pipewire.playLockedTone(QStringLiteral("tapped-tone"), kTappedTone, 0.2, "left");
    pipewire.playLockedTone(QStringLiteral("other-tone"), kOtherTone, 0.2, "right");
    const auto onSpeakers = [&] {
        const auto streams = pipewire.streamsOf(tapped->processId());
        if (streams.empty()) return false;
        const std::uint32_t sink = pipewire.sinkOf(streams.front());
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        return sink == pipewire.graph().nodeNamed("test-speakers")->id;
    };
    const auto play = [&](double seconds) {
        pipewire.waitUntil([] { return false; }, seconds, [this] { pump(); });
    };

    // However the tap ends: its app back at full level, or Mufflin quitting with it running.
    // A busy machine can miss a cycle of its own, which sounds the same as one the program
    // made the output miss; so a case passes when one of three tries is clean, while a fault
    // of the program's shows in every try. How many tries it took is recorded.
    constexpr int kTries = 3;
    for (const bool quits : {false, true}) {
        SCOPED_TRACE(quits ? "Mufflin quits" : "the app is back at full level");
        std::string fault;
        int tries = 0;
        do {
            ++tries;
            if (!server) startServer(); // it quit in the try before
            AudioProcessMonitor processes{workspace};
            OutputDeviceMonitor outputs{defaults};
            ASSERT_TRUE(waitUntil([&] {
                int playing = 0;
                for (const AudioProcess& p : processes.processes())
                    playing += p.isPlaying;
                return playing == 2;
            }));
            AudioObjectID tappedID = 0;
            for (const AudioProcess& p : processes.processes())
                if (p.pid == tapped->processId()) tappedID = p.id;
            OutputDevice speakers;
            for (const OutputDevice& d : outputs.devices())
                if (d.uid == QStringLiteral("test-speakers")) speakers = d;

            SinkRecorder recorder("test-speakers");
            play(0.5);
            auto tap = std::make_unique<ProcessTap>(tappedID, speakers, 0.5f, 0, 0, 0);
            ASSERT_NO_THROW(tap->start());
            ASSERT_TRUE(waitUntil([&] { return !onSpeakers(); }));
            play(0.5);
            if (quits) stopServer();
            tap.reset();
            ASSERT_TRUE(waitUntil([&] { return onSpeakers(); }));
            play(0.5);

            // The recorder's first cycles are its own start.
            const SinkRecorder::Take take = recorder.take();
            const std::size_t from = 2 * kQuantum;
            ASSERT_GT(take.size(), from + 48000u);
            fault.clear();
            if (const auto change = firstChange(take.right, take, kOtherTone, from, 12000))
                fault = "the other app's samples changed " + *change;
            else if (const std::size_t gap = longestSilence(take.left, from); gap > std::size_t(kQuantum))
                fault = "the tapped app fell silent for " + std::to_string(gap) + " frames";
        } while (!fault.empty() && tries < kTries);
        RecordProperty(quits ? "tries_when_mufflin_quits" : "tries_when_back_at_full_level", tries);
        EXPECT_EQ(fault, "");
    }
}

} // namespace
} // namespace mufflin::test
