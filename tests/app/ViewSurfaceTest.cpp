// What views bind to: every property of the model objects reads as a plain value in QML
// and tells when it changes, and the app list, the outputs and the presets read field by
// field.
#include "app/Application.hpp"

#include "audio/AudioPermission.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/PresetController.hpp"
#include "features/QuietBreakGuard.hpp"
#include "features/SoundModel.hpp"
#include "model/AppListModel.hpp"
#include "model/SavedData.hpp"
#include "model/VolumeController.hpp"
#include "support/QtPrinting.hpp"
#include "support/SceneBuilder.hpp"
#include "support/TestPlatform.hpp"

#include <QJSEngine>
#include <QMetaProperty>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

// Starts the whole application on a loaded scene and puts its model objects into a JavaScript
// engine as globals, so that a test reads them by the kind of expression a QML binding uses. The
// order in SetUp matters: scene and stored preset first, then start-up, then the model, and last
// the globals.
class ViewSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::SceneBuilder()
                        .self()
                        .music()
                        .speakers({{"volume", 0.5},
                                   {"dataSources",
                                    QJsonArray{QJsonObject{{"id", 7}, {"name", "Internal Speakers"}}}}})
                        .output(50, "earbuds", "Earbuds", {{"transport", "blue"}})
                        .defaultOutput("speakers")
                        .loadWorld(platform));
        // Saved under the controller's own key before start-up, so that the application comes up
        // with it. The trigger names the music app, which the scene already runs, so the preset is
        // active without a test activating it.
        Preset preset;
        preset.name = "Evening";
        preset.trigger = Preset::Trigger{"org.example.music", "Music", Preset::Trigger::When::open};
        platform.defaults.set(PresetController::storageKey, SavedData::encodeArray(QList<Preset>{preset}));
        delegate.applicationStartUp();
        model = delegate.volumeController();
        for (auto [name, object] : objects()) {
            // The model belongs to C++: the engine must never delete it.
            QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
            engine.globalObject().setProperty(name, engine.newQObject(object));
        }
        platform.advance(1.0); // Music has played for a second
    }

    // The names serve both as the engine's globals and as the prefix of the expressions in the
    // property test. The list dereferences model, so it can be used once SetUp has filled that in,
    // not before.
    QList<std::pair<const char*, QObject*>> objects() {
        return {{"controller", model},
                {"devices", &model->devices()},
                {"processes", &model->processes()},
                {"profiles", &delegate.soundModel()->profiles()},
                {"presets", &delegate.soundModel()->presets()},
                {"quietBreak", &delegate.soundModel()->quietBreak()},
                {"permission", &AudioPermission::shared()}};
    }
    QJSValue read(const QString& expression) { return engine.evaluate(expression); }

    // Members are destroyed in reverse: the engine goes first, then the application it looks into,
    // and last the platform whose defaults the application uses.
    test::TestPlatform platform;
    Application delegate{platform.defaults};
    VolumeController* model = nullptr;
    QJSEngine engine;
};

TEST_F(ViewSurfaceTest, EveryPropertyReadsAsAPlainValueAndNotifiesItsChanges) {
    for (auto [name, object] : objects()) {
        const QMetaObject* meta = object->metaObject();
        // Starting at propertyOffset leaves out what the class inherits, such as QObject's
        // objectName.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const QString expression = QStringLiteral("%1.%2").arg(name, property.name());
            const QJSValue value = read(expression);
            EXPECT_FALSE(value.isError()) << expression.toStdString();
            // An opaque value is one QML can hold but not look into.
            EXPECT_FALSE(value.isVariant())
                << expression.toStdString() << " is " << value.toVariant().metaType().name();
            // A binding to a property that can change without a signal would go on showing the old
            // value; a constant one has nothing to tell.
            EXPECT_TRUE(property.hasNotifySignal() || property.isConstant()) << expression.toStdString();
        }
    }
}

TEST_F(ViewSurfaceTest, TheAppListOutputsAndPresetsReadFieldByField) {
    EXPECT_EQ(read("controller.playingApps.length").toInt(), 1);
    EXPECT_EQ(read("controller.playingApps[0].name").toString(), "Music");
    EXPECT_EQ(read("controller.playingApps[0].id").toString(), "org.example.music");
    EXPECT_TRUE(read("controller.playingApps[0].isPlaying").toBool());
    EXPECT_EQ(read("controller.apps.find('org.example.music').name").toString(), "Music");

    // map and join need a real JavaScript array, so this also shows that the list is no opaque
    // container.
    EXPECT_EQ(read("devices.devices.map(d => d.displayName).join()").toString(), "Internal Speakers,Earbuds");
    EXPECT_EQ(read("devices.devices[1].symbolName").toString(), "headphones");
    // The key joins the device's identifier and the id of its data source: speakers and 7 give
    // speakers#7.
    EXPECT_EQ(read("devices.devices[0].key").toString(), "speakers#7");
    EXPECT_EQ(read("profiles.outputs.map(o => o.name).join()").toString(), "Internal Speakers,Earbuds");
    EXPECT_EQ(read("profiles.currentKey").toString(), "speakers#7");

    EXPECT_EQ(read("presets.presets[0].name").toString(), "Evening");
    // The characters around the name are Unicode's first strong isolate and pop directional
    // isolate, which keep a right-to-left app name from reordering the words after it.
    EXPECT_EQ(read("presets.presets[0].triggerSummary").toString(), "\u2068Music\u2069 is open");
    EXPECT_EQ(read("presets.presets[0].iconKind").toString(), "app");
    EXPECT_EQ(read("presets.activeID").toString(), read("presets.presets[0].id").toString());
}

TEST_F(ViewSurfaceTest, AChangeInTheModelIsWhatTheViewReadsNext) {
    delegate.soundModel()->presets().activate(std::nullopt);
    // An empty optional has to arrive as undefined; null would fail this strict comparison.
    EXPECT_TRUE(read("presets.activeID === undefined").toBool());

    // The view binds to the app's object, which hears of the change alone.
    AppItem* music = model->apps()->find("org.example.music");
    ASSERT_NE(music, nullptr);
    int changes = 0;
    QObject::connect(music, &AppItem::volumeChanged, [&] { ++changes; });
    model->setVolume("org.example.music", 0.5f);
    EXPECT_EQ(changes, 1);
    EXPECT_FLOAT_EQ(float(read("controller.apps.find('org.example.music').volume").toNumber()), 0.5f);
}

} // namespace
} // namespace mufflin
