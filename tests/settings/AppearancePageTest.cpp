// The Appearance page: what shows as chosen for what is stored, what each tile writes and
// when the panel preview is asked for; the page in the settings window, light and dark; and
// the small drawings of each choice.
#include "model/Preferences.hpp"
#include "platform/NotificationCenter.hpp"
#include "settings/AppearancePresenter.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/SettingsToolkit.hpp"
#include "toolkit/AppLook.hpp"
#include "toolkit/Look.hpp"
#include "toolkit/Theme.hpp"

#include "support/TestPlatform.hpp"
#include "support/ViewHarness.hpp"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace mufflin;
using test::near;
using test::pixel;

namespace {

// Each test gets its own store in platform and a log of the values posted with panelPreview, in
// order, so it can check both how often the preview was asked for and with what value. The tests
// make their presenters themselves from platform.defaults, because what is stored before a
// presenter is made is part of what they check.
struct AppearancePresenterTest : ::testing::Test {
    test::TestPlatform platform;
    // Handed to observe() below, which ties the subscription to an object of this test instead of
    // to the shared center alone.
    QObject context;
    QVariantList previewsPosted;

    AppearancePresenterTest() {
        // The bool goes into the list as a QVariant, so a test can compare the log with a plain
        // QVariantList{true, false}.
        platform::NotificationCenter::defaultCenter().observe(Preferences::panelPreview, &context,
                                                              [this](bool on) { previewsPosted << on; });
    }
    QVariantList previews() const { return previewsPosted; }
};

} // namespace

// Goes through what may be on disk, valid or not, and checks that the page still shows a choice it
// has a tile for.
TEST_F(AppearancePresenterTest, ShowsTheChoicesInForceForWhatIsStored) {
    struct Row {
        QVariant theme;
        const char* shown;
        const char* text;
    };
    // The invalid QVariant stands for no stored theme. Names match by case: "light" is the light
    // theme, while "Light" is unknown and reads as dark, just as if nothing were stored.
    // "liquidGlass" is the exception among the names without a tile, since it reads as auto.
    const Row rows[] = {
        {QVariant(), "dark", "Always dark, whatever your computer is set to."},
        {QStringLiteral("liquidGlass"), "auto", "Follows your computer's light or dark setting."},
        {QStringLiteral("Light"), "dark", "Always dark, whatever your computer is set to."},
        {QStringLiteral("light"), "light", "Always light, whatever your computer is set to."},
        {QStringLiteral("marshmallow"), "marshmallow",
         "Soft pink and white, like Mufflin's website. Always light, and lovely with the Bubblegum accent."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        platform.defaults.set("theme", row.theme);
        // Made after the value is stored and anew for each row, so the row is read at construction
        // and no runPending() is needed in between.
        AppearancePresenter page{platform.defaults};
        EXPECT_EQ(page.theme(), row.shown);
        EXPECT_EQ(page.themeText(), row.text);
    }
    // Nothing stored (or nonsense): graphite, cards and the wave.
    platform.defaults.set("accent", QStringLiteral("pink"));
    // "pink" is no accent, so it falls back to graphite. The layout and the tray icon have nothing
    // stored in this test and show their defaults.
    AppearancePresenter page{platform.defaults};
    EXPECT_EQ(page.accent(), "graphite");
    EXPECT_EQ(page.layout(), "cards");
    EXPECT_EQ(page.trayIconStyle(), "wave");
    // No glass here: four themes, and no tile for it.
    QStringList themes;
    // The titles are compared as a list, so the order of the tiles is checked along with their
    // number.
    for (const ChoiceTile& tile : page.themes())
        themes << tile.title;
    EXPECT_EQ(themes, (QStringList{"Auto", "Light", "Dark", "Marshmallow"}));
}

// Follows one page through refused choices, accepted ones, a change from outside and its own
// destruction. The order matters, because the preview log and the signal count add up over the
// whole test.
TEST_F(AppearancePresenterTest, EachTileWritesItsKeyAndOnlyMarshmallowAsksForThePreview) {
    // Held by pointer so that the test can destroy the page before it ends and look at what its
    // destructor posts.
    auto page = std::make_unique<AppearancePresenter>(platform.defaults);
    QSignalSpy changed(page.get(), &AppearancePresenter::changed);

    page->selectTheme(QStringLiteral("liquidGlass")); // never chosen here
    page->selectTheme(QStringLiteral("sepia"));
    // Neither name may reach the store: the key has to be absent, not merely hold a harmless
    // value.
    EXPECT_FALSE(platform.defaults.contains("theme"));

    page->selectTheme(QStringLiteral("marshmallow"));
    EXPECT_EQ(platform.defaults.object("theme"), QVariant(QStringLiteral("marshmallow")));
    EXPECT_EQ(page->theme(), "marshmallow"); // at once, before the store reports
    // Choosing marshmallow posted one true. The two refused choices before it posted nothing, or
    // the list would be longer.
    EXPECT_EQ(previews(), QVariantList{true});
    page->selectTheme(QStringLiteral("light"));
    EXPECT_EQ(page->theme(), "light");
    // Moving on to another theme posts nothing, not even a false: the log still holds the one
    // entry from marshmallow.
    EXPECT_EQ(previews().size(), 1);

    // Each entry pairs a select method with the key it has to write. The keys don't all follow the
    // method names: the layout goes to popoverLayout and the tray icon to menuBarIcon.
    const std::tuple<void (AppearancePresenter::*)(const QString&), const char*, const char*> tiles[] = {
        {&AppearancePresenter::selectAccent, "accent", "bubblegum"},
        {&AppearancePresenter::selectLayout, "popoverLayout", "mixer"},
        {&AppearancePresenter::selectTrayIconStyle, "menuBarIcon", "faders"},
    };
    for (const auto& [select, key, value] : tiles) {
        // The whole store is copied before the call and compared after it, so a write to a second
        // key fails as surely as a missing one. In the first round the expected map is the copy
        // plus accent = bubblegum, with the theme still light.
        const QVariantMap before = platform.defaults.values();
        (page.get()->*select)(QString::fromLatin1(value));
        QVariantMap expected = before;
        expected.insert(QLatin1String(key), QString::fromLatin1(value));
        EXPECT_EQ(platform.defaults.values(), expected) << key;
    }
    EXPECT_EQ(page->accent(), "bubblegum");
    EXPECT_EQ(page->layout(), "mixer");
    EXPECT_EQ(page->trayIconStyle(), "faders");
    // Accent, layout and tray icon leave the preview alone, so the count is unchanged since
    // marshmallow.
    EXPECT_EQ(previews().size(), 1);

    // Another window writing the store: the page follows.
    platform.defaults.set("accent", QStringLiteral("violet"));
    // A write from outside reaches the page when the pending work runs, unlike the page's own
    // choices, which it shows at once.
    platform.runPending();
    EXPECT_EQ(page->accent(), "violet");
    // A lower bound, not an exact count. Six changes took effect by now: two themes, an accent, a
    // layout, an icon and then violet from outside. The test doesn't fix how many signals they
    // make together.
    EXPECT_GE(changed.size(), 5);

    // The page going ends the preview.
    page.reset();
    EXPECT_EQ(previews(), (QVariantList{true, false}));
}

namespace {

// Puts the imports in front, so a test writes just the elements it wants to see.
QString appearanceWithImports(const QString& qml) {
    return QStringLiteral("import QtQuick\nimport Mufflin.Toolkit\nimport Mufflin.Settings\n") + qml;
}

// Shows the real settings window over a test store. The order of the members is also the order of
// their lifetimes: installedLook refers to appLook and comes after it, and harness comes last so
// that the views are destroyed before the presenter they were given.
struct AppearanceViewsTest : ::testing::Test {
    test::TestPlatform platform;
    AppLook appLook;
    ScopedAppLook installedLook{appLook};
    std::unique_ptr<SettingsPresenter> presenter;
    std::unique_ptr<test::ViewHarness> harness;

    // Stores the theme and opens the settings window with it. Anything else a test wants stored at
    // the first showing, such as an accent, has to be set before this call.
    QQuickItem* loadPage(const char* theme) {
        platform.defaults.set("theme", QString::fromLatin1(theme));
        // The look is derived from the theme as Preferences reads it back, so the window's colours
        // and the chosen tile come from the same stored value.
        appLook.setAppearance(AppLook::appearanceFor(Preferences(platform.defaults).theme()));
        platform.runPending();
        presenter = std::make_unique<SettingsPresenter>(platform.defaults);
        harness = std::make_unique<test::ViewHarness>(platform.defaults, platform.services());
        // Has to come before load(), where the QML that imports the toolkit and settings modules
        // is compiled.
        SettingsToolkit::prepareEngine(harness->engine(), platform.defaults, platform.services());
        return harness->load(appearanceWithImports("SettingsView {}"),
                             {{"presenter", QVariant::fromValue(presenter.get())}}, QSize(900, 680));
    }
    // Reports a missing item by name but still returns null, since gtest's ASSERT macros can't be
    // used in a function that returns a value.
    QQuickItem* item(const char* name) {
        QQuickItem* found = harness->item(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Presses the middle of the item, then runs the platform's pending work before the views
    // settle, so the caller sees both the stored value and the tiles as the click left them.
    void click(const char* name) {
        QTest::mouseClick(&harness->window(), Qt::LeftButton, {},
                          harness->rectOf(item(name)).center().toPoint());
        platform.runPending();
        harness->settle();
    }
    // A property that doesn't exist gives an invalid QVariant, which reads as false. Expecting
    // true therefore also proves that the item has the property.
    bool selected(const char* name) { return item(name)->property("isSelected").toBool(); }
};

} // namespace

// Checks the first showing, then clicks through one tile of each group. The theme goes last, after
// the checks that rely on the light look.
TEST_F(AppearanceViewsTest, ThePageInTheLightLookWritesEachChoice) {
    ASSERT_TRUE(loadPage("light"));
    // Taken before the clicks, so the pixel check below looks at the page as it opened.
    const QImage image = harness->shoot("settings-appearance");
    EXPECT_TRUE(selected("theme-light"));
    // Nothing is stored for accent, layout or icon here, so these three are the defaults.
    EXPECT_TRUE(selected("accent-graphite"));
    EXPECT_TRUE(selected("layout-cards"));
    EXPECT_TRUE(selected("icon-wave"));
    EXPECT_EQ(item("themeText")->property("text").toString(),
              "Always light, whatever your computer is set to.");
    // The chosen tile is framed in the accent.
    const QRectF tile = harness->rectOf(item("theme-light"));
    // The sample lies one pixel below the tile's top edge at half its width, on the frame and away
    // from the corners. The tolerance of 40 is wide because a pixel at an edge may be blended with
    // its neighbours.
    EXPECT_COLOR_NEAR(pixel(image, {tile.center().x(), tile.top() + 1}),
                      Theme(platform.defaults).look()->accentColor(), 40);

    click("accent-violet");
    EXPECT_EQ(platform.defaults.object("accent"), QVariant(QStringLiteral("violet")));
    EXPECT_TRUE(selected("accent-violet"));
    click("layout-mixer");
    EXPECT_EQ(platform.defaults.object("popoverLayout"), QVariant(QStringLiteral("mixer")));
    click("icon-speaker");
    EXPECT_EQ(platform.defaults.object("menuBarIcon"), QVariant(QStringLiteral("speaker")));
    click("theme-dark");
    EXPECT_EQ(platform.defaults.object("theme"), QVariant(QStringLiteral("dark")));
    EXPECT_TRUE(selected("theme-dark"));
    EXPECT_EQ(item("themeText")->property("text").toString(),
              "Always dark, whatever your computer is set to.");
}

TEST_F(AppearanceViewsTest, ThePageInTheDarkLook) {
    // Stored before the page is loaded, so the bubblegum tile has to be chosen from the start.
    platform.defaults.set("accent", QStringLiteral("bubblegum"));
    ASSERT_TRUE(loadPage("dark"));
    const QImage image = harness->shoot("settings-appearance-dark");
    EXPECT_TRUE(selected("theme-dark"));
    EXPECT_TRUE(selected("accent-bubblegum"));
    // A separate Look switched to dark gives the expected colour without asking the page under
    // test for it.
    Look dark;
    dark.setDark(true);
    // The window is 900 by 680, so this point lies 20 pixels in from its right and bottom edges,
    // on bare background.
    EXPECT_COLOR_NEAR(pixel(image, {880, 660}), dark.windowBackground(), 3);
}

// Draws the previews on their own in a grid, without the page or a presenter, so their pixels can
// be checked against known tiles. The grid fills by rows of four: themes, then accents and a
// blank, then layouts and bars, then the tray icons. The blank item keeps the later rows in their
// columns.
TEST_F(AppearanceViewsTest, ThePreviewsDrawEachChoice) {
    // Violet is stored so that it differs from the bubblegum preview; the checks near the end need
    // to tell the two accents apart.
    platform.defaults.set("accent", QStringLiteral("violet"));
    appLook.setAppearance(AppLook::Appearance::light);
    platform.runPending();
    harness = std::make_unique<test::ViewHarness>(platform.defaults, platform.services());
    SettingsToolkit::prepareEngine(harness->engine(), platform.defaults, platform.services());
    // Gives the ground around the previews a known colour, which the corner and band checks below
    // compare with.
    harness->setBackground(Theme(platform.defaults).look()->windowBackground());
    ASSERT_TRUE(harness->load(appearanceWithImports(R"(
        Grid {
            columns: 4
            spacing: 12
            padding: 12
            Repeater {
                model: ["auto", "light", "dark", "marshmallow"]
                Item { required property string modelData; objectName: "theme-" + modelData; width: 96; height: 56
                       ThemePreview { theme: parent.modelData } }
            }
            Repeater {
                model: ["graphite", "violet", "bubblegum"]
                Item { required property string modelData; objectName: "accent-" + modelData; width: 96; height: 56
                       AccentPreview { accent: parent.modelData } }
            }
            Item { width: 96; height: 56 }
            Item { objectName: "cards"; width: 132; height: 84; LayoutPreview { layout: "cards" } }
            Item { objectName: "mixer"; width: 132; height: 84; LayoutPreview { layout: "mixer" } }
            Item { width: 96; height: 84
                   PreviewBar { objectName: "bar"; x: 8; y: 20; width: 80; level: 0.45 } }
            Item { width: 96; height: 84
                   PreviewBar { objectName: "vbar"; x: 40; y: 4; height: 76; vertical: true; level: 0.45 } }
            Repeater {
                model: ["wave", "faders", "speaker"]
                Item { required property string modelData; width: 96; height: 44
                       TrayIconPreview { icon: parent.modelData } }
            }
        })")));
    const QImage image = harness->shoot("appearance-previews");

    // Auto: the card's left half light, its right half dark, split in the middle.
    const QRectF autoTile = harness->rectOf(item("theme-auto"));
    const QPointF centre = autoTile.center();
    // The samples lie two pixels to each side of the middle, so a split that is off by more than
    // that fails. They sit 12 pixels below the centre. The two greys are about 245 and 41 out of
    // 255.
    EXPECT_COLOR_NEAR(pixel(image, {centre.x() - 2, centre.y() + 12}), QColor::fromRgbF(0.96, 0.96, 0.96), 4);
    EXPECT_COLOR_NEAR(pixel(image, {centre.x() + 2, centre.y() + 12}), QColor::fromRgbF(0.16, 0.16, 0.16), 4);

    // The marshmallow card is rounded like the others: its corner shows what lies beneath.
    const QRectF marshmallowTile = harness->rectOf(item("theme-marshmallow"));
    // The card is centred in its tile of 96 by 56, so going 36 left and 20 up from the centre
    // lands at (12, 8), the corner of the card's bounding box.
    const QPointF corner = marshmallowTile.center() - QPointF(36, 20);
    const QColor ground = Theme(platform.defaults).look()->windowBackground();
    EXPECT_COLOR_NEAR(pixel(image, corner), ground, 3);
    // Just inside the rounding the card has to show. Without this, a card that wasn't drawn at all
    // would pass the corner check.
    EXPECT_FALSE(test::near(pixel(image, corner + QPointF(4.5, 4.5)), ground, 3));

    // The cards keep clear of the tile's top and bottom, where a chosen tile's ring is drawn.
    const QRect cards = harness->rectOf(item("cards")).toRect();
    // QRect::bottom() is the last row inside, so bottom() - 5 starts a band of six rows. In a tile
    // 84 high the bands are rows 0 to 5 and 78 to 83, and all 132 * 6 = 792 pixels of each have to
    // be ground.
    for (const QRect band : {QRect(cards.left(), cards.top(), cards.width(), 6),
                             QRect(cards.left(), cards.bottom() - 5, cards.width(), 6)})
        EXPECT_EQ(test::countNear(image, band, ground, 2), band.width() * band.height());

    // Theme cards draw their middle line in the stored accent; each accent preview keeps its own.
    Look violet;
    violet.setAccent(Accent::violet);
    const QRectF lightTile = harness->rectOf(item("theme-light"));
    // Counting pixels near the accent finds the line without fixing where it is drawn.
    EXPECT_GT(test::countNear(image, lightTile.toRect(), violet.accentColor(), 12), 40);
    Look bubblegum;
    bubblegum.setAccent(Accent::bubblegum);
    const QRectF bubblegumTile = harness->rectOf(item("accent-bubblegum"));
    EXPECT_GT(test::countNear(image, bubblegumTile.toRect(), bubblegum.accentColor(), 12), 40);
    // The stored accent is violet, so a single violet pixel here would mean the preview took the
    // stored accent instead of its own.
    EXPECT_EQ(test::countNear(image, bubblegumTile.toRect(), violet.accentColor(), 6), 0);

    // A bar at 0.45 is filled over 45 % from the leading end, or from the bottom.
    QQuickItem* fill = item("bar")->findChild<QQuickItem*>("fill");
    ASSERT_NE(fill, nullptr);
    // The bar is 80 wide, and 80 * 0.45 = 36.
    EXPECT_NEAR(fill->width(), 36, 0.01);
    QQuickItem* vfill = item("vbar")->findChild<QQuickItem*>("fill");
    ASSERT_NE(vfill, nullptr);
    // 76 * 0.45 = 34.2 high. Since the fill's lower end has to be at 76, its y is 41.8: it grows
    // upwards from the bottom.
    EXPECT_NEAR(vfill->height(), 76 * 0.45, 0.01);
    EXPECT_NEAR(vfill->y() + vfill->height(), 76, 0.01);
}
