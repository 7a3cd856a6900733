#pragma once
// PipeWireFixture: a private PipeWire with the program's audio server on it, and the rest
// of the platform the model needs (virtual scheduler, log capture, in-memory defaults, the
// machine's process table, an empty workspace, audio capture granted, nobody touching
// input). The virtual clock is
// moved along with real time while a test waits, since the server runs in real time.

#include "audio/AudioPermission.hpp"
#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VirtualScheduler.hpp"
#include "platform/input/InputState.hpp"
#include "platform/pipewire/PipeWireAudioServer.hpp"
#include "platform/power/PowerEvents.hpp"
#include "platform/privacy/PrivacyDatabase.hpp"
#include "platform/system/Applications.hpp"
#include "platform/system/ProcessTable.hpp"
#include "support/PrivatePipeWire.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace mufflin::test {

struct PipeWireFixture : ::testing::Test {
    // `quantum`: the graph's cycle in frames (0: the server's default).
    explicit PipeWireFixture(int quantum = 0) : pipewire(quantum) {}

    PrivatePipeWire pipewire;
    platform::VirtualScheduler scheduler;
    platform::ScopedScheduler installedScheduler{scheduler};
    platform::LogCapture capture;
    platform::UserDefaults defaults;
    platform::ScopedUserDefaults installedDefaults{defaults};
    platform::SystemProcessTable processTable;
    platform::ScopedProcessTable installedProcessTable{processTable};
    platform::Applications workspace;
    platform::ScopedApplications installedWorkspace{workspace};
    platform::PrivacyDatabase privacy;
    platform::ScopedPrivacyDatabase installedPrivacy{privacy};
    platform::SimulatedInputState input;
    platform::ScopedInputState installedInput{input};
    platform::SimulatedPowerEvents power;
    platform::ScopedPowerEvents installedPower{power};
    std::unique_ptr<platform::pipewire::PipeWireAudioServer> server;
    std::unique_ptr<platform::hal::ScopedAudioServer> installedServer;
    std::chrono::steady_clock::time_point lastPump = std::chrono::steady_clock::now();

    void SetUp() override {
        ASSERT_TRUE(pipewire.isReady()) << "the private PipeWire did not come up";
        startServer();
    }
    void TearDown() override {
        AudioPermission::releaseShared();
        stopServer();
    }
    void startServer() {
        server = std::make_unique<platform::pipewire::PipeWireAudioServer>();
        ASSERT_TRUE(server->start());
        installedServer = std::make_unique<platform::hal::ScopedAudioServer>(*server);
    }
    void stopServer() {
        installedServer.reset();
        server.reset();
    }

    // Runs what is due and moves the virtual clock as far as real time went.
    void pump() {
        const auto now = std::chrono::steady_clock::now();
        scheduler.advance(std::chrono::duration<double>(now - lastPump).count());
        lastPump = now;
    }
    bool waitUntil(const std::function<bool()>& done, double seconds = 5) {
        return pipewire.waitUntil(done, seconds, [this] { pump(); });
    }

    // A tone a sink should play: its frequency and amplitude in the left channel, 0 for none.
    struct Tone {
        double frequency;
        double amplitude;
    };
    static constexpr double kSilent = 2e-3;    // an amplitude below this is nothing heard
    static constexpr double kTolerance = 0.03; // relative, on a tone's amplitude
    static bool near(double heard, double expected) {
        return expected == 0 ? heard < kSilent : std::abs(heard / expected - 1) < kTolerance;
    }
    // What a sink plays once a change has gone through: records until every tone is where
    // expected (see SinkRecorder::recordUntil), then checks the last take.
    void expectHeard(SinkRecorder& recorder, const std::vector<Tone>& tones, const char* what) {
        SCOPED_TRACE(what);
        const auto amplitudes = [&](const SinkRecorder::Take& take) {
            std::vector<double> found;
            for (const Tone& tone : tones)
                found.push_back(SinkRecorder::amplitude(take.left, tone.frequency));
            return found;
        };
        const auto settled = [&](const SinkRecorder::Take& take) {
            const auto found = amplitudes(take);
            for (std::size_t i = 0; i < tones.size(); ++i)
                if (!near(found[i], tones[i].amplitude)) return false;
            return true;
        };
        const auto found = amplitudes(recorder.recordUntil(settled, 10, 0.4, [this] { pump(); }));
        for (std::size_t i = 0; i < tones.size(); ++i) {
            if (tones[i].amplitude == 0)
                EXPECT_LT(found[i], kSilent) << tones[i].frequency << " Hz";
            else
                EXPECT_NEAR(found[i] / tones[i].amplitude, 1, kTolerance) << tones[i].frequency << " Hz";
        }
    }
};

} // namespace mufflin::test
