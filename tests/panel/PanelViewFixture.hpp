#pragma once
// The panel as its window shows it (the frame's backdrop and margins around the root), on
// the demo scene without its timeline and with no preset in force, so the apps show their
// own levels. The views' tests of the panel build on it.

#include "app/ShellViews.hpp"
#include "simulated/SimulatedWorld.hpp"
#include "toolkit/AppIconCache.hpp"
#include "toolkit/AppLook.hpp"
#include "toolkit/Look.hpp"

#include "support/ControllerFixture.hpp"
#include "support/ViewHarness.hpp"

#include <QJsonArray>

#include <algorithm>
#include <initializer_list>

namespace mufflin::test {

struct PanelViewFixture : ControllerFixture {
    static constexpr const char* musicPlayer = "org.example.musicplayer";
    static constexpr const char* panelQml = R"(
import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel
import Mufflin.App
Item {
    id: shot
    property VolumeController controller
    property Look tone
    property string background: "frosted"
    width: frame.insetLeft + root.width + frame.insetRight
    height: frame.insetTop + root.height + frame.insetBottom
    PanelFrame { id: frame; anchors.fill: parent; background: shot.background; look: shot.tone }
    PopoverView { id: root; objectName: "root"; parent: frame.contentHolder; controller: shot.controller; look: shot.tone }
}
)";

    AppLook appLook;
    ScopedAppLook installedLook{appLook};
    AppIconCache icons;
    platform::ScopedInstall<AppIconCache> installedIcons{icons};
    // The look outlives the views that draw with it.
    Look tone;
    ViewHarness harness;
    QJsonObject scene;

    // How long the fades and the model's changes are given to finish, and whether the
    // window follows the panel's size as the panel window does.
    int settleMilliseconds = 450;
    bool windowFollowsPanel = false;

    void SetUp() override {
        shellviews::prepareEngine(harness.engine());
        QString error;
        const auto demo =
            platform::SimulatedWorld::readScene(platform::SimulatedWorld::demoScenePath(), &error);
        ASSERT_TRUE(demo) << error.toStdString();
        scene = *demo;
        scene.remove(QStringLiteral("timeline"));
        QJsonObject defaults = scene.value(QStringLiteral("defaults")).toObject();
        defaults.remove(QStringLiteral("presets"));
        scene.insert(QStringLiteral("defaults"), defaults);
    }
    void setDefault(const char* key, const QJsonValue& value) {
        QJsonObject defaults = scene.value(QStringLiteral("defaults")).toObject();
        defaults.insert(QLatin1String(key), value);
        scene.insert(QStringLiteral("defaults"), defaults);
    }
    // The scene's processes for which `quiet` holds play and record nothing.
    template <class Pred> void silenceWhere(Pred quiet) {
        QJsonArray processes;
        for (const QJsonValue& value : scene.value(QStringLiteral("processes")).toArray()) {
            QJsonObject process = value.toObject();
            if (quiet(process.value(QStringLiteral("pid")).toInt())) {
                process.remove(QStringLiteral("playing"));
                process.remove(QStringLiteral("recording"));
            }
            processes << process;
        }
        scene.insert(QStringLiteral("processes"), processes);
    }
    // The demo's processes with these pids play nothing.
    void silence(std::initializer_list<int> pids) {
        silenceWhere([&](int pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); });
    }
    void start() {
        QString error;
        ASSERT_TRUE(platform.world.loadScene(
            scene, &error, platform::SimulatedWorld::folderOf(platform::SimulatedWorld::demoScenePath())))
            << error.toStdString();
        ASSERT_TRUE(platform.defaults.loadScene(scene, &error)) << error.toStdString();
        make();
        platform.advance(2.0);
    }
    QQuickItem* show(bool dark, const QString& accent = QStringLiteral("graphite"),
                     bool marshmallow = false) {
        tone.setDark(dark);
        tone.setAccentName(accent);
        tone.setMarshmallow(marshmallow);
        QQuickItem* root = harness.load(QString::fromLatin1(panelQml),
                                        {{"controller", QVariant::fromValue(static_cast<QObject*>(&vc()))},
                                         {"tone", QVariant::fromValue(static_cast<QObject*>(&tone))},
                                         {"background", marshmallow ? "marshmallow" : "frosted"}});
        settle();
        return root;
    }
    void settle() {
        platform.runPending();
        harness.settle();
        harness.waitUntil([] { return false; }, settleMilliseconds);
        if (windowFollowsPanel && harness.root() &&
            harness.window().size() != harness.root()->size().toSize()) {
            harness.window().resize(harness.root()->size().toSize());
            harness.settle();
        }
    }
    // Every item named `name` under `under`, through the visual tree.
    static void collect(QQuickItem* under, const QString& name, QList<QQuickItem*>& found) {
        for (QQuickItem* child : under->childItems()) {
            if (child->objectName() == name) found << child;
            collect(child, name, found);
        }
    }
};

} // namespace mufflin::test
