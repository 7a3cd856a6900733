// Helper processes and app-id housekeeping at start-up: which app owns a helper, settings
// moving from helpers to their apps, and fallback ids leaving the saved collections.
#include "model/VolumeControllerFixture.hpp"

#include <gmock/gmock.h>

namespace mufflin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Chat with an agent inside it; a suite that ships a whole app (Writer) inside its bundle,
// with an agent nested deeper still; an agent on its own; an agent inside a bundle of the
// same identifier; an agent whose enclosing bundle cannot be read.
struct HelpersTest : VolumeControllerFixture {
    void SetUp() override {
        VolumeControllerFixture::SetUp();
        auto& workspace = platform.workspace;
        workspace.addInstalled({"com.chat", "Chat", "/Applications/Chat.app", false, {}});
        workspace.addInstalled({"com.chat.agent",
                                "Chat Agent",
                                "/Applications/Chat.app/Contents/Library/LoginItems/Chat Agent.app",
                                true,
                                {}});
        workspace.addInstalled({"com.suite", "Suite", "/Applications/Suite.app", false, {}});
        workspace.addInstalled({"com.suite.writer",
                                "Writer",
                                "/Applications/Suite.app/Contents/Applications/Writer.app",
                                false,
                                {}});
        workspace.addInstalled(
            {"com.suite.sync",
             "Sync",
             "/Applications/Suite.app/Contents/Applications/Writer.app/Contents/Helpers/Sync.app",
             true,
             {}});
        workspace.addInstalled({"com.solo.agent", "Solo", "/Applications/Solo.app", true, {}});
        workspace.addInstalled(
            {"com.same", "Same Agent", "/Applications/Same.app/Contents/Agent.app", true, {}});
        workspace.addInstalled({"com.same", "Same", "/Applications/Same.app", false, {}});
        workspace.addInstalled(
            {"com.ghost.agent", "Ghost", "/Applications/Ghost.app/Contents/Agent.app", true, {}});
        // Running, not registered as installed.
        workspace.launch({950,
                          "com.chat.renderer",
                          "Renderer",
                          false,
                          "/Applications/Chat.app/Contents/Frameworks/Renderer.app",
                          false,
                          {}});
    }
};

TEST_F(HelpersTest, AHelperIsFoundByWhereItsBundleLiesOrElseByItsID) {
    make();
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"com.chat.agent", "com.chat"},
        {"com.chat.renderer", "com.chat"},  // a running bundle counts as well
        {"com.suite.sync", "com.suite"},    // the outermost app bundle owns it
        {"com.suite.writer", std::nullopt}, // a regular app inside another is no helper
        {"com.solo.agent", std::nullopt},   // not inside another app
        {"com.same", std::nullopt},         // inside a bundle of its own identifier
        {"com.ghost.agent", std::nullopt},  // its enclosing bundle cannot be read
        {"org.example.music", std::nullopt},
        // Not installed: ".helper" in any case, at the end or before a dot.
        {"com.chat.helper", "com.chat"},
        {"com.chat.HELPER", "com.chat"},
        {"com.chat.Helper.GPU", "com.chat"},
        {"org.example.browser.helper", browser},
        {"com.chat.helpers", std::nullopt},
        {"com.gone.helper", std::nullopt},          // its app is not installed
        {"com.chat.helper.x.helper", std::nullopt}, // the last ".helper" counts
        {"com.chat", std::nullopt},
    };
    for (const auto& [id, owner] : cases)
        EXPECT_EQ(vc().owningAppID(id), owner) << id;
}

TEST_F(HelpersTest, SettingsOfHelpersMoveToTheirAppsAtStartUp) {
    const AppOutput headphones{"headphones", "Headphones"};
    const AppOutput display{"display", "Display"};
    AppVolume quarter;
    quarter.volume = 0.25f;
    AppVolume half;
    half.volume = 0.5f;
    AppVolume muted;
    muted.isMuted = true;
    platform.defaults.set("appVolumes", SavedData::encodeDictionary(AppLevels{
                                            {"com.chat.agent", quarter},
                                            {"org.example.browser.helper", half},
                                            {browser, muted},
                                            {"com.suite.writer", half},
                                        }));
    platform.defaults.set("appOutputs", SavedData::encodeDictionary(AppOutputs{
                                            {"com.chat.agent", headphones},
                                            {"com.suite.writer", display},
                                        }));
    platform.defaults.set("pinnedApps",
                          QStringList{notes, "com.chat.agent", "com.suite.writer", "com.chat.helper", music});
    platform.defaults.set("heardApps", QStringList{"com.chat.agent", "com.suite.writer"});
    platform.defaults.set("callIgnoredApps", QStringList{"org.example.browser.helper"});
    platform.defaults.set("knownAppNames", QVariantMap{{"com.chat.agent", "Chat Agent"}});
    Preset preset;
    preset.name = "Chatting";
    preset.levels = AppLevels{{"com.chat.agent", half}};
    preset.trigger = Preset::Trigger{"com.chat.agent", "Chat Agent", Preset::Trigger::When::front};
    platform.defaults.set("presets", SavedData::encodeArray(QList<Preset>{preset}));
    make();

    EXPECT_THAT(platform.capture.messages("Calls", LogLevel::Info),
                ElementsAre("Moving settings from 3 helpers to their apps"));
    // The owner without a level takes the helper's; one with a level keeps its own.
    EXPECT_EQ(vc().volumes(),
              AppLevels({{"com.chat", quarter}, {browser, muted}, {"com.suite.writer", half}}));
    EXPECT_EQ(vc().routes(), AppOutputs({{"com.chat", headphones}, {"com.suite.writer", display}}));
    // Two helpers of one app leave one pin, where the first of them was.
    EXPECT_EQ(vc().pinnedAppIDs(), QStringList({notes, "com.chat", "com.suite.writer", music}));
    EXPECT_EQ(vc().heardAppIDs(), QSet<QString>({"com.chat", "com.suite.writer", music}));
    EXPECT_EQ(vc().callIgnoredAppIDs(), QSet<QString>({browser}));
    // The helper's name is not the app's.
    EXPECT_FALSE(vc().knownAppNames().contains("com.chat.agent"));
    EXPECT_FALSE(vc().knownAppNames().contains("com.chat"));

    const QList<Preset> stored = PresetController::load(platform.defaults, "presets");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].levels, AppLevels({{"com.chat", half}}));
    EXPECT_EQ(stored[0].trigger->appID, "com.chat");
    EXPECT_EQ(stored[0].trigger->appName, "Chat");

    // What was saved is what the store now holds.
    EXPECT_EQ(SavedAppSettings::loadLevels(platform.defaults, "appVolumes"), vc().volumes());
    EXPECT_EQ(SavedAppSettings::loadRoutes(platform.defaults, "appOutputs"), vc().routes());
    EXPECT_EQ(platform.defaults.object("pinnedApps").toStringList(), vc().pinnedAppIDs());
    EXPECT_EQ(platform.defaults.object("callIgnoredApps").toStringList(), QStringList({browser}));
    // The first listing applied the moved level to the running app.
    EXPECT_EQ(vc().effectiveLevel(browser), muted);
    EXPECT_THAT(tapped(), ElementsAre(102, 103));
}

TEST_F(HelpersTest, FallbackIDsLeaveEverySavedCollection) {
    AppVolume half;
    half.volume = 0.5f;
    platform.defaults.set("knownAppNames", QVariantMap{{"PID 12", "x"}, {"com.kept", "Kept"}});
    platform.defaults.set("heardApps", QStringList{"PID 12", "com.kept"});
    // "PID 12a" is a name, not a fallback id.
    platform.defaults.set("pinnedApps", QStringList{"PID 12", "PID 12a", "com.kept"});
    platform.defaults.set("callIgnoredApps", QStringList{"PID 7"});
    platform.defaults.set("appVolumes",
                          SavedData::encodeDictionary(AppLevels{{"PID 12", half}, {"com.kept", half}}));
    platform.defaults.set("appOutputs", SavedData::encodeDictionary(
                                            AppOutputs{{"PID 9", AppOutput{"headphones", "Headphones"}}}));
    make();
    EXPECT_FALSE(vc().knownAppNames().contains("PID 12"));
    EXPECT_TRUE(vc().knownAppNames().contains("com.kept"));
    EXPECT_FALSE(vc().heardAppIDs().contains("PID 12"));
    EXPECT_EQ(vc().pinnedAppIDs(), QStringList({"PID 12a", "com.kept"}));
    EXPECT_THAT(vc().callIgnoredAppIDs(), IsEmpty());
    EXPECT_THAT(vc().volumes().keys(), ElementsAre("com.kept"));
    EXPECT_THAT(vc().routes().keys(), IsEmpty());
    EXPECT_EQ(platform.defaults.object("pinnedApps").toStringList(), QStringList({"PID 12a", "com.kept"}));
    EXPECT_THAT(SavedAppSettings::loadRoutes(platform.defaults, "appOutputs").keys(), IsEmpty());
}

TEST_F(HelpersTest, WithNothingToMoveOrPruneTheStartUpWritesAndLogsNothing) {
    // Written in a form a rewrite would not reproduce.
    const QByteArray levels = R"({ "org.example.music" : { "volume" : 0.5 } })";
    platform.defaults.set("appVolumes", levels);
    platform.defaults.set("pinnedApps", QStringList{notes, "com.suite.writer"});
    make();
    EXPECT_EQ(platform.defaults.dataValue("appVolumes"), levels);
    for (const char* key : {"appOutputs", "callIgnoredApps", "presets"})
        EXPECT_FALSE(platform.defaults.contains(key)) << key;
    EXPECT_THAT(platform.capture.messages("Calls"), IsEmpty());
    EXPECT_EQ(vc().pinnedAppIDs(), QStringList({notes, "com.suite.writer"}));
}

} // namespace
} // namespace mufflin::test
