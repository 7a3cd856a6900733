#pragma once
// TestPlatform: the simulated world a test runs in. Construct one as a fixture member;
// it installs the virtual scheduler, a log capture, an in-memory defaults store, the
// workspace, the simulated audio server, the input state, the power events, the system's
// light or dark look (light) and a haptic performer that counts (and the other stand-ins
// as they are added) for the test's lifetime and removes them afterwards.
// The capture keeps stderr quiet; assert on its lines instead. The world starts empty;
// tests build the little world they need with SceneBuilder, or write out a scene whose
// exact shape is the point and load it with loadScene().
//
// Audio capture is granted (privacy) and the server runs IO cycles only when the test asks
// (manual IO mode); tests that want real IO threads or scheduled cycles switch the mode.
// The shared AudioPermission goes with the world, so each test starts from a fresh one.

#include "audio/AudioPermission.hpp"
#include "platform/Log.hpp"
#include "platform/Task.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VirtualScheduler.hpp"
#include "platform/appearance/SystemAppearance.hpp"
#include "platform/input/InputState.hpp"
#include "platform/power/PowerEvents.hpp"
#include "platform/touch/HapticPerformer.hpp"
#include "simulated/SimulatedWorld.hpp"

#include <QJsonDocument>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <string_view>

namespace mufflin {
struct SystemServices;
}

namespace mufflin::test {

struct TestPlatform {
    TestPlatform() { server.setIOMode(platform::hal::SimulatedAudioServer::IOMode::manual); }
    // Its tasks and listeners go while the scheduler and the server are still there.
    ~TestPlatform() { AudioPermission::releaseShared(); }

    // First: the others post through it while they live and go.
    platform::VirtualScheduler scheduler;
    platform::ScopedScheduler installedScheduler{scheduler};
    // Before the stores, so it also hears what they log on the way out.
    platform::LogCapture capture;
    platform::UserDefaults defaults;
    platform::ScopedUserDefaults installedDefaults{defaults};
    platform::SimulatedWorld world;
    platform::Applications& workspace = world.workspace;
    platform::PrivacyDatabase& privacy = world.privacy;
    platform::hal::SimulatedAudioServer& server = world.server;
    platform::SimulatedInputState input;
    platform::ScopedInputState installedInput{input};
    platform::SimulatedPowerEvents power;
    platform::ScopedPowerEvents installedPower{power};
    platform::SimulatedAppearance appearance;
    platform::ScopedSystemAppearance installedAppearance{appearance};
    platform::CountingHaptics haptics;
    platform::ScopedHapticPerformer installedHaptics{haptics};

    // What the model asks of the computer, from this world; the permission is the shared one.
    // A template so that tests of the layers below the model, which cannot see its type,
    // still compile this header; the tests that call it include model/SystemServices.hpp.
    template <typename Services = SystemServices> Services services() {
        return {AudioPermission::shared(), workspace, input, power};
    }

    // Runs everything due now, then lets `seconds` pass.
    void advance(Seconds seconds) { scheduler.advance(seconds); }
    void runPending() { scheduler.runPending(); }
    // The machine sleeps for `seconds`; did-wake arrives at the next advance() or runPending().
    void sleepMachine(Seconds seconds) { power.simulateSleep(scheduler, seconds); }

    // Loads a scene written as a JSON literal into the whole simulated world; a scene that
    // does not load fails the test. Files it names (app icons) are looked up in folder.
    bool loadScene(std::string_view json, const QString& folder = {}) {
        QJsonParseError parseError;
        const auto document =
            QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())), &parseError);
        QString error = parseError.error == QJsonParseError::NoError ? QString() : parseError.errorString();
        if (error.isEmpty() && !world.loadScene(document.object(), &error, folder) && error.isEmpty())
            error = "not loaded";
        if (!error.isEmpty()) ADD_FAILURE() << "scene: " << error.toStdString();
        return error.isEmpty();
    }
};

} // namespace mufflin::test
