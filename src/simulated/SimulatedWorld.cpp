/*
 * Turns a scene file into the state of the simulated machine. A caller picks a path, has it read
 * into a JSON object, and passes that object on with the file's folder to be loaded. Loading stops
 * at the first part that refuses the scene, and the reason travels back through the optional error
 * string.
 */
#include "simulated/SimulatedWorld.hpp"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

namespace mufflin::platform {

QString SimulatedWorld::demoScenePath() {
    return QStringLiteral(":/scenes/demo.json");
}

QString SimulatedWorld::startupScenePath() {
    const QString chosen = qEnvironmentVariable("MUFFLIN_SCENE");
    return chosen.isEmpty() ? demoScenePath() : chosen;
}

std::optional<QJsonObject> SimulatedWorld::readScene(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A top-level array parses without an error but is no object, so it gets the fixed text
    // instead of the parser's.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = path + QStringLiteral(": ") +
                     (parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                   : QStringLiteral("expected an object"));
        return std::nullopt;
    }
    return document.object();
}

QString SimulatedWorld::folderOf(const QString& scenePath) {
    // ":/scenes/demo.json" gives ":/scenes"; a relative path is resolved against the current
    // directory first.
    return QFileInfo(scenePath).absolutePath();
}

bool SimulatedWorld::loadScene(const QJsonObject& scene, QString* error, const QString& sceneFolder) {
    // Parsed into a local before any part is filled, so a scene with a bad timeline leaves the
    // server and workspace as they were.
    auto events = SceneTimeline::parse(scene, error);
    if (!events || !server.loadScene(scene, error)) return false;
    workspace.loadScene(scene, sceneFolder);
    timeline.setEvents(std::move(*events));
    return privacy.loadScene(scene, error);
}

} // namespace mufflin::platform
