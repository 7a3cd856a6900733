// Start-up: the order of its steps where it shows, the theme applied at launch and again
// only when it changes, and a later launch's request for the panel.
#include "app/Application.hpp"

#include "app/Updater.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "model/VolumeController.hpp"
#include "platform/login/LaunchAtLogin.hpp"
#include "platform/login/LoginItems.hpp"
#include "platform/update/UpdateController.hpp"
#include "support/QtPrinting.hpp"
#include "support/SceneBuilder.hpp"
#include "support/TestPlatform.hpp"
#include "toolkit/AppLook.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mufflin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Appearance = AppLook::Appearance;
using Applied = QList<std::optional<Appearance>>;

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::SceneBuilder()
                        .self()
                        .output(40, "speakers", "Speakers", {{"volume", 0.5}})
                        .loadWorld(platform));
        QObject::connect(&look, &AppLook::appearanceChanged, [this] { applied << look.appearance(); });
    }
    void TearDown() override { platform::LaunchAtLogin::releaseShared(); }

    void start() {
        delegate.applicationStartUp();
        platform.runPending();
    }
    void store(const char* key, const QVariant& value) {
        platform.defaults.set(QLatin1String(key), value);
        platform.runPending(); // the change arrives on the loop
    }
    QStringList appLog() const { return platform.capture.messages("App"); }

    test::TestPlatform platform;
    platform::FakeLoginItems loginItems;
    platform::ScopedLoginItems installedLoginItems{loginItems};
    AppLook look;
    ScopedAppLook installedLook{look};
    Application delegate{platform.defaults, platform.services()};
    Applied applied; // every change of the application's appearance, in order
};

TEST_F(ApplicationTest, AStoredDarkThemeGivesTheDarkAppearanceAtLaunch) {
    store("theme", "dark");
    start();
    EXPECT_THAT(applied, ElementsAre(Appearance::dark));
    EXPECT_EQ(look.appearance(), Appearance::dark);
    EXPECT_THAT(appLog(), ::testing::Contains("Appearance: dark"));
}

TEST_F(ApplicationTest, NothingStoredGivesDarkAndAnUnknownThemeToo) {
    store("theme", "sepia");
    start();
    EXPECT_THAT(applied, ElementsAre(Appearance::dark));
}

TEST_F(ApplicationTest, AChangeOfThemeReappliesOnceAndAnyOtherChangeNotAtAll) {
    store("theme", "dark");
    start();
    applied.clear();

    store("theme", "light");
    EXPECT_THAT(applied, ElementsAre(Appearance::light));
    store("accent", "violet");
    store("keepsPanelOpen", true);
    store("theme", "light"); // written again, unchanged
    EXPECT_THAT(applied, ElementsAre(Appearance::light));

    // Another theme with the same appearance is no change of appearance either.
    store("theme", "marshmallow");
    store("theme", "auto");
    store("theme", "liquidGlass");
    EXPECT_THAT(applied, ElementsAre(Appearance::light, std::nullopt));
}

// The first theme read already sees the migrated settings: an old "clear" background is
// the glass theme, which follows the system, not the dark default.
TEST_F(ApplicationTest, TheMigrationsRunBeforeTheThemeIsRead) {
    store("panelBackground", "clear");
    store("maxBoost", 0.5);
    start();
    EXPECT_THAT(applied, IsEmpty());
    EXPECT_EQ(look.appearance(), std::nullopt) << "glass follows the system";
    EXPECT_EQ(platform.defaults.object("theme"), QVariant("liquidGlass"));
    EXPECT_FALSE(platform.defaults.contains("panelBackground"));
    EXPECT_FALSE(platform.defaults.contains("maxBoost"));
    EXPECT_EQ(platform.defaults.object("boostAmount"), QVariant(0.5));
    EXPECT_EQ(platform.defaults.object("macBoost"), QVariant(true));
}

TEST_F(ApplicationTest, StartUpBuildsTheModelOnItsMonitorsOnce) {
    EXPECT_EQ(delegate.volumeController(), nullptr);
    start();
    VolumeController* model = delegate.volumeController();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->devices().devices().size(), 1);
    delegate.applicationStartUp();
    EXPECT_EQ(delegate.volumeController(), model);
    EXPECT_THAT(applied, ElementsAre(Appearance::dark)) << "start-up runs once";
}

// The updater's gate and the welcome window are tested with the shell's objects
// (ApplicationShellTest).

TEST_F(ApplicationTest, ARequestForThePanelIsLoggedUntilThereIsOne) {
    store("hasSeenWelcome", true);
    start();
    delegate.openPanel();
    EXPECT_EQ(appLog().count("Another launch asked to open the panel"), 1);
}

} // namespace
} // namespace mufflin
