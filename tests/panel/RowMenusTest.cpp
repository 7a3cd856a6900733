// The row menus: an app's placement menu and output picker as the model decides them and
// what choosing each item does, and how a menu model becomes a native popup (plain texts,
// sections, exclusive choices), with one picture per menu.
#include "model/AppListModel.hpp"
#include "panel/BoostMenu.hpp"
#include "panel/OutputButtonPresenter.hpp"
#include "panel/PlacementMenu.hpp"
#include "toolkit/NativeMenu.hpp"
#include "toolkit/OutputPicker.hpp"
#include "toolkit/WidgetLook.hpp"

#include "RowControlsFixture.hpp"
#include "support/ViewHarness.hpp"

#include <QActionGroup>
#include <QMenu>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using test::browser;
using test::calls;
using test::game;
using test::music;

// Menus are asked for again after each change to the model, so every check reads the items as they
// stand now. The world, the controller behind vc() and the fake clock come from the fixture.
struct RowMenusTest : test::RowControlsFixture {
    MenuModel placement(const QString& id, const QString& name) {
        return PlacementMenu::items(vc(), id, name);
    }
    // The text is the item's own, without the marks and the {symbol} that outline() adds, and an
    // app or output name in it carries its isolates. A choice inside a picker can be picked the
    // same way. The assertion leaves only this helper: when an item is missing the test is marked
    // failed but runs on, so the checks after it may fail as well.
    void choose(const MenuModel& menu, const QString& text) {
        const MenuItem* item = menumodel::find(menu, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        item->trigger();
    }
};

TEST_F(RowMenusTest, ThePlacementMenuOfAnAppInTheList) {
    // Without ducking the "Ignore During Calls" line would not be in the menu.
    setDucking(true);
    // In the outline a divider is "---", ">" heads a submenu whose choices are indented by two
    // spaces, [x] and [ ] are check marks, "~" is a hint and braces hold the symbol. U+2068 and
    // U+2069 isolate a name, so that a right-to-left one cannot reorder the words around it.
    // System Output shows the data source of the default output, "Internal Speakers", while the
    // device's own line says "Speakers".
    EXPECT_EQ(
        menumodel::outline(placement(music, "Music")),
        (QStringList{"Pin \u2068Music\u2069 to Top {pin}", "Keep in Quiet Apps {moon}",
                     "Hide from Panel {eye.slash}", "---", "> Play On {hifispeaker}",
                     "  [x] System Output (\u2068Internal Speakers\u2069)", "  ---",
                     "  [ ] \u2068Speakers\u2069 {laptopcomputer}", "  [ ] \u2068Earbuds\u2069 {headphones}",
                     "  [ ] \u2068Living Room Display\u2069 {display}", "---",
                     "[ ] Ignore During Calls {phone.badge.checkmark}", "---",
                     "~ Change it later in Settings \u203A Apps"}));
}

TEST_F(RowMenusTest, APinnedAppWithAQuietPlacementOffersUnpinAndKeepInQuietApps) {
    vc().setPinned(PanelPlacement::quiet, game);
    vc().setPinned(PanelPlacement::pinned, game); // stored as automatic; the pin list holds it
    // This has to come after the pin: pinning stores the automatic placement and would wipe out
    // the quiet one. The assertion below holds the other half, that a quiet placement leaves the
    // pin list alone.
    vc().setPlacement(game, PanelPlacement::quiet);
    ASSERT_TRUE(vc().pinnedAppIDs().contains(game));
    const QStringList lines = menumodel::outline(placement(game, "Game"));
    EXPECT_EQ(lines[0], "Unpin \u2068Game\u2069 {pin.slash}");
    EXPECT_EQ(lines[1], "Keep in Quiet Apps {moon}");

    choose(placement(game, "Game"), "Unpin \u2068Game\u2069");
    EXPECT_FALSE(vc().pinnedAppIDs().contains(game));
    // This item must still be offered after unpinning, so the app has not fallen back to the quiet
    // placement set above. Had it done so, the second line would read "Move Up While Playing", as
    // it does in the next check.
    choose(placement(game, "Game"), "Keep in Quiet Apps");
    EXPECT_EQ(menumodel::outline(placement(game, "Game"))[1], "Move Up While Playing {arrow.up}")
        << "a quiet app that is not pinned";
    choose(placement(game, "Game"), "Move Up While Playing");
    EXPECT_EQ(vc().effectiveLevel(game).placement, PanelPlacement::automatic);
}

TEST_F(RowMenusTest, PlacementItemsPlaceTheApp) {
    // Each item is tried on an app of its own, so no placement builds on another. Game is playing
    // when it is hidden, which shows that playing does not keep an app in the list.
    choose(placement(music, "Music"), "Pin \u2068Music\u2069 to Top");
    EXPECT_EQ(vc().pinnedAppIDs(), QStringList{music});
    choose(placement(browser, "Browser"), "Keep in Quiet Apps");
    EXPECT_EQ(vc().effectiveLevel(browser).placement, PanelPlacement::quiet);
    choose(placement(game, "Game"), "Hide from Panel");
    EXPECT_EQ(vc().effectiveLevel(game).placement, PanelPlacement::hidden);
    EXPECT_TRUE(test::ids(vc().hiddenApps()).contains(game));
}

TEST_F(RowMenusTest, IgnoreDuringCallsShowsOnlyWhileDuckingIsOn) {
    // The choice is stored while ducking is off, to tell a missing menu item from a missing
    // choice. Once ducking is on, the item appears already checked.
    vc().setIgnoresCalls(true, calls);
    EXPECT_EQ(menumodel::find(placement(calls, "Calls"), "Ignore During Calls"), nullptr)
        << "absent while ducking is off, though the choice is stored";
    setDucking(true);
    // The menu is kept in a variable because find() hands back a bare pointer, which is used over
    // the next lines.
    const MenuModel menu = placement(calls, "Calls");
    const MenuItem* ignore = menumodel::find(menu, "Ignore During Calls");
    ASSERT_NE(ignore, nullptr);
    EXPECT_TRUE(ignore->checked);
    // Triggering a toggle passes on the opposite of its present state: it is checked, so the app
    // stops ignoring calls and leaves the list.
    ignore->trigger();
    EXPECT_FALSE(vc().callIgnoredAppIDs().contains(calls));
}

TEST_F(RowMenusTest, TheOutputPickerChecksTheRouteAndOnlyAConnectedOutputBecomesOne) {
    // With `true` the picker is an inline section, which outline() heads with "# Play On" where
    // the placement menu has the submenu "> Play On".
    choose({OutputPicker::item(vc(), music, true)}, test::isolated("Earbuds"));
    ASSERT_TRUE(vc().route(music));
    EXPECT_EQ(vc().route(music)->uid, "earbuds");
    // Index 4 counts the title (0), System Output (1), the divider (2), Speakers (3) and then
    // Earbuds.
    EXPECT_EQ(menumodel::outline({OutputPicker::item(vc(), music, true)})[4],
              "  [x] \u2068Earbuds\u2069 {headphones}");

    choose({OutputPicker::item(vc(), music, true)}, "System Output (\u2068Internal Speakers\u2069)");
    EXPECT_FALSE(vc().route(music)) << "the default output clears the route";

    // Headphones that are switched off: remembered, checked, last.
    vc().setRoute(OutputDevice{99, "headphones", "Headphones", 0, std::nullopt}, music);
    // Device 99 is not in the scene, so the picker can only know its name from the stored route.
    const QStringList lines = menumodel::outline({OutputPicker::item(vc(), music, true)});
    EXPECT_EQ(lines.first(), "# Play On");
    EXPECT_EQ(lines.last(), "  [x] \u2068Headphones\u2069 (not connected)");
    OutputButtonPresenter button;
    button.setController(&vc());
    button.setApp(vc().apps()->find(music));
    button.setTarget(test::isolated("Music")); // as the row hands it over
    EXPECT_EQ(button.symbol(), "hifispeaker.fill") << "the route stays while its output is away";
    EXPECT_EQ(button.helpText(), "\u2068Music\u2069 plays on \u2068Headphones\u2069");

    // Picking the remembered output does not set it again: it is not connected, so the route is
    // dropped and the button returns to its unfilled symbol and its invitation to choose.
    choose(button.menu(), "\u2068Headphones\u2069 (not connected)");
    EXPECT_FALSE(vc().route(music));
    EXPECT_EQ(button.symbol(), "hifispeaker");
    EXPECT_EQ(button.helpText(), "Choose where \u2068Music\u2069 plays");
}

TEST_F(RowMenusTest, WithoutADefaultOutputTheFirstChoiceSaysNone) {
    // The model made at SetUp goes before the world is replaced, and make() then builds a new one
    // on the new scene. Its single output cannot be the default, so the system has none to name.
    controller.reset();
    ASSERT_TRUE(platform.loadScene(R"({
      "processes": [{"objectId": 101, "pid": 501, "name": "Music", "bundleID": "org.example.music",
                     "activation": "regular", "playing": true}],
      "devices": [{"objectId": 50, "uid": "earbuds", "name": "Earbuds", "transport": "blue", "outputStreams": 1,
                   "canBeDefault": false}]
    })"));
    make();
    const QList<MenuItem::Choice> choices = OutputPicker::choices(vc(), music);
    ASSERT_FALSE(choices.isEmpty());
    EXPECT_EQ(choices.first().text, "System Output (none)");
}

// ---- Native popups ---------------------------------------------------------------------

TEST(NativeMenuTest, TextsArePlainSectionsHaveTitlesAndChoicesAreExclusive) {
    // No fixture is needed here: the menu model is written by hand, and the two variables record
    // what its callbacks are given.
    QString chosen;
    bool toggled = false;
    const MenuModel model{
        MenuItem::button("Unpin Tom & Jerry", "pin.slash", [] {}),
        MenuItem::toggle("Ignore During Calls", "", false, [&](bool on) { toggled = on; }),
        MenuItem::picker("Play On", "hifispeaker",
                         {{"A & B", "", "a"}, MenuItem::Choice::divider(), {"C", "display", "c"}}, "a", true,
                         [&](const QString& value) { chosen = value; }),
        MenuItem::hint("Change it later in Settings \u203A Apps"),
    };
    // The caller owns the menu that build() returns.
    std::unique_ptr<QMenu> menu(NativeMenu::build(model, ColorScheme::light));
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("---") : action->text());
    // Qt reads a single "&" in an action's text as a shortcut mark, so a real one has to be
    // doubled to show. The separator before "Play On" is not in the model: the section brings it
    // along.
    EXPECT_EQ(texts, (QStringList{"Unpin Tom && Jerry", "Ignore During Calls", "---", "Play On", "A && B",
                                  "---", "C", "Change it later in Settings \u203A Apps"}));
    const QList<QAction*> actions = menu->actions();
    EXPECT_FALSE(actions[3]->isEnabled()) << "a section title is not an item";
    EXPECT_FALSE(actions[7]->isEnabled()) << "nor is a hint";
    ASSERT_NE(actions[4]->actionGroup(), nullptr);
    EXPECT_TRUE(actions[4]->actionGroup()->isExclusive());
    // The divider between the two choices must not split them into two groups, or both could be
    // checked at once.
    EXPECT_EQ(actions[4]->actionGroup(), actions[6]->actionGroup());
    EXPECT_TRUE(actions[4]->isChecked());

    // The callback gets the choice's value, "c", and not its text "C".
    actions[6]->trigger();
    EXPECT_EQ(chosen, "c");
    EXPECT_FALSE(actions[4]->isChecked());
    actions[1]->trigger();
    EXPECT_TRUE(toggled);
}

// One picture per menu, in both looks.
struct RowMenuPicturesTest : test::RowControlsFixture {
    void shoot(const MenuModel& model, const QString& name) {
        QList<QImage> shots;
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            std::unique_ptr<QMenu> menu(NativeMenu::build(model, scheme));
            // popup() returns at once where exec() would block the test. Handling events then lets
            // the menu be laid out and drawn before it is grabbed.
            menu->popup(QPoint(0, 0));
            QCoreApplication::processEvents();
            shots << menu->grab().toImage();
            menu->close();
        }
        test::saveSheet(name, shots);
        // Inside its frame, a menu keeps the same clear margin at either side of every line.
        for (const QImage& shot : shots) {
            // The background is read near the top edge, in the middle, above the first line's
            // text.
            const QColor ground = shot.pixelColor(shot.width() / 2, 2);
            // Each strip is eight pixels wide and starts one pixel in, which leaves out the frame:
            // in a menu 200 pixels wide they cover columns 1 to 8 and 191 to 198. Every pixel in
            // them has to be near the background, so a single stray mark fails the check.
            const int width = shot.width();
            for (const QRect side :
                 {QRect(1, 1, 8, shot.height() - 2), QRect(width - 9, 1, 8, shot.height() - 2)})
                EXPECT_EQ(test::countNear(shot, side, ground, 24), side.width() * side.height())
                    << "ink near the " << (side.left() == 1 ? "left" : "right") << " side";
        }
        // The light menu is light and the dark one dark, whatever the desktop says.
        EXPECT_GT(shots[0].pixelColor(shots[0].width() / 2, 6).lightness(), 200);
        EXPECT_LT(shots[1].pixelColor(shots[1].width() / 2, 6).lightness(), 70);
    }
};

TEST_F(RowMenuPicturesTest, Placement) {
    // Ducking, the stored choice and the pin together bring a checked toggle and the Unpin line
    // into the picture, and the name's "&" shows that it is drawn as written.
    setDucking(true);
    vc().setIgnoresCalls(true, calls);
    vc().setPinned(PanelPlacement::pinned, calls);
    shoot(PlacementMenu::items(vc(), calls, "Calls & Chat"), "menu-placement");
}

TEST_F(RowMenuPicturesTest, OutputPicker) {
    // The route goes to an output that is not connected, so the picture includes the remembered
    // line at the end.
    vc().setRoute(OutputDevice{99, "headphones", "Studio Headphones", 0, std::nullopt}, music);
    OutputButtonPresenter button;
    button.setController(&vc());
    button.setApp(vc().apps()->find(music));
    shoot(button.menu(), "menu-output-picker");
}

TEST_F(RowMenuPicturesTest, Boost) {
    // This presenter has no controller: its state is set by hand, which is enough to build the
    // menu.
    BoostMenuPresenter menu;
    menu.setIsLouder(true);
    menu.setAmount(0.25);
    menu.setEQ(eqpreset::eq(EQPreset::voice));
    shoot(menu.menu(), "menu-boost");
}

} // namespace
} // namespace mufflin
