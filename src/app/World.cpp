/*
 * Picks the services the program runs on and ties their lifetime to one World object. chooseWorld
 * reads the environment, builds either the PipeWire desktop or a simulated scene, and returns it
 * only once it has started or loaded; on failure it logs and returns null. The desktop world
 * installs its services through scoped members, so destroying the world takes them out again.
 */
#include "app/World.hpp"

#include "platform/Log.hpp"
#include "platform/pipewire/PipeWireAudioServer.hpp"
#include "platform/pipewire/PipeWireGraph.hpp"
#include "platform/system/DesktopApplications.hpp"
#include "platform/system/ProcessTable.hpp"
#include "platform/windowing/WaylandToplevels.hpp"
#include "simulated/SimulatedWorld.hpp"

namespace mufflin {

namespace {

const platform::Logger& worldLog() {
    static const platform::Logger logger(QStringLiteral("World"));
    return logger;
}

// Member order matters here: each service is declared before the scoped object that installs it,
// so it is built first and destroyed after it is uninstalled.
class DesktopWorld final : public World {
public:
    QString description() const override { return QStringLiteral("PipeWire"); }

    bool start() {
        // A server that doesn't start is never installed, and the caller drops the whole world.
        if (!server.start()) return false;
        installedServer = std::make_unique<platform::hal::ScopedAudioServer>(server);
        applications = std::make_unique<platform::DesktopApplications>(workspace, processTable, &toplevels);
        // Sound without a window still names an app when a desktop entry claims it.
        server.setOnProcessesChanged([apps = applications.get()](const auto& processes) {
            QMap<qint32, QString> appIDs;
            for (const auto& p : processes)
                appIDs.insert(p.pid, p.appID);
            apps->noteAudioProcesses(appIDs);
        });
        return true;
    }

    // The callback holds a raw pointer to applications, which is declared last and so destroyed
    // first, while the server still lives. Clearing it here keeps a late process change from
    // reaching a dead object.
    ~DesktopWorld() override { server.setOnProcessesChanged(nullptr); }

    platform::SystemProcessTable processTable;
    platform::ScopedProcessTable installedProcessTable{processTable};
    platform::Applications workspace;
    platform::ScopedApplications installedWorkspace{workspace};
    platform::PrivacyDatabase privacy; // granted
    platform::ScopedPrivacyDatabase installedPrivacy{privacy};
    platform::pipewire::PipeWireAudioServer server;
    std::unique_ptr<platform::hal::ScopedAudioServer> installedServer;
    platform::WaylandToplevels toplevels; // the compositor's windows, where it tells of them
    std::unique_ptr<platform::DesktopApplications> applications;
};

class SceneWorld final : public World {
public:
    explicit SceneWorld(QString path) : path_(std::move(path)) {}
    QString description() const override { return QStringLiteral("scene ") + path_; }
    void startTimeline() override { world.startTimeline(); }
    void endProgramIO() override {
        // The timeline stops first, so no scene change comes in once the program's IO has ended.
        world.timeline.stop();
        world.server.endProgramIO();
    }
    platform::SimulatedWorld world;

private:
    QString path_;
};

} // namespace

World::~World() = default;

std::unique_ptr<World> chooseWorld(platform::UserDefaults& defaults) {
    const QString audio = qEnvironmentVariable("MUFFLIN_AUDIO").toLower();
    bool desktop = audio == QLatin1String("pipewire");
    // The value was lowercased, so PipeWire and pipewire are the same. An unknown one stops the
    // start instead of falling back to a default.
    if (!audio.isEmpty() && !desktop && audio != QLatin1String("simulated")) {
        worldLog().error(
            QStringLiteral("MUFFLIN_AUDIO=%1 is not known; use pipewire or simulated").arg(audio));
        return nullptr;
    }
    // The server is asked only when no scene is named, as the && stops at the first false.
    if (audio.isEmpty())
        desktop = qEnvironmentVariableIsEmpty("MUFFLIN_SCENE") &&
                  platform::pipewire::PipeWireGraph::serverAnswers();

    if (desktop) {
        auto world = std::make_unique<DesktopWorld>();
        if (!world->start()) {
            worldLog().error(QStringLiteral("No PipeWire server answers"));
            return nullptr;
        }
        worldLog().notice(QStringLiteral("Running on PipeWire"));
        return world;
    }

    const QString path = platform::SimulatedWorld::startupScenePath();
    auto world = std::make_unique<SceneWorld>(path);
    QString error;
    const auto scene = platform::SimulatedWorld::readScene(path, &error);
    if (!scene || !world->world.loadScene(*scene, &error, platform::SimulatedWorld::folderOf(path))) {
        worldLog().error(QStringLiteral("Scene %1 could not be loaded: %2").arg(path, error));
        return nullptr;
    }
    // Settings that fail to load are only logged; the scene's world is still used.
    if (!defaults.loadScene(*scene, &error)) worldLog().error(error);
    worldLog().notice(QStringLiteral("Running on scene %1").arg(path));
    return world;
}

} // namespace mufflin
