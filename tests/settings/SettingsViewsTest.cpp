// The settings window's views, rendered offscreen: the sidebar and its page switch, the
// shared controls, the Advanced and About pages. Each named state goes to
// build/screenshots for a person to look at; a few pixel and item facts are checked.
#include "model/Preferences.hpp"
#include "platform/login/LaunchAtLogin.hpp"
#include "platform/update/UpdateController.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/SettingsToolkit.hpp"
#include "settings/UpdatesSection.hpp"
#include "toolkit/AppLook.hpp"
#include "toolkit/Look.hpp"

#include "support/TestPlatform.hpp"
#include "support/ViewHarness.hpp"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

using namespace mufflin;
using test::near;
using test::over;
using test::pixel;

namespace {

// Adds the imports that make a bare type name such as `SettingsView {}` a complete QML document.
QString withImports(const QString& qml) {
    return QStringLiteral("import QtQuick\nimport Mufflin.Toolkit\nimport Mufflin.Settings\n") + qml;
}

// The presenter, updates and harness are pointers because loadSettings() builds them, after a test
// has stored its values. The harness stays the last member: it is destroyed first, while the
// presenter, login and updates that its view was given still exist.
struct SettingsViewsTest : ::testing::Test {
    test::TestPlatform platform;
    AppLook appLook;
    ScopedAppLook installedLook{appLook};
    platform::FakeLoginItems loginItems;
    platform::LaunchAtLogin login{loginItems};
    platform::UpdateController updater{platform.defaults};
    std::unique_ptr<SettingsPresenter> presenter;
    std::unique_ptr<UpdatesSection> updates;
    std::unique_ptr<test::ViewHarness> harness;

    // The whole settings view in its window's size, in the stored look.
    QQuickItem* loadSettings(const QString& theme, bool updatesAvailable = false) {
        // The theme goes through the store and is read back with Preferences, so the look comes
        // from the stored text just as it would for a user's setting. Store everything else a test
        // needs before calling this, and call it once per test, since a second call would replace
        // the presenter under the view that is still showing.
        platform.defaults.set("theme", theme);
        appLook.setAppearance(AppLook::appearanceFor(Preferences(platform.defaults).theme()));
        // Delivers the notices of the writes so far, so that none arrives later and is mistaken
        // for a change made by the test.
        platform.runPending();
        presenter = std::make_unique<SettingsPresenter>(platform.defaults);
        updates = std::make_unique<UpdatesSection>(updater, updatesAvailable);
        harness = std::make_unique<test::ViewHarness>(platform.defaults, platform.services());
        SettingsToolkit::prepareEngine(harness->engine(), platform.defaults, platform.services());
        // The view gets plain pointers and the fixture keeps ownership. login and updates are
        // passed as QObject*, the type QML can take without knowing their classes. The size
        // matters to the tests: some of them compare positions against 900 × 680.
        return harness->load(withImports("SettingsView {}"),
                             {{"presenter", QVariant::fromValue(presenter.get())},
                              {"login", QVariant::fromValue<QObject*>(&login)},
                              {"updates", QVariant::fromValue<QObject*>(updates.get())},
                              {"version", QStringLiteral("0.1.0")},
                              {"build", QStringLiteral("7")}},
                             QSize(900, 680));
    }
    QQuickItem* item(const char* name) {
        QQuickItem* found = harness->item(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QRectF rect(const char* name) { return harness->rectOf(item(name)); }
    void click(const char* name) {
        const QPoint at = rect(name).center().toPoint();
        QTest::mouseClick(&harness->window(), Qt::LeftButton, {}, at);
        harness->settle();
    }
    // Names the type of the page now loaded, or gives an empty text when there is none. QML adds a
    // generated suffix to the class name of a type, so compare only the beginning of the result.
    QString loadedPage() {
        QObject* page = item("page")->property("item").value<QObject*>();
        return page ? QString::fromLatin1(page->metaObject()->className()) : QString();
    }
};

// A Look apart from the view's own, used to work out the colours a test expects.
std::unique_ptr<Look> lookFor(bool dark) {
    auto look = std::make_unique<Look>();
    look->setDark(dark);
    return look;
}

} // namespace

TEST_F(SettingsViewsTest, TheSidebarShowsTheStoredPageAndSwitchesOnAClickOrAWriteFromElsewhere) {
    ASSERT_TRUE(loadSettings("light"));
    const QImage image = harness->shoot("settings-sidebar-light");
    const auto look = lookFor(false);

    // Nothing stored: the appearance page, its row filled with the accent's soft fill.
    EXPECT_TRUE(loadedPage().startsWith("AppearancePage"));
    const QRectF selected = rect("sidebar-appearance");
    // Sampled 8 px in from the row's right end at half its height, clear of the symbol and title.
    // The expected colour is built from the bottom up: the window background, black at alpha 8 of
    // 255 for the sidebar, then the accent's soft fill.
    EXPECT_COLOR_NEAR(pixel(image, {selected.right() - 8, selected.center().y()}),
                      over(look->accentSoftFill(), over(QColor(0, 0, 0, 8), look->windowBackground())), 4);
    const QRectF other = rect("sidebar-apps");
    // Guards the check above: a row that is not selected must differ by more than the tolerance of
    // 4, or the match would prove nothing.
    EXPECT_FALSE(near(pixel(image, {other.right() - 8, other.center().y()}),
                      pixel(image, {selected.right() - 8, selected.center().y()}), 4));
    // The main group right under the header; the bottom group at the foot.
    EXPECT_LT(selected.top(), 80);
    // The window is 680 high and the last row ends 10 px above its foot, at 670.
    EXPECT_NEAR(rect("sidebar-about").bottom(), 680 - 10, 1);
    EXPECT_LT(rect("sidebar-presets").bottom(), rect("sidebar-help").top() - 100);
    // Showing the fallback page must not store it.
    EXPECT_FALSE(platform.defaults.contains("settingsPage"));

    click("sidebar-advanced");
    EXPECT_EQ(platform.defaults.object("settingsPage"), QVariant(QStringLiteral("advanced")));
    EXPECT_TRUE(loadedPage().startsWith("AdvancedPage"));

    // This write bypasses the presenter. runPending() lets it be noticed and settle() lets the
    // view load the page; both are needed before loadedPage() is read.
    platform.defaults.set("settingsPage", QStringLiteral("about"));
    platform.runPending();
    harness->settle();
    EXPECT_TRUE(loadedPage().startsWith("AboutPage"));
}

TEST_F(SettingsViewsTest, DarkSidebarOnAPageStillToBeBuilt) {
    // Has to be stored before loadSettings(), which builds the presenter that reads it.
    platform.defaults.set("settingsPage", QStringLiteral("calls"));
    ASSERT_TRUE(loadSettings("dark"));
    const QImage image = harness->shoot("settings-sidebar-dark");
    const auto look = lookFor(true);
    // A point 20 px from the right edge and 80 px above the foot, where only the window background
    // shows.
    EXPECT_COLOR_NEAR(pixel(image, {880, 600}), look->windowBackground(), 3);
    // The page's tile in its tint.
    const QRectF tile = rect("detail");
    // Counts pixels within 10 of the dark look's yellow, the tint of the calls page. More than 200
    // is less than a 15 × 15 square (225), so the check finds the tile without fixing its size.
    EXPECT_GT(test::countNear(image, tile.toRect(), look->yellow(), 10), 200);
}

TEST_F(SettingsViewsTest, AdvancedPageSwitchesLoginAndDiagnosticsAndShowsUpdatesDisabled) {
    platform.defaults.set("settingsPage", QStringLiteral("advanced"));
    // `login` was built with the fixture, before this line, so the switch can show this status
    // only if it is read again later.
    loginItems.current = platform::LoginItems::Status::enabled;
    ASSERT_TRUE(loadSettings("light"));
    harness->shoot("settings-advanced");
    EXPECT_GE(loginItems.statusReads, 2); // read again when the page appeared

    EXPECT_TRUE(item("loginSwitch")->property("checked").toBool());
    click("loginSwitch");
    // One click removes the login item exactly once, and the switch follows without a pass of the
    // event queue.
    EXPECT_EQ(loginItems.unregistrations, 1);
    EXPECT_FALSE(item("loginSwitch")->property("checked").toBool());

    EXPECT_FALSE(item("diagnosticsSwitch")->property("checked").toBool());
    click("diagnosticsSwitch");
    EXPECT_EQ(platform.defaults.object("showsDiagnostics"), QVariant(true));
    // The stored value is there at once, but the switch shows it only after the change has been
    // delivered and the view has settled.
    platform.runPending();
    harness->settle();
    EXPECT_TRUE(item("diagnosticsSwitch")->property("checked").toBool());

    // loadSettings() was called without updates, which disables the group; showing the page must
    // not start the updater either.
    EXPECT_FALSE(item("updatesGroup")->isEnabled());
    EXPECT_FALSE(updater.isStarted());
}

TEST_F(SettingsViewsTest, AdvancedPageWhileTheLoginItemWaitsForApproval) {
    platform.defaults.set("settingsPage", QStringLiteral("advanced"));
    loginItems.needsApproval = true;
    ASSERT_TRUE(loadSettings("dark", true));
    click("loginSwitch");
    // The click asked for the login item, but it still waits for approval, so the switch stays off
    // rather than claiming it works.
    EXPECT_TRUE(login.needsApproval());
    EXPECT_FALSE(item("loginSwitch")->property("checked").toBool());
    harness->shoot("settings-advanced-approval-dark");
    // The counterpart of the test above: with updates available the same group is enabled.
    EXPECT_TRUE(item("updatesGroup")->isEnabled());
}

TEST_F(SettingsViewsTest, AboutPageShowsTheBuildsVersion) {
    platform.defaults.set("settingsPage", QStringLiteral("about"));
    ASSERT_TRUE(loadSettings("light"));
    harness->shoot("settings-about");
    // Both parts come from the properties passed by loadSettings(): version 0.1.0 and build 7.
    EXPECT_EQ(item("versionLine")->property("text").toString(), "Version 0.1.0 (7)");
}
