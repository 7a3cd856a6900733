// The app list on its own: processes grouped into apps, the four groups and their orders,
// and the promotion of an app once it has played for a second. Processes are written by
// hand; only the scheduler of the test platform runs.
#include "model/AppList.hpp"

#include "support/ControllerFixture.hpp"
#include "support/QtPrinting.hpp"
#include "support/TestPlatform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mufflin::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

AudioProcess process(quint32 id, qint32 pid, qint32 appPID, const char* name, std::optional<QString> bundleID,
                     bool playing, bool regular = true) {
    AudioProcess p;
    p.id = id;
    p.pid = pid;
    p.appPID = appPID;
    p.name = name;
    p.bundleID = std::move(bundleID);
    p.isPlaying = playing;
    p.isRegularApp = regular;
    return p;
}

struct AppListTest : ::testing::Test {
    TestPlatform platform;
    int promotions = 0;
    AppList list{platform.workspace, [this] { ++promotions; }};
    QMap<QString, PanelPlacement> placements;

    void pass(const QList<AudioProcess>& processes, const QStringList& pins = {},
              const QSet<quint32>& silent = {}) {
        const Seconds now = platform.scheduler.now();
        const QList<AudioApp> apps = list.makeApps(processes, silent, now);
        list.sort(
            apps, pins, [this](const QString& id) { return placements.value(id, PanelPlacement::automatic); },
            now);
    }
};

TEST_F(AppListTest, GroupsProcessesIntoAppsByBundleElseByName) {
    pass({process(10, 500, 400, "Helper", "com.chat", true), process(11, 400, 400, "Chat", "com.chat", false),
          process(12, 600, 600, "tool", std::nullopt, false, false),
          process(13, 601, 601, "tool", std::nullopt, true, false)},
         {}, {10});
    const auto chat = list.app("com.chat");
    ASSERT_TRUE(chat);
    // The app's own process names it, wherever it comes in the list.
    EXPECT_EQ(chat->name, "Chat");
    EXPECT_EQ(chat->pid, 400);
    EXPECT_EQ(chat->processIDs, QList<quint32>({10, 11}));
    // A process whose tap heard nothing for a while does not play.
    EXPECT_FALSE(chat->isPlaying);
    const auto tool = list.app("tool");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->processIDs, QList<quint32>({12, 13}));
    EXPECT_EQ(tool->playingProcessIDs, QList<quint32>({13}));
    EXPECT_EQ(list.appWithProcess(13)->id, "tool");
    EXPECT_EQ(list.appIDForPID(400), "com.chat");
    EXPECT_FALSE(list.appIDForPID(500)); // a helper's own pid is not its app's
}

TEST_F(AppListTest, PinsPlacementsAndPlayDecideTheGroup) {
    const QList<AudioProcess> processes{
        process(1, 1, 1, "Zed", "z", true),
        process(2, 2, 2, "Beta", "b", true),
        process(3, 3, 3, "alpha", "a", false),
        process(4, 4, 4, "Agent", "g", false, false), // no window: hidden unless placed
        process(5, 5, 5, "Quiet", "q", true),         // plays, but placed in the quiet group
        process(6, 6, 6, "Off", "o", false),          // placed hidden
        process(7, 7, 7, "Pin", "p", true),
    };
    placements = {{"q", PanelPlacement::quiet}, {"o", PanelPlacement::hidden}};
    const QStringList pins{"p", "gone", "a", "p"}; // a pin without a process and a repeat show nothing
    pass(processes, pins);
    // Nobody has played for a second yet.
    EXPECT_THAT(ids(list.pinnedApps()), ElementsAre("p", "a"));
    EXPECT_THAT(ids(list.playingApps()), IsEmpty());
    EXPECT_THAT(ids(list.silentApps()), ElementsAre("b", "q", "z"));
    EXPECT_THAT(ids(list.hiddenApps()), ElementsAre("g", "o"));

    // Beta starts a second after the others: newest first.
    QList<AudioProcess> later = processes;
    later[1].isPlaying = false;
    platform.advance(0.5);
    pass(later, pins);
    platform.advance(0.5);
    pass(processes, pins);
    platform.advance(1.0);
    pass(processes, pins);
    EXPECT_THAT(ids(list.playingApps()), ElementsAre("b", "z"));
    EXPECT_THAT(ids(list.silentApps()), ElementsAre("q"));
    EXPECT_THAT(ids(list.allApps()), ElementsAre("p", "a", "b", "z", "q", "g", "o"));
}

TEST_F(AppListTest, AnAppIsPromotedOnceItHasPlayedForASecond) {
    const QList<AudioProcess> quiet{process(1, 1, 1, "Music", "m", false)};
    const QList<AudioProcess> playing{process(1, 1, 1, "Music", "m", true)};
    pass(quiet);
    platform.advance(1.0);
    pass(playing);
    EXPECT_TRUE(list.playingSince().contains("m"));
    platform.advance(0.6);
    pass(playing); // a pass in between keeps the start and the one wait
    platform.advance(0.39);
    EXPECT_EQ(promotions, 0);
    platform.advance(0.01);
    EXPECT_EQ(promotions, 1);
    pass(playing);
    EXPECT_THAT(ids(list.playingApps()), ElementsAre("m"));

    // A stop forgets the start; playing again waits a whole second again.
    pass(quiet);
    EXPECT_FALSE(list.playingSince().contains("m"));
    pass(playing);
    EXPECT_THAT(ids(list.playingApps()), IsEmpty());
    platform.advance(1.0);
    EXPECT_EQ(promotions, 2);
}

} // namespace
} // namespace mufflin::test
