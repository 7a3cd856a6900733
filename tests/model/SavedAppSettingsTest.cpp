// The saved app settings on their own: what is loaded from damaged stored forms, that a
// setter writes the store every time and notifies only on a change, the names and heard
// apps noted from a pass, and the start-up housekeeping of helper and fallback ids.
#include "model/SavedAppSettings.hpp"

#include "model/SavedData.hpp"
#include "support/Helpers.hpp"
#include "support/QtPrinting.hpp"
#include "support/TestPlatform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mufflin::test {
namespace {

using platform::LogLevel;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

AudioApp listed(const QString& id, const QString& name, bool playing) {
    AudioApp app;
    app.id = id;
    app.name = name;
    app.isPlaying = playing;
    return app;
}

struct SavedAppSettingsTest : ::testing::Test {
    TestPlatform platform;
};

TEST_F(SavedAppSettingsTest, LoadsEveryGoodEntryAndKeepsWhatItCannotReadAside) {
    platform.defaults.set("pinnedApps", QVariantList{"com.a", 3});
    platform.defaults.set("heardApps", QStringList{"com.a", "com.a", "com.b"});
    platform.defaults.set("knownAppNames", QVariantMap{{"com.a", "A"}, {"com.bad", 3}});
    platform.defaults.set("callIgnoredApps", QString("com.a"));
    platform.defaults.set("appVolumes", QByteArray(R"({"com.a": {"volume": 0.5}})"));
    SavedAppSettings saved(platform.defaults);
    EXPECT_EQ(saved.pinnedAppIDs(), QStringList({"com.a"}));
    EXPECT_EQ(saved.heardAppIDs(), QSet<QString>({"com.a", "com.b"}));
    EXPECT_EQ(saved.knownAppNames(), SavedAppSettings::AppNames({{"com.a", "A"}}));
    EXPECT_THAT(saved.callIgnoredAppIDs(), IsEmpty());
    EXPECT_EQ(saved.volumes(), AppLevels({{"com.a", level(0.5f)}}));
    EXPECT_EQ(platform.capture.messages("Defaults", LogLevel::Error).size(), 3);
    for (const char* key : {"pinnedApps", "knownAppNames", "callIgnoredApps"})
        EXPECT_EQ(stored(platform.defaults, QString(key) + ".unreadable"), stored(platform.defaults, key))
            << key;
    EXPECT_FALSE(platform.defaults.contains("heardApps.unreadable"));

    // The next write of a collection holds what was kept.
    saved.noteApps({listed("com.c", "C", true)});
    EXPECT_EQ(stored(platform.defaults, "knownAppNames").toMap(),
              QVariantMap({{"com.a", "A"}, {"com.c", "C"}}));
}

TEST_F(SavedAppSettingsTest, EverySetterWritesItsKeyAndNotifiesOnlyAChange) {
    SavedAppSettings saved(platform.defaults);
    int changes = 0;
    for (auto signal : {&SavedAppSettings::volumesChanged, &SavedAppSettings::pinnedAppIDsChanged,
                        &SavedAppSettings::heardAppIDsChanged, &SavedAppSettings::knownAppNamesChanged,
                        &SavedAppSettings::routesChanged, &SavedAppSettings::callIgnoredAppIDsChanged})
        QObject::connect(&saved, signal, [&] { ++changes; });

    const auto setAll = [&] {
        saved.setVolumes({{"com.a", level(0.5f)}});
        saved.setPinnedAppIDs({"com.b", "com.a"});
        saved.setHeardAppIDs({"com.b", "com.a"});
        saved.setKnownAppNames({{"com.a", "A"}});
        saved.setRoutes({{"com.a", AppOutput{"headphones", "Headphones"}}});
        saved.setCallIgnoredAppIDs({"zeta", "Alpha", "beta", "alpha"});
    };
    setAll();
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(storedDictionary<AppVolume>(platform.defaults, "appVolumes"), saved.volumes());
    EXPECT_EQ(stored(platform.defaults, "pinnedApps").toStringList(), QStringList({"com.b", "com.a"}));
    EXPECT_EQ(stored(platform.defaults, "heardApps").toStringList(), QStringList({"com.a", "com.b"}));
    EXPECT_EQ(stored(platform.defaults, "knownAppNames").toMap(), QVariantMap({{"com.a", "A"}}));
    EXPECT_EQ(storedDictionary<AppOutput>(platform.defaults, "appOutputs"), saved.routes());
    // In ascending plain order, whatever order the set holds.
    EXPECT_EQ(stored(platform.defaults, "callIgnoredApps").toStringList(),
              QStringList({"Alpha", "alpha", "beta", "zeta"}));

    // The same again: every key written, no one told.
    for (const char* key :
         {"appVolumes", "pinnedApps", "heardApps", "knownAppNames", "appOutputs", "callIgnoredApps"})
        platform.defaults.remove(key);
    setAll();
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(platform.defaults.keys().size(), 6);

    // One level: a default level removes the entry, and an unchanged one writes nothing.
    saved.storeLevel(level(0.5f), "com.a");
    EXPECT_EQ(changes, 6);
    saved.storeLevel(AppVolume{}, "com.a");
    EXPECT_EQ(changes, 7);
    EXPECT_THAT(saved.volumes().keys(), IsEmpty());
    EXPECT_EQ(stored(platform.defaults, "appVolumes").toByteArray(), "{}");
}

TEST_F(SavedAppSettingsTest, NotesNamesAndHeardAppsButNeverAFallbackID) {
    SavedAppSettings saved(platform.defaults);
    saved.noteApps({listed("com.a", "A", true), listed("com.b", "B", false), listed("PID 7", "PID 7", true)});
    EXPECT_EQ(saved.knownAppNames(), SavedAppSettings::AppNames({{"com.a", "A"}, {"com.b", "B"}}));
    EXPECT_EQ(saved.heardAppIDs(), QSet<QString>({"com.a"}));

    // Nothing new: nothing written.
    platform.defaults.remove("knownAppNames");
    platform.defaults.remove("heardApps");
    saved.noteApps({listed("com.a", "A", true)});
    EXPECT_FALSE(platform.defaults.contains("knownAppNames"));
    EXPECT_FALSE(platform.defaults.contains("heardApps"));
}

TEST_F(SavedAppSettingsTest, MovesHelperSettingsToTheirAppsAndDropsFallbackIDs) {
    platform.defaults.set("pinnedApps", QStringList{"com.a.helper", "PID 3", "com.a.gpu", "com.a", "PID 3x"});
    platform.defaults.set("heardApps", QStringList{"com.a.helper", "PID 3"});
    platform.defaults.set("knownAppNames", QVariantMap{{"com.a.helper", "Helper"}, {"PID 3", "x"}});
    platform.defaults.set("callIgnoredApps", QStringList{"com.a.gpu"});
    platform.defaults.set("appVolumes", SavedData::encodeDictionary(AppLevels{
                                            {"com.a.helper", level(0.25f)},
                                            {"com.a.gpu", level(0.75f)},
                                            {"com.b.helper", level(0.5f)},
                                            {"com.b", level(0.3f)},
                                        }));
    SavedAppSettings saved(platform.defaults);
    EXPECT_EQ(saved.appIDsInUse(), QSet<QString>({"com.a.helper", "com.a.gpu", "com.a", "com.b.helper",
                                                  "com.b", "PID 3", "PID 3x"}));

    saved.moveToOwners({{"com.a.helper", "com.a"}, {"com.a.gpu", "com.a"}, {"com.b.helper", "com.b"}});
    saved.prunePlaceholders();
    // Two helpers of one app leave one pin, where the first was; "PID 3x" is a name.
    EXPECT_EQ(saved.pinnedAppIDs(), QStringList({"com.a", "PID 3x"}));
    EXPECT_EQ(saved.heardAppIDs(), QSet<QString>({"com.a"}));
    EXPECT_EQ(saved.callIgnoredAppIDs(), QSet<QString>({"com.a"}));
    EXPECT_THAT(saved.knownAppNames().keys(), IsEmpty());
    // The level of the first helper in id order moves; an app's own level wins over its helper's.
    EXPECT_EQ(saved.volumes(), AppLevels({{"com.a", level(0.75f)}, {"com.b", level(0.3f)}}));
    EXPECT_EQ(storedDictionary<AppVolume>(platform.defaults, "appVolumes"), saved.volumes());
}

} // namespace
} // namespace mufflin::test
