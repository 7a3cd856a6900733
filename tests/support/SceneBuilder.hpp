#pragma once
// SceneBuilder: the scenes the tests load, built from their parts: processes (the program's
// own, apps and their helpers), outputs, installed apps, the default output, the frontmost
// app and the store as an earlier run left it. It keeps the conventions a scene follows in
// one place (an app's executable lies in its bundle, a helper's inside its app's bundle,
// so the process table ties it to that app). A test whose point is a scene's exact shape
// writes it out as JSON and loads it with TestPlatform::loadScene instead.
//
//     SceneBuilder().self().music().speakers().defaultOutput("speakers").load(platform)

#include "support/TestPlatform.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace mufflin::test {

class SceneBuilder {
public:
    SceneBuilder() = default;
    // A scene as written, whose files are looked up in `folder`.
    explicit SceneBuilder(QJsonObject scene, QString folder = {})
        : scene_(std::move(scene)), folder_(std::move(folder)) {}
    // The demo's scene as the program reads it (timeline and saved store included); the
    // files it names are looked up beside it.
    static SceneBuilder demo() {
        const QString path = platform::SimulatedWorld::demoScenePath();
        QString error;
        const auto scene = platform::SimulatedWorld::readScene(path, &error);
        EXPECT_TRUE(scene) << error.toStdString();
        return SceneBuilder(scene.value_or(QJsonObject()), platform::SimulatedWorld::folderOf(path));
    }

    // The program with the music player playing on the speakers, the default output.
    static SceneBuilder musicPlaying() {
        return SceneBuilder()
            .self()
            .music()
            .speakers({{"volume", 0.5}, {"mute", false}})
            .defaultOutput("speakers");
    }

    // The program with the apps a picker offers or passes over: the music player playing,
    // Chat quiet and Sync Agent, which runs in the background.
    static SceneBuilder pickableApps() {
        return SceneBuilder()
            .self()
            .music()
            .app(110, 800, "Chat", "org.example.chat")
            .app(120, 820, "Sync Agent", "org.example.sync", {{"activation", "background"}});
    }

    // A sine the process plays while it plays.
    static QJsonObject sine(double frequency, double level) {
        return {{"type", "sine"}, {"frequency", frequency}, {"level", level}};
    }

    // ---- Processes ----

    // Any process, as written.
    SceneBuilder& process(const QJsonObject& process) { return append("processes", process); }
    // The program's own process.
    SceneBuilder& self(int objectId = 100, int pid = 900) {
        return process({{"objectId", objectId}, {"pid", pid}, {"name", "Mufflin"}, {"self", true}});
    }
    // A regular app run from its bundle, /Applications/NAME.app; `extra` adds or overrides
    // fields ("playing", "signal", "icon", ...).
    SceneBuilder& app(int objectId, int pid, const QString& name, const QString& bundleID,
                      const QJsonObject& extra = {}) {
        return process(merged({{"objectId", objectId},
                               {"pid", pid},
                               {"name", name},
                               {"bundleID", bundleID},
                               {"activation", "regular"},
                               {"executablePath", bundle(name) + "/Contents/MacOS/" + name}},
                              extra));
    }
    // A helper process inside APP.app's bundle, which the process table counts as that app's.
    SceneBuilder& helper(int objectId, int pid, const QString& appName, const QString& bundleID,
                         const QJsonObject& extra = {}) {
        const QString helper = appName + " Helper";
        return process(merged({{"objectId", objectId},
                               {"pid", pid},
                               {"bundleID", bundleID},
                               {"executablePath", bundle(appName) + "/Contents/Frameworks/" + helper +
                                                      ".app/Contents/MacOS/" + helper}},
                              extra));
    }
    // The music player most scenes have: object 101, pid 501, playing.
    SceneBuilder& music(const QJsonObject& extra = {}) {
        return app(101, 501, "Music", "org.example.music", merged({{"playing", true}}, extra));
    }

    // ---- Outputs ----

    // An output device with one output stream; `extra` adds or overrides fields
    // ("transport", "volume", "mute", "dataSources", ...).
    SceneBuilder& output(int objectId, const QString& uid, const QString& name,
                         const QJsonObject& extra = {}) {
        return append(
            "devices",
            merged({{"objectId", objectId}, {"uid", uid}, {"name", name}, {"outputStreams", 1}}, extra));
    }
    // The built-in speakers most scenes have: object 40, uid "speakers".
    SceneBuilder& speakers(const QJsonObject& extra = {}) {
        return output(40, "speakers", "Speakers", merged({{"transport", "bltn"}}, extra));
    }
    SceneBuilder& defaultOutput(const QString& uid) { return set("defaultOutput", uid); }

    // ---- The desktop ----

    // An app installed in /Applications that need not run.
    SceneBuilder& installed(const QString& name, const QString& bundleID, const QJsonObject& extra = {}) {
        return append("installedApps",
                      merged({{"name", name}, {"bundleID", bundleID}, {"bundlePath", bundle(name)}}, extra));
    }
    SceneBuilder& frontmost(int pid) { return set("frontmost", pid); }

    // ---- The store an earlier run left ----

    SceneBuilder& saved(const QString& key, const QJsonValue& value) {
        QJsonObject defaults = scene_.value("defaults").toObject();
        defaults.insert(key, value);
        return set("defaults", defaults);
    }
    SceneBuilder& withoutSaved(const QString& key) {
        QJsonObject defaults = scene_.value("defaults").toObject();
        defaults.remove(key);
        return set("defaults", defaults);
    }
    // A later run: the welcome window has been seen.
    SceneBuilder& welcomeSeen() { return saved("hasSeenWelcome", true); }

    // ---- Changes to a scene ----

    SceneBuilder& withoutTimeline() {
        scene_.remove("timeline");
        return *this;
    }
    // Adds or overrides fields of the output with this uid.
    SceneBuilder& changeOutput(const QString& uid, const QJsonObject& extra) {
        QJsonArray devices;
        for (const QJsonValue& value : scene_.value("devices").toArray()) {
            const QJsonObject device = value.toObject();
            devices << (device.value("uid").toString() == uid ? merged(device, extra) : device);
        }
        return set("devices", devices);
    }
    // The processes with these pids play and record nothing.
    SceneBuilder& silence(std::initializer_list<int> pids) {
        return silenceWhere([&](int pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); });
    }
    SceneBuilder& silenceAll() {
        return silenceWhere([](int) { return true; });
    }
    // Every process but the one with this pid plays and records nothing.
    SceneBuilder& silenceAllBut(int pid) {
        return silenceWhere([&](int other) { return other != pid; });
    }
    template <class Pred> SceneBuilder& silenceWhere(Pred quiet) {
        QJsonArray processes;
        for (const QJsonValue& value : scene_.value("processes").toArray()) {
            QJsonObject process = value.toObject();
            if (quiet(process.value("pid").toInt())) {
                process.remove("playing");
                process.remove("recording");
            }
            processes << process;
        }
        return set("processes", processes);
    }

    // ---- The result ----

    const QJsonObject& json() const { return scene_; }
    QByteArray toJson() const { return QJsonDocument(scene_).toJson(QJsonDocument::Compact); }
    // Where the files the scene names are looked up.
    const QString& folder() const { return folder_; }
    SceneBuilder& lookUpFilesIn(const QString& folder) {
        folder_ = folder;
        return *this;
    }

    // Loads the world (processes, outputs, the desktop, the timeline); a scene that does not
    // load fails the test.
    bool loadWorld(TestPlatform& platform) const {
        QString error;
        const bool loaded = platform.world.loadScene(scene_, &error, folder_);
        EXPECT_TRUE(loaded) << "scene: " << error.toStdString();
        return loaded;
    }
    // The world and the store's saved values, which a value already stored overrides.
    bool load(TestPlatform& platform) const {
        if (!loadWorld(platform)) return false;
        QString error;
        const bool loaded = platform.defaults.loadScene(scene_, &error);
        EXPECT_TRUE(loaded) << "scene: " << error.toStdString();
        return loaded;
    }

private:
    static QString bundle(const QString& name) { return "/Applications/" + name + ".app"; }
    static QJsonObject merged(QJsonObject fields, const QJsonObject& extra) {
        for (auto it = extra.begin(); it != extra.end(); ++it)
            fields.insert(it.key(), it.value());
        return fields;
    }
    SceneBuilder& set(const QString& key, const QJsonValue& value) {
        scene_.insert(key, value);
        return *this;
    }
    SceneBuilder& append(const QString& key, const QJsonObject& entry) {
        QJsonArray list = scene_.value(key).toArray();
        list << entry;
        return set(key, list);
    }

    QJsonObject scene_;
    QString folder_;
};

} // namespace mufflin::test
