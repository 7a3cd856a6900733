#pragma once
// SimulatedWorld: the simulated machine the program runs on in place of the platform: the
// workspace (running and installed applications), the privacy database, the audio server
// and the process table that answers from it, installed together for the lifetime of this
// object and filled from one scene, so they agree on every process and app. The app's world
// builds one on the start-up scene; tests and benchmarks build one on the scene they need.
// Main thread.

#include "platform/privacy/PrivacyDatabase.hpp"
#include "platform/system/Applications.hpp"
#include "simulated/SceneTimeline.hpp"
#include "simulated/SimulatedAudioServer.hpp"
#include "simulated/SimulatedProcessTable.hpp"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace mufflin::platform {

class SimulatedWorld {
public:
    SimulatedWorld() = default;
    SimulatedWorld(const SimulatedWorld&) = delete;
    SimulatedWorld& operator=(const SimulatedWorld&) = delete;

    // The embedded demo scene, and the scene the program starts on: the file named by the
    // MUFFLIN_SCENE environment variable, else the demo.
    static QString demoScenePath();
    static QString startupScenePath();
    // A scene file's JSON object; none (and the reason in error) when it cannot be read.
    static std::optional<QJsonObject> readScene(const QString& path, QString* error = nullptr);

    // Fills every part from the scene, and the timeline with its changes over time. A
    // malformed scene is refused (the audio server loads nothing of it) and error says where.
    // Files the scene names (app icons) are looked up in sceneFolder, the folder of the
    // scene's file.
    bool loadScene(const QJsonObject& scene, QString* error = nullptr, const QString& sceneFolder = {});
    // The folder a scene file's own files are named in.
    static QString folderOf(const QString& scenePath);
    // Plays the scene's timeline from now on.
    void startTimeline() { timeline.start(server, workspace); }

    // In the order they are installed: the server's IO threads consult the privacy database
    // until they are gone.
    Applications workspace;
    ScopedApplications installedWorkspace{workspace};
    PrivacyDatabase privacy;
    ScopedPrivacyDatabase installedPrivacy{privacy};
    hal::SimulatedAudioServer server;
    hal::ScopedAudioServer installedServer{server};
    SimulatedProcessTable processTable{server};
    ScopedProcessTable installedProcessTable{processTable};
    // Goes first: it changes the others.
    SceneTimeline timeline;
};

} // namespace mufflin::platform
