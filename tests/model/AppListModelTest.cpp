// The app objects on the real volume model and the simulated world: one object per app for
// as long as it is listed, group views that follow the model's groups in order, properties
// that notify only their own change (also when the presets or an output's own levels change
// the level in force), and actions that reach the model.
#include "model/AppListModel.hpp"
#include "model/SettingsSchema.hpp"

#include "features/PresetController.hpp"
#include "support/ControllerFixture.hpp"

#include <QPointer>
#include <QSignalSpy>

#include <functional>

#include <gmock/gmock.h>

namespace mufflin::test {
namespace {

using ::testing::ElementsAre;
using Group = AppItem::Group;

constexpr const char* music = "org.example.music";
constexpr const char* browser = "org.example.browser";
constexpr const char* game = "org.example.game";

QStringList ids(const QList<AppItem*>& items) {
    QStringList list;
    for (const AppItem* item : items)
        list << item->id();
    return list;
}

struct AppListModelTest : ControllerFixture {
    AppListModel* list = nullptr;

    // Music and Game play, Browser is quiet; one output besides the speakers.
    void SetUp() override {
        ASSERT_TRUE(SceneBuilder()
                        .self()
                        .music()
                        .app(103, 612, "Browser", "org.example.browser")
                        .app(104, 840, "Game", "org.example.game", {{"playing", true}})
                        .speakers()
                        .output(50, "earbuds", "Earbuds")
                        .defaultOutput("speakers")
                        .loadWorld(platform));
        make();
        platform.advance(1.0); // played for a second: listed as playing
        list = vc().apps();
    }
    AppItem& item(const char* id) {
        AppItem* found = list->find(QString::fromLatin1(id));
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }
    // The list and each group view against the model's own lists.
    void expectInStep() {
        EXPECT_EQ(ids(list->items()), test::ids(vc().allApps()));
        EXPECT_EQ(ids(list->pinned()->items()), test::ids(vc().pinnedApps()));
        EXPECT_EQ(ids(list->playing()->items()), test::ids(vc().playingApps()));
        EXPECT_EQ(ids(list->quiet()->items()), test::ids(vc().silentApps()));
        EXPECT_EQ(ids(list->hidden()->items()), test::ids(vc().hiddenApps()));
    }
};

TEST_F(AppListModelTest, EachAppKeepsItsObjectAcrossRefreshesAndAGoneAppKeepsItsLastStateAndActsOnNothing) {
    ASSERT_EQ(vc().apps(), list);
    expectInStep();
    const QList<AppItem*> before = list->items();
    QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(list, &QAbstractItemModel::rowsInserted);

    vc().setVolume(music, 0.4f);
    play(104, false);
    platform.advance(2.0);
    vc().syncWithProcesses();
    EXPECT_EQ(list->items().size(), before.size());
    for (AppItem* item : before)
        EXPECT_TRUE(list->items().contains(item)) << item->id().toStdString();
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(inserted.count(), 0);

    // Music quits: its row goes, its object stays with what it showed.
    QPointer<AppItem> gone = &item(music);
    platform.server.removeProcess(101);
    platform.runPending();
    ASSERT_FALSE(gone.isNull());
    EXPECT_FALSE(gone->isListed());
    EXPECT_EQ(list->find(music), nullptr);
    EXPECT_FLOAT_EQ(gone->volume(), 0.4f);
    EXPECT_EQ(removed.count(), 1);
    gone->setVolume(0.9f);
    gone->togglePin();
    EXPECT_FLOAT_EQ(vc().effectiveLevel(music).volume, 0.4f);
    EXPECT_FALSE(vc().pinnedAppIDs().contains(music));
    expectInStep();
}

TEST_F(AppListModelTest, GroupViewsFollowAppsMovingBetweenGroupsInTheModelsOrder) {
    QSignalSpy removed(list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(list, &QAbstractItemModel::rowsMoved);
    QSignalSpy quietCount(list->quiet(), &AppGroupFilter::countChanged);
    AppItem* gameItem = &item(game);
    QSignalSpy gameGroup(gameItem, &AppItem::groupChanged);

    gameItem->togglePin();
    platform.runPending();
    EXPECT_EQ(gameItem->group(), Group::Pinned);
    EXPECT_EQ(gameGroup.count(), 1);
    EXPECT_THAT(ids(list->pinned()->items()), ElementsAre(game));
    expectInStep();

    // Browser starts playing: it leaves the quiet apps for the playing ones.
    play(103);
    platform.advance(2.0);
    EXPECT_EQ(item(browser).group(), Group::Playing);
    EXPECT_EQ(list->quiet()->count(), 0);
    EXPECT_GE(quietCount.count(), 1);
    expectInStep();

    vc().setPinned(PanelPlacement::hidden, music);
    platform.runPending();
    EXPECT_THAT(ids(list->hidden()->items()), ElementsAre(music));
    gameItem->togglePin();
    platform.runPending();
    expectInStep();

    // Every change of place was a move: no delegate was made again.
    EXPECT_EQ(removed.count(), 0);
    EXPECT_GE(moved.count(), 1);
    EXPECT_EQ(&item(game), gameItem);
}

TEST_F(AppListModelTest, APropertyNotifiesOnlyWhenItsOwnValueChanges) {
    AppItem& m = item(music);
    AppItem& g = item(game);
    QSignalSpy volume(&m, &AppItem::volumeChanged);
    QSignalSpy muted(&m, &AppItem::isMutedChanged);
    QSignalSpy route(&m, &AppItem::routeChanged);
    QSignalSpy pinned(&m, &AppItem::isPinnedChanged);
    QSignalSpy name(&m, &AppItem::nameChanged);
    QSignalSpy otherVolume(&g, &AppItem::volumeChanged);

    m.setVolume(0.3f);
    EXPECT_FLOAT_EQ(m.volume(), 0.3f);
    EXPECT_EQ(volume.count(), 1);
    m.setVolume(0.3f);
    m.toggleMute();
    EXPECT_TRUE(m.isMuted());
    vc().setRoute(listedOutput(vc(), QStringLiteral("earbuds")), music);
    platform.runPending();
    EXPECT_EQ(m.routeName(), "Earbuds");
    EXPECT_EQ(volume.count(), 1);
    EXPECT_EQ(muted.count(), 1);
    EXPECT_EQ(route.count(), 1);
    EXPECT_EQ(pinned.count(), 0);
    EXPECT_EQ(name.count(), 0);
    EXPECT_EQ(otherVolume.count(), 0);
}

TEST_F(AppListModelTest, TheLevelInForceFollowsAPresetAndTheOutputsOwnLevels) {
    AppItem& m = item(music);
    QSignalSpy volume(&m, &AppItem::volumeChanged);
    AppLevels levels;
    levels.insert(music, AppVolume{0.7f, true});
    const QUuid preset = presets().addPreset(levels, {});
    presets().activate(preset);
    platform.runPending();
    EXPECT_FLOAT_EQ(m.volume(), 0.7f);
    EXPECT_TRUE(m.isMuted());
    presets().activate(std::nullopt);
    platform.runPending();
    EXPECT_FLOAT_EQ(m.volume(), 1.0f);
    EXPECT_FALSE(m.isMuted());

    // The speakers keep levels of their own: a change lands there, and another output
    // starts from the saved levels.
    profiles().setOwnSettings(true, "speakers");
    profiles().setKeepsAppLevels(true);
    m.setVolume(0.5f);
    EXPECT_FLOAT_EQ(m.volume(), 0.5f);
    vc().setDefaultOutput(listedOutput(vc(), QStringLiteral("earbuds")));
    platform.runPending();
    ASSERT_EQ(vc().devices().defaultDeviceID(), platform.server.deviceWithUID(QStringLiteral("earbuds")));
    EXPECT_FLOAT_EQ(m.volume(), 1.0f);
    EXPECT_EQ(volume.count(), 4);
}

TEST_F(AppListModelTest, AChangeOfOneAppTouchesItsObjectAndItsTapsAloneWhereverItsLevelLives) {
    // Game plays through a tap of its own, whose target any pass over every app would write.
    vc().setVolume(game, 0.5f);
    platform.runPending();
    ASSERT_EQ(vc().taps().count(104), 1u);
    struct Case {
        const char* home;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"the saved levels", [] {}},
        {"a preset's live levels", [&] { presets().activate(presets().addPreset({}, {})); }},
        {"the output's own levels",
         [&] {
             presets().activate(std::nullopt);
             profiles().setOwnSettings(true, "speakers");
             profiles().setKeepsAppLevels(true);
         }},
    };
    float volume = 0.2f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        c.setUp();
        platform.runPending();
        vc().taps().at(104)->render().setTargetGain(0.9f);
        QSignalSpy musicVolume(&item(music), &AppItem::volumeChanged);
        QSignalSpy gameChanged(&item(game), &AppItem::changed);
        QSignalSpy passes(&vc(), &VolumeController::listRefreshed);
        QSignalSpy everyApp(&vc(), &VolumeController::levelsReapplied);

        volume += 0.1f;
        item(music).setVolume(volume);
        EXPECT_FLOAT_EQ(vc().effectiveLevel(music).volume, volume);
        EXPECT_FLOAT_EQ(item(music).volume(), volume);
        EXPECT_FLOAT_EQ(targetGain(101), volume * volume);
        EXPECT_EQ(musicVolume.count(), 1);
        EXPECT_EQ(gameChanged.count(), 0);
        EXPECT_EQ(passes.count() + everyApp.count(), 0);
        EXPECT_FLOAT_EQ(targetGain(104), 0.9f) << "game's taps were applied again";
    }
}

TEST_F(AppListModelTest, EachActionReachesTheModelForItsApp) {
    struct Case {
        const char* action;
        std::function<bool()> done;
    };
    const QString id = QString::fromLatin1(game);
    const std::vector<Case> cases{
        {"toggleMute", [&] { return vc().effectiveLevel(id).isMuted; }},
        {"togglePin", [&] { return vc().pinnedAppIDs().contains(id); }},
        {"toggleBoost", [&] { return vc().effectiveLevel(id).isBoosted; }},
        {"toggleEQ", [&] { return vc().effectiveLevel(id).isEQOn; }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.done()) << c.action;
        ASSERT_TRUE(QMetaObject::invokeMethod(&item(game), c.action)) << c.action;
        platform.runPending();
        EXPECT_TRUE(c.done()) << c.action;
    }
    ASSERT_TRUE(QMetaObject::invokeMethod(&item(game), "setIgnoresCalls", Q_ARG(bool, true)));
    EXPECT_TRUE(vc().callIgnoredAppIDs().contains(id));
    EXPECT_TRUE(item(game).ignoresCalls());
    ASSERT_TRUE(QMetaObject::invokeMethod(&item(game), "setVolume", Q_ARG(float, 0.25f)));
    EXPECT_FLOAT_EQ(vc().effectiveLevel(id).volume, 0.25f);
    // A change by hand notes the first use, as the panel's track does.
    EXPECT_TRUE(platform.defaults.boolForKey(settings::name(settings::startedChangingApp)));
    // Music was left alone.
    EXPECT_TRUE(vc().effectiveLevel(music).isDefault());
}

} // namespace
} // namespace mufflin::test
