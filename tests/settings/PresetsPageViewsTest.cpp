// The Presets page, its icon menu and the application chooser, rendered offscreen on the
// demo scene's machine: each named state goes to build/screenshots for a person to look
// at, and a few item facts are checked.
#include "features/PresetController.hpp"
#include "model/HotKeys.hpp"
#include "model/Preferences.hpp"
#include "settings/ApplicationChooser.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/SettingsToolkit.hpp"
#include "settings/ShortcutRecorder.hpp"
#include "simulated/SimulatedWorld.hpp"
#include "toolkit/AppIconCache.hpp"
#include "toolkit/AppLook.hpp"
#include "toolkit/WidgetLook.hpp"

#include "support/FakeBoostTermsPrompter.hpp"
#include "support/SettingsViewFixture.hpp"
#include "support/ViewHarness.hpp"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace mufflin;

namespace {

// Tests find items by a name joined with the preset's id, such as "turn-" and the id, and act on
// them through real mouse and key events in the harness window.
struct PresetsPageViewsTest : test::SettingsViewFixture {
    test::FakeBoostTermsPrompter warning;
    ScopedBoostTermsPrompter installedWarning{warning};

    void SetUp() override {
        // A fatal failure in the base SetUp leaves only that function. The macro makes this one
        // stop too, before make() builds on a fixture that isn't ready.
        ASSERT_NO_FATAL_FAILURE(SettingsViewFixture::SetUp());
        make();
    }
    QQuickItem* show(const QString& theme, QSize size = QSize(900, 680)) {
        return showPage("presets", theme, size);
    }
    // Sends the click to the middle of the item as it lies in the window, so the item must be
    // inside the visible area. Settling afterwards lets the page react before the next lookup.
    void click(QQuickItem* target) {
        const QPoint at = harness->rectOf(target).center().toPoint();
        QTest::mouseClick(&harness->window(), Qt::LeftButton, {}, at);
        harness->settle();
    }
    // Popovers sit in the window's overlay, outside the page.
    QQuickItem* overlayItem(const QString& name) {
        return test::ViewHarness::find(harness->window().contentItem(), name);
    }
    // Two presets: "Focus" on, with two apps, one muted and routed; "Game Night" with a
    // trigger app and a shortcut.
    void makeTwo() {
        // Expects two presets to exist already. The ids are copied, because each edit below may
        // replace the list they come from.
        const QUuid focus = presets().presets().at(0).id;
        presets().rename(focus, "Focus");
        presets().setContents(focus,
                              {{"org.example.musicplayer", AppVolume{0.35f, false, false, true}},
                               {"org.example.webbrowser", AppVolume{0.6f, true, false, false}}},
                              {{"org.example.musicplayer", AppOutput{"", "Speakers"}}});
        presets().activate(focus);
        const QUuid game = presets().presets().at(1).id;
        presets().rename(game, "Game Night");
        presets().setContents(game, {{"org.example.spacegame", AppVolume{1.0f, false, true, false}}}, {});
        presets().setTrigger(
            game, Preset::Trigger{"org.example.spacegame", "Space Game", Preset::Trigger::When::front});
        HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{5, HotKeys::control | HotKeys::option, "G"},
                             HotKeys::Target::preset(game));
    }
    QString idOf(int index) { return presets().presets().at(index).idText(); }
};

} // namespace

TEST_F(PresetsPageViewsTest, EmptyPageShowsTheCreationRowAndNotes) {
    ASSERT_TRUE(show("light"));
    EXPECT_TRUE(item("creationButtons")->isVisible());
    harness->shoot("settings-presets-empty");
    click(item("newEmpty"));
    // Fatal, because the lookups below need the id of the first preset.
    ASSERT_EQ(presets().presets().size(), 1);
    EXPECT_TRUE(item("noApps-" + idOf(0))->isVisible());
    EXPECT_EQ(item("triggerMenu-" + idOf(0))->property("text").toString(), "By hand only");
    // With no trigger app there is no condition to choose, so its menu is hidden.
    EXPECT_FALSE(item("when-" + idOf(0))->isVisible());
    // Where the end-to-end test clicks the preset's recorder in the real window.
    EXPECT_TRUE(harness->rectOf(item("shortcutField-" + idOf(0))).contains(QPointF(837, 189)));
}

TEST_F(PresetsPageViewsTest, TwoPresetsOneOnOneWithATriggerAndAShortcut) {
    controller->makeEmptyPreset();
    controller->makeEmptyPreset();
    makeTwo();
    // The dark look comes last and stays on screen for the clicks and typing after the loop.
    for (const QString theme : {"light", "dark"}) {
        // Taller than the default, to give both presets room: the steps below click in the second
        // one.
        ASSERT_TRUE(show(theme, QSize(900, 1000)));
        const QString focus = idOf(0), game = idOf(1);
        EXPECT_TRUE(item("on-" + focus)->isVisible());
        EXPECT_FALSE(item("on-" + game)->isVisible());
        EXPECT_EQ(item("turn-" + focus)->property("text").toString(), "Turn Off");
        EXPECT_EQ(item("turn-" + game)->property("text").toString(), "Turn On");
        EXPECT_EQ(item("triggerMenu-" + game)->property("text").toString(), test::isolated("Space Game"));
        EXPECT_TRUE(item("when-" + game)->isVisible());
        EXPECT_EQ(item("when-" + game)->property("text").toString(), "While it's in front");
        QQuickItem* field = item("shortcutField-" + game);
        // The stored modifiers control and option are shown as "Ctrl" and "Alt".
        EXPECT_EQ(field->property("recorder").value<ShortcutRecorder*>()->keyCaps(),
                  (QStringList{"Ctrl", "Alt", "G"}));
        EXPECT_TRUE(field->isEnabled());
        EXPECT_FALSE(item("hotKeysOff-" + game)->isVisible());
        harness->shoot(theme == "light" ? "settings-presets" : "settings-presets-dark");
    }

    // Shortcuts off: the note shows and the field is dimmed and disabled, at once.
    platform.defaults.set("hotKeys", false);
    // The store tells of the change on the next turn, so that turn has to run first. Settling then
    // brings the page up to date.
    platform.runPending();
    harness->settle();
    EXPECT_TRUE(item("hotKeysOff-" + idOf(1))->isVisible());
    EXPECT_FALSE(item("shortcutField-" + idOf(1))->isEnabled());

    // Typing renames at every keystroke, and the field keeps the focus while the list changes.
    QQuickItem* name = item("name-" + idOf(1));
    click(name);
    // The click lands in the middle of the field and may put the cursor inside the name. End moves
    // it behind the last letter, so the result is "Game Night!?".
    QTest::keyClick(&harness->window(), Qt::Key_End);
    // Two characters, because the second one arrives only if the field still has the focus after
    // the first has renamed the preset.
    for (char c : {'!', '?'})
        QTest::keyClick(&harness->window(), c);
    harness->settle();
    EXPECT_EQ(presets().presets().at(1).name, "Game Night!?");
    EXPECT_TRUE(name->hasActiveFocus());

    // Turning on the other one, then deleting it.
    click(item("turn-" + idOf(1)));
    EXPECT_EQ(presets().activeID(), presets().presets().at(1).id);
    click(item("delete-" + idOf(1)));
    EXPECT_EQ(presets().presets().size(), 1);
}

TEST_F(PresetsPageViewsTest, TheIconMenuOpensBelowItsButton) {
    controller->makeEmptyPreset();
    controller->makeEmptyPreset();
    makeTwo();
    const QUuid focus = presets().presets().at(0).id; // a copy: the list is replaced by the edit
    // A chosen symbol gives the menu one known tile to highlight.
    presets().setIcon(focus, Preset::Icon::symbol("gamecontroller.fill"));
    for (const QString theme : {"light", "dark"}) {
        ASSERT_TRUE(show(theme));
        QQuickItem* button = item("iconMenu-" + idOf(0));
        // Rendered before the click, as the picture of the bare page that the open panel is
        // compared with below.
        const QImage closed = harness->render();
        click(button);
        EXPECT_TRUE(button->property("iconMenu").value<QObject*>()->property("isOpen").toBool());
        QQuickItem* tile = nullptr;
        // The popover and its tiles may not be there right after the click, so the tile is looked
        // up again on each try until it shows.
        EXPECT_TRUE(harness->waitUntil([&] {
            tile = overlayItem("tile-symbol:gamecontroller.fill");
            return tile && tile->isVisible();
        }));
        ASSERT_TRUE(tile);
        EXPECT_TRUE(tile->property("isSelected").toBool());
        // Window coordinates grow downward, so a greater top means the tile lies below the button.
        EXPECT_GT(harness->rectOf(tile).top(), harness->rectOf(button).bottom());
        QQuickItem* appTile = overlayItem("tile-app:org.example.spacegame");
        ASSERT_TRUE(appTile);
        const QImage open = harness->shoot(theme == "light" ? "preset-icon-menu" : "preset-icon-menu-dark");
        // The panel stands apart from the page it covers: in its padding, its fill is
        // clearly lighter than the page there was in the dark look.
        const QRectF section = harness->rectOf(overlayItem("section-Automatic"));
        // Six pixels left of the first section and two below its top: inside the panel's padding,
        // clear of tiles and text.
        const QPointF padding(section.left() - 6, section.top() + 2);
        if (theme == "dark") {
            // Lightness runs from 0 to 255, so a page at 30 would need a panel of at least 46 at
            // the same spot.
            EXPECT_GE(test::pixel(open, padding).lightness() - test::pixel(closed, padding).lightness(), 16);
        }
        if (theme == "dark") {
            // Only in the last round, because choosing a tile replaces the stored icon, and both
            // rounds expect the game controller to be highlighted at the start.
            click(appTile);
            EXPECT_EQ(presets().presets().at(0).icon, Preset::Icon::app("org.example.spacegame"));
            // Closing may take a moment too, and afterwards the tile may be either gone or just
            // hidden. Both count as closed.
            EXPECT_TRUE(harness->waitUntil([&] {
                QQuickItem* t = overlayItem("tile-symbol:gamecontroller.fill");
                return !t || !t->isVisible();
            }));
        }
    }
}

TEST_F(PresetsPageViewsTest, TheApplicationChooserInBothLooks) {
    QList<QImage> shots;
    // Declared outside the loop, so the cache outlives both dialogs that use it.
    AppIconCache icons{platform.workspace};
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // The guarded pointer turns null if the dialog is destroyed elsewhere, which keeps the
        // delete at the end of the round harmless.
        QPointer<QDialog> dialog = applicationchooser::makeDialog(
            {"Choose an app to add to Focus", "Choose", false, {}, &platform.workspace, &icons},
            [](QList<QUrl>) {});
        widgetlook::apply(*dialog, scheme);
        auto* list = dialog->findChild<QListWidget*>("applications");
        ASSERT_TRUE(list);
        EXPECT_GE(list->count(), 6);
        // The two rounds differ in more than colour: the dark one shows a filtered list, the light
        // one the full list with its third row selected.
        if (scheme == ColorScheme::dark)
            dialog->findChild<QLineEdit*>("search")->setText("s");
        else
            list->setCurrentRow(2);
        dialog->show();
        // Lets the dialog handle its show and layout events before the picture is taken.
        QCoreApplication::processEvents();
        shots << dialog->grab().toImage();
        delete dialog;
    }
    // Both looks go side by side into one picture, so they can be compared at a glance.
    test::saveSheet("app-chooser", shots);
}
