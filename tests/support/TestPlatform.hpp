#pragma once
// TestPlatform: the simulated world a test runs in. Construct one as a fixture member;
// it installs the virtual scheduler, a log capture, an in-memory defaults store, the
// workspace and the simulated audio server (and the other stand-ins as they are added)
// for the test's lifetime and removes them afterwards. The capture keeps stderr quiet;
// assert on its lines instead. The world starts empty; tests describe the little world
// they need with loadScene().

#include "platform/Log.hpp"
#include "platform/Task.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VirtualScheduler.hpp"
#include "platform/hal/SimulatedAudioServer.hpp"
#include "platform/input/InputState.hpp"
#include "platform/system/Workspace.hpp"

#include <QJsonDocument>
#include <QJsonParseError>

#include <gtest/gtest.h>

#include <string_view>

namespace mufflin::test {

struct TestPlatform {
    // First: the others post through it while they live and go.
    platform::VirtualScheduler scheduler;
    platform::ScopedScheduler installedScheduler{scheduler};
    // Before the stores, so it also hears what they log on the way out.
    platform::LogCapture capture;
    platform::UserDefaults defaults;
    platform::ScopedUserDefaults installedDefaults{defaults};
    platform::Workspace workspace;
    platform::ScopedWorkspace installedWorkspace{workspace};
    platform::hal::SimulatedAudioServer server;
    platform::hal::ScopedAudioServer installedServer{server};
    platform::SimulatedInputState input;
    platform::ScopedInputState installedInput{input};

    // Runs everything due now, then lets `seconds` pass.
    void advance(Seconds seconds) { scheduler.advance(seconds); }
    void runPending() { scheduler.runPending(); }

    // Loads a scene written as a JSON literal into the whole simulated world; a scene that
    // does not load fails the test.
    bool loadScene(std::string_view json) {
        QJsonParseError parseError;
        const auto document =
            QJsonDocument::fromJson(QByteArray(json.data(), qsizetype(json.size())), &parseError);
        QString error = parseError.error == QJsonParseError::NoError ? QString() : parseError.errorString();
        if (error.isEmpty() && !server.loadScene(document.object(), &error) && error.isEmpty())
            error = "not loaded";
        if (error.isEmpty()) workspace.loadScene(document.object());
        if (!error.isEmpty()) ADD_FAILURE() << "scene: " << error.toStdString();
        return error.isEmpty();
    }
};

} // namespace mufflin::test
