// The Controls page: the scroll speed's log scale, what it says of shortcuts that do not
// reach every app, and the page in the settings window on the demo scene's machine, driven
// with the mouse: its first opening, the switches that dim what they govern, the edge
// slide's choices, the reset of the shortcuts, a recorder recording, and the commands for
// the desktop's own shortcut settings. Each named state goes to build/screenshots.
#include "settings/ControlsPage.hpp"
#include "model/Preferences.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/SettingsToolkit.hpp"
#include "settings/ShortcutRecorder.hpp"
#include "simulated/SimulatedWorld.hpp"
#include "toolkit/AppLook.hpp"

#include "support/SettingsViewFixture.hpp"
#include "support/ViewHarness.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mufflin;
using platform::KeyTable;

namespace {

// The slider's position is the base-2 logarithm of the speed, held between -2 and 2, so speeds
// from a quarter to four times lie evenly around 1 in the middle. Both directions are checked,
// with values outside the range and values that have no logarithm.
TEST(ControlsPageScale, TheScrollSpeedSliderIsLogarithmic) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 8 would be at 3 and is held at 2, and 0.1 would be near -3.3 and is held at -2. Zero,
    // negative speeds and NaN have no usable logarithm and land at 0, which is speed 1.
    const std::pair<double, double> positions[] = {
        {1, 0}, {0.25, -2}, {4, 2}, {2, 1}, {8, 2}, {0.1, -2}, {0, 0}, {-3, 0}, {nan, 0},
    };
    for (const auto& [speed, position] : positions)
        EXPECT_DOUBLE_EQ(controlspage::scrollPosition(speed), position) << speed;
    // The way back is 2 to the power of the position: 0.5 gives the square root of 2. Position 5
    // would be 32 and is held at 4; NaN gives speed 1.
    const std::pair<double, double> speeds[] = {
        {-2, 0.25}, {2, 4}, {0, 1}, {1, 2}, {0.5, std::sqrt(2.0)}, {-5, 0.25}, {5, 4}, {nan, 1},
    };
    for (const auto& [position, speed] : speeds)
        EXPECT_DOUBLE_EQ(controlspage::scrollSpeed(position), speed) << position;
}

// Checks the wording and the commands as plain functions, without a window. The page test further
// down checks that the window shows them.
TEST(ControlsPageShortcuts, OnlyWhereTheShortcutsMissAppsDoesThePageSaySoAndShowCommands) {
    using Reach = controlspage::ShortcutReach;
    EXPECT_EQ(controlspage::shortcutsCaption(Reach::everyApp), "Work in any app");
    // Where the shortcuts work everywhere the note is empty, so there is nothing to add to the
    // caption.
    EXPECT_EQ(controlspage::shortcutsNote(Reach::everyApp), "");
    EXPECT_EQ(controlspage::shortcutsCaption(Reach::x11Apps), "Work only while an X11 app is in front");
    EXPECT_TRUE(
        controlspage::shortcutsNote(Reach::x11Apps).startsWith("To use them in any app, add shortcuts"));
    EXPECT_EQ(controlspage::shortcutsCaption(Reach::none), "Not available on this desktop");
    EXPECT_TRUE(controlspage::shortcutsNote(Reach::none).contains("your desktop's keyboard settings"));

    QStringList commands;
    // Title and command are joined into one string, so a single comparison covers the order, the
    // wording and the option of each. Opening Mufflin is the program's path without an option.
    for (const ShortcutCommand& command : controlspage::shortcutCommands("/usr/bin/mufflin"))
        commands << command.title + ": " + command.command;
    EXPECT_EQ(commands, (QStringList{"Open Mufflin: /usr/bin/mufflin",
                                     "Turn the app in front up: /usr/bin/mufflin --louder",
                                     "Turn the app in front down: /usr/bin/mufflin --quieter",
                                     "Mute or unmute the app in front: /usr/bin/mufflin --mute"}));
    // Pasted into a shell or the desktop's settings, the path reads back as it is.
    const std::pair<const char*, const char*> words[] = {
        {"/home/me/build/src/mufflin", "/home/me/build/src/mufflin"},
        {"/home/me/My Builds/mufflin", "'/home/me/My Builds/mufflin'"},
        {"/home/me/it's/mufflin", "'/home/me/it'\\''s/mufflin'"},
        {"/opt/$HOME/m", "'/opt/$HOME/m'"},
    };
    // A plain path stays unquoted. A space or a dollar sign puts the word in single quotes, where
    // a shell expands nothing, so $HOME stays as written. A single quote can't stand inside such
    // quotes: the quoting is closed, an escaped quote added and the quoting opened again, which
    // gives '\''.
    for (const auto& [word, quoted] : words)
        EXPECT_EQ(controlspage::shellQuoted(word), quoted) << word;
}

// Adds the Controls page's own helpers to the shared settings fixture. A test stores what it
// needs, calls show(), and only then uses the helpers that look up items, because they work on the
// window that show() made.
struct ControlsPageTest : test::SettingsViewFixture {
    // The settings window on the Controls page, tall enough for the whole page.
    QQuickItem* show(const QString& theme) { return showPage("controls", theme, QSize(900, 1280)); }
    // An item without the property gives an invalid QVariant, so a misspelt name reads as false, 0
    // or an empty string.
    QVariant property(const QString& name, const char* property) { return item(name)->property(property); }
    // Presses the item at half its height, at the fraction fx of its width. The default is the
    // middle; the tests pass 0.97 to hit a switch at the end of its row.
    void click(const QString& name, double fx = 0.5) {
        const QRectF r = harness->rectOf(item(name));
        QTest::mouseClick(&harness->window(), Qt::LeftButton, {},
                          QPointF(r.left() + (r.width() - 1) * fx, r.center().y()).toPoint());
        refresh();
    }
    // A slider of the page's labelled sliders, pressed at a fraction of its track.
    void slide(const QString& name, double fx) {
        // The track is taken to be the slider's first visual child, so a child put in front of it
        // in the QML would move the press. The width less one keeps fraction 1 on the last pixel
        // inside the track instead of just beyond it.
        QQuickItem* track = item(name)->childItems().value(0);
        const QRectF r = harness->rectOf(track);
        QTest::mouseClick(&harness->window(), Qt::LeftButton, {},
                          QPointF(r.left() + (r.width() - 1) * fx, r.center().y()).toPoint());
        refresh();
    }
    // Reads the raw value from the store and not through Preferences, so a test sees exactly what
    // is on disk, damaged or not.
    QVariant stored(const char* key) { return platform.defaults.object(QLatin1String(key)); }
};

TEST_F(ControlsPageTest, FirstOpeningWithNothingStored) {
    ASSERT_TRUE(show("light"));
    EXPECT_DOUBLE_EQ(property("scrollSpeed", "value").toDouble(), 0); // the middle: speed 1
    // These three switches are on without anything stored; the edge slide below is the one that
    // starts off.
    for (const char* row : {"scrollsOnIconRow", "middleClickRow", "hotKeysRow"})
        EXPECT_TRUE(property(row, "isOn").toBool()) << row;
    EXPECT_FALSE(property("edgeSlideRow", "isOn").toBool());
    // Options whose switch is off are shown at half opacity and take no input, but stay on the
    // page with their values readable.
    EXPECT_EQ(item("edgeSlideOptions")->opacity(), 0.5);
    EXPECT_FALSE(item("edgeSlideOptions")->isEnabled());
    EXPECT_EQ(property("edgeSlideTarget", "text").toString(), "The app in front");
    EXPECT_EQ(property("edgeSlideSide", "value").toString(), "right");
    EXPECT_DOUBLE_EQ(property("edgeSlideWidth", "value").toDouble(), 0.08);
    EXPECT_EQ(item("shortcutList")->opacity(), 1);
    EXPECT_FALSE(item("shortcutCommands")->isVisible());
    EXPECT_TRUE(item("inputAccessNote")->isVisible());
    // Where the end-to-end test clicks "Open Mufflin"'s recorder in the real window.
    EXPECT_TRUE(harness->rectOf(item("shortcut-openPanel")).contains(QPointF(800, 368)));
    harness->shoot("settings-controls");
}

TEST_F(ControlsPageTest, ADamagedScrollSpeedReadsAsTheDefaultAndTheSliderStoresItsFactors) {
    // Text where a number belongs: the speed reads as 1, and the slider shows position 0.
    platform.defaults.set("scrollSpeed", QStringLiteral("fast"));
    ASSERT_TRUE(show("light"));
    EXPECT_DOUBLE_EQ(property("scrollSpeed", "value").toDouble(), 0);
    EXPECT_EQ(stored("scrollSpeed").toString(), "fast"); // read, never written back

    // The left end is position -2, stored as 0.25, and the right end is 2, stored as 4. The store
    // holds the speed factor, while the slider's own value is the position.
    slide("scrollSpeed", 0);
    EXPECT_DOUBLE_EQ(stored("scrollSpeed").toDouble(), 0.25);
    slide("scrollSpeed", 1);
    EXPECT_DOUBLE_EQ(stored("scrollSpeed").toDouble(), 4);
    EXPECT_DOUBLE_EQ(property("scrollSpeed", "value").toDouble(), 2);
    // Beyond the range on disk: the slider sits at its nearer end.
    platform.defaults.set("scrollSpeed", 16.0);
    refresh();
    // 16 is position 4 on the log scale, beyond the slider's end at 2.
    EXPECT_DOUBLE_EQ(property("scrollSpeed", "value").toDouble(), 2);
}

// The switch goes first, because the options under it take no input while the edge slide is off.
TEST_F(ControlsPageTest, TheEdgeSlideSettings) {
    ASSERT_TRUE(show("light"));
    click("edgeSlideRow", 0.97); // its switch, at the row's end
    EXPECT_EQ(stored("edgeSlide").toBool(), true);
    EXPECT_EQ(item("edgeSlideOptions")->opacity(), 1);

    // Sends the picker's signal directly instead of opening its menu. The index and the choice
    // have to agree, so both name entry 1 of the same list.
    QMetaObject::invokeMethod(item("edgeSlideTarget"), "chosen", Q_ARG(int, 1),
                              Q_ARG(QVariant, ControlsPage::targetChoices("frontApp").value(1)));
    refresh();
    EXPECT_EQ(stored("edgeSlideTarget").toString(), "mac");
    // The target is stored as the short name "mac", while the page shows its title.
    EXPECT_EQ(property("edgeSlideTarget", "text").toString(), "The System volume");
    click("segment-left");
    EXPECT_EQ(stored("edgeSlideSide").toString(), "left");
    slide("edgeSlideWidth", 0);
    // The slider runs from 0.04 to 0.16, so the default of 0.08 lies between its ends.
    EXPECT_DOUBLE_EQ(stored("edgeSlideWidth").toDouble(), 0.04);
    slide("edgeSlideWidth", 1);
    EXPECT_DOUBLE_EQ(stored("edgeSlideWidth").toDouble(), 0.16);
}

TEST_F(ControlsPageTest, ShortcutsOffRestTheListAndResetTakesBackTheBuiltInOnes) {
    // Three stored shortcuts cover what a reset has to tell apart: an action moved to another
    // combination, a preset that holds an action's built-in one, and a preset with a combination
    // of its own.
    const auto louder = HotKeys::Target::action(HotKeys::Action::louder);
    // Shortcuts of presets are stored by id, so fresh ids are enough here and the test makes no
    // presets to go with them.
    const QUuid usesBuiltIn = QUuid::createUuid(), ownCombination = QUuid::createUuid();
    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{40, KeyTable::control | KeyTable::option, "K"},
                         louder);
    HotKeys::setShortcut(platform.defaults, HotKeys::defaultShortcut(HotKeys::Action::mute),
                         HotKeys::Target::preset(usesBuiltIn));
    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{105, 0, "F13"},
                         HotKeys::Target::preset(ownCombination));
    ASSERT_TRUE(show("light"));
    // The row exposes its recorder as a property, so the key caps are read from the object behind
    // the row and not from drawn text.
    EXPECT_EQ(property("shortcut-louder", "recorder").value<ShortcutRecorder*>()->keyCaps(),
              (QStringList{"Ctrl", "Alt", "K"}));

    click("hotKeysRow", 0.97);
    EXPECT_EQ(stored("hotKeys").toBool(), false);
    EXPECT_EQ(item("shortcutList")->opacity(), 0.5);
    click("shortcut-openPanel");
    // With the shortcuts off, the click has to leave the recorder alone.
    EXPECT_FALSE(property("shortcut-openPanel", "isRecording").toBool());
    click("resetShortcuts");
    // The reset button rests with the list, so louder still has key code 40 from above.
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, louder)->keyCode, 40u); // nothing reacted

    click("hotKeysRow", 0.97);
    EXPECT_EQ(item("shortcutList")->opacity(), 1);
    click("resetShortcuts");
    // Louder is back on its built-in combination.
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, louder),
              HotKeys::defaultShortcut(HotKeys::Action::louder));
    // The reset gives the actions their built-in combinations, so a preset holding one of them,
    // here mute's, has to give it up. The preset on F13 is in nobody's way and keeps its shortcut.
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, HotKeys::Target::preset(usesBuiltIn)), std::nullopt);
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, HotKeys::Target::preset(ownCombination))->keyCode, 105u);
    EXPECT_EQ(property("shortcut-louder", "recorder").value<ShortcutRecorder*>()->keyCaps(),
              (QStringList{"Ctrl", "Alt", "Super", "↑"}));
}

TEST_F(ControlsPageTest, ARecorderRecordingAndOneThatFailedInTheDark) {
    auto fake = std::make_unique<platform::FakeHotKeyRegistrar>();
    // Marked as taken before registerHotKeys() runs below, so that mute's registration is the one
    // that fails.
    fake->takenElsewhere.insert({46, KeyTable::control | KeyTable::option | KeyTable::command}); // mute's
    // HotKeys takes the fake over in the next statement. This pointer is what the test keeps to
    // look inside, and it is good only as long as hotKeys lives.
    platform::FakeHotKeyRegistrar* registrar = fake.get();
    HotKeys hotKeys(
        platform.defaults, platform.workspace, [](const HotKeys::Target&) {}, std::move(fake));
    hotKeys.setEnabled(true);
    hotKeys.registerHotKeys();
    // Quieter loses its shortcut, so one row shows a recorder without keys, and the count at the
    // end has one fewer to expect.
    HotKeys::setShortcut(platform.defaults, std::nullopt, HotKeys::Target::action(HotKeys::Action::quieter));
    ASSERT_TRUE(show("dark"));
    // The warning belongs to the row whose registration failed. Louder registered without trouble
    // and shows none.
    EXPECT_TRUE(item("shortcut-mute")->findChild<QQuickItem*>("shortcutWarning")->isVisible());
    EXPECT_FALSE(item("shortcut-louder")->findChild<QQuickItem*>("shortcutWarning")->isVisible());
    harness->shoot("settings-controls-dark");

    click("shortcut-openPanel");
    EXPECT_TRUE(property("shortcut-openPanel", "isRecording").toBool());
    // While a recorder records, nothing is registered, so a combination that is already in use can
    // be pressed into it without setting off its shortcut.
    EXPECT_TRUE(registrar->registered().empty());
    harness->shoot("shortcut-recorder-recording");

    // A press elsewhere on the page ends it and the shortcuts come back.
    click("inputAccessNote");
    EXPECT_FALSE(property("shortcut-openPanel", "isRecording").toBool());
    EXPECT_EQ(registrar->registered().size(), 2u); // louder and openPanel; mute is taken, quieter has none
}

TEST_F(ControlsPageTest, KeysTheDesktopGaveAShortcutAndOneItRefused) {
    auto fake = std::make_unique<platform::FakeHotKeyRegistrar>();
    platform::FakeHotKeyRegistrar* registrar = fake.get();
    HotKeys hotKeys(
        platform.defaults, platform.workspace, [](const HotKeys::Target&) {}, std::move(fake));
    hotKeys.setEnabled(true);
    // Has to run before the answers below, which refer to the registrations by number: 1 is
    // openPanel, 2 louder and 4 mute. Number 3 gets no answer.
    hotKeys.registerHotKeys();
    // As the portal answers: openPanel moved in the desktop's settings, louder as asked, mute refused.
    registrar->answer({{1, platform::HotKeyRegistrar::noError, "Ctrl+Alt+Meta+D"},
                       {2, platform::HotKeyRegistrar::noError, "Ctrl+Alt+Meta+Up"},
                       {4, platform::HotKeyRegistrar::refused, {}}});
    ASSERT_TRUE(show("light"));
    const auto recorder = [&](const QString& name) {
        return property(name, "recorder").value<ShortcutRecorder*>();
    };
    // In this program's words, whatever the desktop calls the keys.
    EXPECT_EQ(recorder("shortcut-openPanel")->keyCaps(), (QStringList{"Ctrl", "Alt", "Super", "D"}));
    // The answer said Meta and Up; the key caps say Super and an arrow, as they do for a shortcut
    // recorded in Mufflin.
    EXPECT_EQ(recorder("shortcut-louder")->keyCaps(), (QStringList{"Ctrl", "Alt", "Super", "↑"}));
    EXPECT_TRUE(item("shortcut-mute")->findChild<QQuickItem*>("shortcutWarning")->isVisible());
    // One refused combination says nothing about where the others reach, so the commands stay
    // hidden.
    EXPECT_FALSE(item("shortcutCommands")->isVisible());
    harness->shoot("settings-controls-desktop-keys");
    // The page is shown a second time while the same HotKeys lives on, so the desktop's answers
    // have to come from there and not from the first page.
    ASSERT_TRUE(show("dark"));
    harness->shoot("settings-controls-desktop-keys-dark");
}

// Under a Wayland session whose desktop gives apps no shortcuts of their own: through
// XWayland they work while an X11 app is in front (a combination another program holds is
// still marked); without it none can work, and no shortcut carries a warning of its own.
TEST_F(ControlsPageTest, WhereTheShortcutsMissAppsThePageSaysSoOnceAndShowsTheCommands) {
    struct Case {
        const char* name;
        platform::HotKeyRegistrar::Reach reach;
        const char* caption;
        // Whether mute's row carries its own warning, which depends on why the registration
        // failed.
        bool muteWarned;
    };
    for (const Case& c :
         {Case{"x11-apps", platform::HotKeyRegistrar::Reach::x11Apps,
               "Work only while an X11 app is in front", true},
          Case{"none", platform::HotKeyRegistrar::Reach::none, "Not available on this desktop", false}}) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_unique<platform::FakeHotKeyRegistrar>();
        // The two cases fail differently. With no reach, each registration fails as unavailable;
        // with X11 apps in reach, just mute's combination is held by another program and the
        // others register.
        fake->reachesOnly = c.reach;
        if (c.reach == platform::HotKeyRegistrar::Reach::none)
            fake->failAllWith = platform::HotKeyRegistrar::unavailable;
        else
            fake->takenElsewhere.insert({46, KeyTable::control | KeyTable::option | KeyTable::command});
        // Lives for one round of the loop, so each case starts with a registrar and registrations
        // of its own.
        HotKeys hotKeys(
            platform.defaults, platform.workspace, [](const HotKeys::Target&) {}, std::move(fake));
        hotKeys.setEnabled(true);
        hotKeys.registerHotKeys();
        for (const char* theme : {"light", "dark"}) {
            ASSERT_TRUE(show(theme));
            // The page's QML singleton belongs to the engine, so it is looked up after show() has
            // loaded the window.
            auto* page = harness->engine().singletonInstance<ControlsPage*>(
                qmlTypeId("Mufflin.Settings", 1, 0, "ControlsPage"));
            ASSERT_TRUE(page);
            // A fixed path, so the commands shown don't depend on where the test program was
            // built.
            page->setProgram("/usr/bin/mufflin");
            refresh();
            EXPECT_EQ(property("hotKeysRow", "caption").toString(), c.caption);
            EXPECT_TRUE(item("shortcutCommands")->isVisible());
            EXPECT_EQ(property("command-louder", "text").toString(), "/usr/bin/mufflin --louder");
            EXPECT_EQ(property("command-openPanel", "text").toString(), "/usr/bin/mufflin");
            // When nothing can work, mute's registration fails too, but the caption already says
            // so and the row stays unmarked. A combination held by another program is still
            // marked.
            EXPECT_EQ(item("shortcut-mute")->findChild<QQuickItem*>("shortcutWarning")->isVisible(),
                      c.muteWarned);
            EXPECT_FALSE(item("shortcut-louder")->findChild<QQuickItem*>("shortcutWarning")->isVisible());
            harness->shoot(QStringLiteral("settings-controls-%1-%2").arg(c.name, theme));
        }
        // The commands work whether Mufflin's own shortcuts are on or not.
        click("hotKeysRow", 0.97);
        // Unlike the list of shortcuts, which rests at half opacity when the switch is off, the
        // commands keep full opacity and can still be copied.
        EXPECT_EQ(item("shortcutCommands")->opacity(), 1);
        EXPECT_TRUE(item("shortcutCommands")->isEnabled());
        click("copy-mute");
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "/usr/bin/mufflin --mute");
        // The click above switched the shortcuts off in the shared store. They go back on here, so
        // that the next case starts from the same state.
        platform.defaults.set("hotKeys", true);
    }
}

} // namespace
