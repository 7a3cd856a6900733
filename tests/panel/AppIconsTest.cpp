// App icons and preset icons: the cache's keys, what it keeps and forgets, the placeholder,
// and which picture a preset shows in which colour.
#include "simulated/SimulatedWorld.hpp"
#include "toolkit/AppIconCache.hpp"
#include "toolkit/PresetIcon.hpp"

#include "support/ViewHarness.hpp"

#include "RowControlsFixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using test::music;

// Checks the app icon cache and what draws from it: an image item and the presenter that picks a
// preset's picture. Icons are asked for by pid or bundle identifier together with a size, then
// judged both by their pixels and by the sizes or keys the cache says it keeps. After a change to
// the running applications the tests call runPending before they look again. The preset tests feed
// the presenter through one helper and read back its kind, symbol, text and colour.
struct AppIconsTest : test::RowControlsFixture {};

TEST(AppIconCacheKeysTest, BundleKeysWriteTheSizeWithAFractionalPart) {
    EXPECT_EQ(AppIconCache::bundleKey("org.example.music", 28), "org.example.music@28.0");
    EXPECT_EQ(AppIconCache::bundleKey("org.example.music", 28.5), "org.example.music@28.5");
    // -0.0 and 0.0 compare equal as doubles but carry different bits and can print differently.
    // Unless both give one text here and one hash below, the same size could be kept twice.
    EXPECT_EQ(AppIconCache::bundleKey("a", -0.0), AppIconCache::bundleKey("a", 0.0));
    EXPECT_EQ(AppIconCache::bundleKey("a", 28), AppIconCache::bundleKey("a", 28.0));
    EXPECT_NE(AppIconCache::bundleKey("a", 28), AppIconCache::bundleKey("a", 28.5));
    EXPECT_EQ(qHash(AppIconCache::Key{5, -0.0}), qHash(AppIconCache::Key{5, 0.0}));
}

TEST_F(AppIconsTest, IconsAreRenderedAtTheirSizeAndKeptPerSize) {
    // The size is part of what is looked up, so the second request for the same pid draws a new
    // picture instead of scaling or returning the first.
    const auto small = icons.icon(501, 20);
    const auto large = icons.icon(501, 28);
    ASSERT_TRUE(small && large);
    EXPECT_EQ(small->size(), QSize(20, 20));
    EXPECT_EQ(large->size(), QSize(28, 28));
    // The demo's music icon: opaque pink in the middle, clear in the corner.
    EXPECT_GT(small->pixelColor(10, 6).alpha(), 250);
    EXPECT_GT(small->pixelColor(10, 6).red(), 200);
    EXPECT_EQ(small->pixelColor(0, 0).alpha(), 0);
    // The lists are compared in order, so the sizes must come back as 20, then 28.
    EXPECT_EQ(icons.sizesKept(501), (QList<double>{20, 28}));
    EXPECT_FALSE(icons.icon(840, 20)) << "Game has no icon";
    EXPECT_FALSE(icons.icon(4242, 20)) << "no such process";
    // A miss leaves no entry behind, not even an empty one for that size.
    EXPECT_TRUE(icons.sizesKept(840).isEmpty());
}

// Every icon the demo scene names is one that can be drawn: a misspelt file would only
// show the placeholder.
TEST(DemoSceneIconsTest, EveryIconTheDemoNamesCanBeDrawn) {
    test::TestPlatform platform;
    const auto scene = platform::SimulatedWorld::readScene(platform::SimulatedWorld::demoScenePath());
    ASSERT_TRUE(scene);
    ASSERT_TRUE(platform.world.loadScene(
        *scene, nullptr, platform::SimulatedWorld::folderOf(platform::SimulatedWorld::demoScenePath())));
    QStringList sources;
    for (const auto& app : platform.workspace.runningApplications())
        if (!app.icon.isEmpty()) sources << app.icon;
    for (const auto& app : platform.workspace.installedApplications())
        if (!app.icon.isEmpty()) sources << app.icon;
    // The loop below would pass on an empty list, so this floor shows that it had something to
    // draw. A file named by both a running and an installed app counts twice.
    EXPECT_GE(sources.size(), 6);
    for (const QString& source : sources)
        EXPECT_TRUE(AppIconCache::render(source, 24, 1)) << source.toStdString();
}

// This platform tells of no app that quits: the cache follows the running applications.
TEST_F(AppIconsTest, AProcessThatLeavesTakesEverySizeOfItsIconWith) {
    // Two sizes for one pid and one for another: the checks below can then tell dropping a whole
    // process from dropping one size or clearing the cache.
    ASSERT_TRUE(icons.icon(501, 20) && icons.icon(501, 28) && icons.icon(612, 20));
    // The spy starts after the cache is filled, so a signal sent while filling cannot satisfy the
    // count.
    QSignalSpy changed(&icons, &AppIconCache::changed);
    platform.workspace.terminate(501);
    platform.runPending();
    EXPECT_TRUE(icons.sizesKept(501).isEmpty());
    EXPECT_EQ(icons.sizesKept(612), QList<double>{20});
    EXPECT_GE(changed.count(), 1);

    // Evicting by hand takes effect at once, with no change in the workspace and no pending work
    // to run.
    icons.evict(612);
    EXPECT_TRUE(icons.sizesKept(612).isEmpty());
}

TEST_F(AppIconsTest, AReusedPidNeverShowsTheOldAppsIcon) {
    const auto before = icons.icon(612, 24);
    ASSERT_TRUE(before);
    // The browser quits and a new app gets its pid before the workspace tells anyone.
    platform.workspace.setRunningApplications({platform::RunningApplication{
        612, "org.example.sketchbook", "Sketchbook", true, {}, false, ":/scenes/icons/sketchbook.svg"}});
    // Pid 612 is in the list both before and after, so looking only for pids that vanished would
    // keep the browser's picture. The cache has to notice that the pid now belongs to another app.
    platform.runPending();
    const auto after = icons.icon(612, 24);
    ASSERT_TRUE(after);
    // Pixel 12, 12 lies at the middle of a 24 pixel icon, where the two pictures have different
    // colours.
    EXPECT_NE(after->pixelColor(12, 12), before->pixelColor(12, 12));
}

TEST_F(AppIconsTest, BundleIconsAndAMissThatIsNotKept) {
    ASSERT_TRUE(icons.bundleIcon("org.example.podcasts", 28));
    // The key kept is the one bundleKey writes, so a whole size of 28 appears as 28.0.
    EXPECT_EQ(icons.bundleKeysKept(), QStringList{"org.example.podcasts@28.0"});
    EXPECT_FALSE(icons.bundleIcon("org.example.notes", 28));
    // Nothing pending is run between this and the next request, so a kept miss would still be
    // returned there.
    platform.workspace.addInstalled(
        {"org.example.notes", "Notes", "/Applications/Notes.app", false, ":/scenes/icons/text-editor.svg"});
    EXPECT_TRUE(icons.bundleIcon("org.example.notes", 28)) << "the miss was not kept";
}

TEST_F(AppIconsTest, SourcesThatCannotBeReadGiveNoIcon) {
    for (const char* source : {"", "no-such-theme-icon-anywhere", "/no/such/file.png", ":/scenes/demo.json"})
        EXPECT_FALSE(AppIconCache::render(source, 24, 1)) << source;
    // Here it is the size that is refused: 0 leaves no pixels to draw.
    EXPECT_FALSE(AppIconCache::render(":/scenes/icons/podcasts.svg", 0, 1));
}

TEST_F(AppIconsTest, TheItemShowsTheIconOrNothingForThePlaceholder) {
    AppIconImage item{icons};
    QSignalSpy changes(&item, &AppIconImage::hasIconChanged);
    item.setSize(24);
    item.setPid(501);
    EXPECT_TRUE(item.hasIcon());
    item.setPid(840);
    EXPECT_FALSE(item.hasIcon()) << "the view shows its placeholder";
    // Pid 0 means no running app, which lets the bundle identifier choose the icon. There is still
    // none at this point, so hasIcon stays false and no change is signalled.
    item.setPid(0);
    item.setBundleID("org.example.podcasts");
    EXPECT_TRUE(item.hasIcon());
    const QColor podcasts = item.image().pixelColor(12, 12);
    item.setSaturation(0);
    const QColor grey = item.image().pixelColor(12, 12);
    // Saturation 0 takes the colour out, which leaves the three channels equal.
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    // The three changes are true at pid 501, false at pid 840 and true again at the podcasts
    // bundle. Changing the saturation redraws the picture but does not touch hasIcon.
    EXPECT_EQ(changes.count(), 3);
    // A running app shows its own icon, whatever the installed one is.
    item.setSaturation(1);
    item.setPid(501);
    EXPECT_NE(item.image().pixelColor(12, 12), podcasts);
    // The bundle identifier is still set, yet the whole picture equals the cache's own for the pid
    // at the item's size. With saturation back at 1 nothing is altered on the way.
    EXPECT_EQ(item.image(), *icons.icon(501, 24));
}

// A view draws the icons of the apps its engine was prepared with, not those of the
// world installed for the program.
TEST_F(AppIconsTest, AViewDrawsTheIconsOfTheAppsItsEngineWasPreparedWith) {
    // Declared before the harnesses, so it is destroyed after both of them.
    platform::Applications elsewhere;
    elsewhere.setRunningApplications({platform::RunningApplication{
        4242, "org.example.sketchbook", "Sketchbook", true, {}, false, ":/scenes/icons/sketchbook.svg"}});
    const SystemServices installed = platform.services();
    test::ViewHarness here(platform.defaults, installed);
    // This harness differs from the other only in its applications. The same view text is loaded
    // into both, so a different answer can only come from there.
    test::ViewHarness there(
        platform.defaults, SystemServices{installed.permission, elsewhere, installed.input, installed.power});
    const QString view = test::ViewHarness::withImports("AppIconImage { pid: 4242; size: 24 }");
    QQuickItem* mine = here.load(view);
    QQuickItem* theirs = there.load(view);
    ASSERT_TRUE(mine && theirs);
    EXPECT_FALSE(mine->property("hasIcon").toBool()) << "no app of this world has the pid";
    EXPECT_TRUE(theirs->property("hasIcon").toBool());
}

// ---- Preset icons ----------------------------------------------------------------------

struct PresetIconTest : test::RowControlsFixture {
    // Declared before the presenter, which is given its address in SetUp, so the look is destroyed
    // last.
    Look look;
    PresetIconPresenter icon{icons};
    void SetUp() override {
        RowControlsFixture::SetUp();
        icon.setLook(&look);
        icon.setSize(20);
    }
    // Starts from a fresh preset on each call, so neither an icon nor a trigger is left over from
    // the one before. The look and the size of 20 stay as SetUp gave them.
    void show(Preset::Icon shown, int number, bool active, bool dims) {
        Preset preset;
        preset.icon = shown;
        icon.setPreset(preset);
        icon.setNumber(number);
        icon.setIsActive(active);
        icon.setDimsWhenOff(dims);
    }
};

TEST_F(PresetIconTest, NumbersUpToFiftyHaveASquareAndLargerOnesTheirDigits) {
    // 50 is the last number with a symbol and 51 the first drawn as text. Symbol name and number
    // text are never both filled: one is empty whenever the other is used. At size 20 the symbol
    // measures 16 and the digits 12.
    show(Preset::Icon::number(), 50, false, false);
    EXPECT_EQ(icon.kind(), PresetIconPresenter::Number);
    EXPECT_EQ(icon.symbolName(), "50.square.fill");
    EXPECT_EQ(icon.numberText(), "");
    EXPECT_DOUBLE_EQ(icon.symbolSize(), 16);
    show(Preset::Icon::number(), 51, false, false);
    EXPECT_EQ(icon.symbolName(), "");
    EXPECT_EQ(icon.numberText(), "51");
    EXPECT_DOUBLE_EQ(icon.numberPixelSize(), 12);
}

TEST_F(PresetIconTest, AnAppThatIsNotInstalledShowsTheNumber) {
    show(Preset::Icon::app("org.example.podcasts"), 3, false, false);
    EXPECT_EQ(icon.kind(), PresetIconPresenter::App);
    EXPECT_EQ(icon.bundleID(), "org.example.podcasts");
    // The preset still asks for an app, but as none is installed under that identifier the kind
    // turns to Number and the given 3 is drawn.
    show(Preset::Icon::app("org.example.nowhere"), 3, false, false);
    EXPECT_EQ(icon.kind(), PresetIconPresenter::Number);
    EXPECT_EQ(icon.symbolName(), "3.square.fill");
    // A trigger's app counts the same way when the preset has no icon of its own.
    Preset triggered;
    triggered.trigger = Preset::Trigger{"org.example.podcasts", "Podcasts", Preset::Trigger::When::open};
    icon.setPreset(triggered);
    EXPECT_EQ(icon.kind(), PresetIconPresenter::App);
}

TEST_F(PresetIconTest, OnlyAnInactiveAppIconThatDimsIsGrey) {
    struct Case {
        bool active, dims;
        double saturation, opacity;
    };
    // Grey and faint need both conditions at once: inactive and asked to dim. Dropping either one
    // brings saturation and opacity back to 1.
    for (const Case c : {Case{false, true, 0, 0.55}, Case{false, false, 1, 1}, Case{true, true, 1, 1}}) {
        show(Preset::Icon::app("org.example.podcasts"), 1, c.active, c.dims);
        EXPECT_DOUBLE_EQ(icon.saturation(), c.saturation) << c.active << c.dims;
        EXPECT_DOUBLE_EQ(icon.iconOpacity(), c.opacity) << c.active << c.dims;
    }
    // Symbols and numbers never dim; they turn lime while the preset is in force.
    show(Preset::Icon::symbol("moon.fill"), 1, false, true);
    EXPECT_EQ(icon.symbolName(), "moon.fill");
    EXPECT_DOUBLE_EQ(icon.iconOpacity(), 1);
    EXPECT_EQ(icon.color(), look.secondary());
    // Nothing but the active flag changes here, so the colour has to follow it without the preset
    // being set again.
    icon.setIsActive(true);
    EXPECT_EQ(icon.color(), look.lime());
}

} // namespace
} // namespace mufflin
