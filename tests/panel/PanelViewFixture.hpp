#pragma once
// The panel as its window shows it (the frame's backdrop and margins around the root), on
// the demo scene without its timeline and with no preset in force, so the apps show their
// own levels. The views' tests of the panel build on it.

#include "app/ShellViews.hpp"
#include "toolkit/Look.hpp"

#include "support/PanelFixture.hpp"
#include "support/SceneBuilder.hpp"
#include "support/ViewHarness.hpp"

#include <QSet>

#include <functional>

namespace mufflin::test {

struct PanelViewFixture : PanelFixture {
    static constexpr const char* musicPlayer = "org.example.musicplayer";
    static constexpr const char* panelQml = R"(
import QtQuick
import Mufflin.Toolkit
import Mufflin.Panel
import Mufflin.App
Item {
    id: shot
    property VolumeController controller
    property SoundModel sound
    property Look tone
    property string background: "frosted"
    width: frame.insetLeft + root.width + frame.insetRight
    height: frame.insetTop + root.height + frame.insetBottom
    PanelFrame { id: frame; anchors.fill: parent; look: shot.tone; style: PanelFrameStyle { background: shot.background } }
    PanelView { id: root; objectName: "root"; parent: frame.contentHolder; controller: shot.controller; sound: shot.sound; look: shot.tone }
}
)";

    // The look outlives the views that draw with it.
    Look tone;
    ViewHarness harness{platform.defaults, platform.services()};
    // The demo without its timeline and presets; a test changes it before start().
    SceneBuilder scene = SceneBuilder::demo().withoutTimeline().withoutSaved("presets");

    // How long the fades and the model's changes are given to finish, and whether the
    // window follows the panel's size as the panel window does.
    int settleMilliseconds = 450;
    bool windowFollowsPanel = false;

    void SetUp() override {
        shellviews::prepareEngine(harness.engine(), platform.defaults, platform.services());
    }
    void start() {
        ASSERT_TRUE(scene.load(platform));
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
                                         {"sound", QVariant::fromValue(static_cast<QObject*>(&sound()))},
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
    // The class of every object under `under`, through the visual tree and each item's own
    // objects, that takes the volume model (a `sound` property) and was not handed this
    // fixture's: a view that forgets to pass it down leaves that control inert.
    QStringList withoutTheModel(QQuickItem* under) const {
        QStringList missing;
        QSet<QObject*> seen;
        const std::function<void(QObject*)> visit = [&](QObject* object) {
            if (seen.contains(object)) return;
            seen.insert(object);
            if (object->metaObject()->indexOfProperty("sound") >= 0 &&
                object->property("sound").value<QObject*>() != &sound())
                missing << QString::fromLatin1(object->metaObject()->className());
            for (QObject* child : object->children())
                visit(child);
            if (auto* item = qobject_cast<QQuickItem*>(object))
                for (QQuickItem* child : item->childItems())
                    visit(child);
        };
        visit(under);
        return missing;
    }
};

} // namespace mufflin::test
