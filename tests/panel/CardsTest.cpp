// The panel's root and cards, decided without a window: the effects line, the system
// card's status line, the output and app cards, the quiet grid, the lists the views
// animate, and the rule that a level equal to the one drawn calls nothing.
#include "model/AppListModel.hpp"
#include "model/SettingsSchema.hpp"
#include "panel/AppCardPresenter.hpp"
#include "panel/CardsLayoutPresenter.hpp"
#include "panel/OutputCardPresenter.hpp"
#include "panel/PanelPresenter.hpp"
#include "panel/SystemCardPresenter.hpp"
#include "toolkit/KeyedListModel.hpp"

#include "RowControlsFixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using test::browser;
using test::calls;
using test::game;
using test::music;
using Status = SystemCardPresenter::Status;
using Call = platform::hal::SimulatedAudioServer::Call;
using Pattern = platform::HapticPerformer::Pattern;

// ---- Lists ---------------------------------------------------------------------------

struct ListEvents {
    // One short text for each signal, in the order they arrive: "+1" for an insert at row 1, "-1"
    // for a removal, "2>0" for a move from row 2 to row 0, and "~1" for changed data.
    QStringList log;
    // The lambdas hold this object's address and are connected without a context object, so the
    // connections last as long as the model. A ListEvents must therefore stay where it was made
    // and not be outlived by a model that still sends signals.
    explicit ListEvents(KeyedListModel& model) {
        // Only the first row of the range is logged. Three rows inserted in one step would read
        // "+0", so a log of "+0", "+1", "+2" shows that they came one at a time.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](auto&, int a, int) { log << QStringLiteral("+%1").arg(a); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](auto&, int a, int) { log << QStringLiteral("-%1").arg(a); });
        // Qt counts the destination row before the move. For a move upwards, as in the table
        // below, that is also the row where the item ends.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [this](auto&, int a, int, auto&, int to) {
            log << QStringLiteral("%1>%2").arg(a).arg(to);
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& a, auto&) { log << QStringLiteral("~%1").arg(a.row()); });
    }
};

// Makes a row of each letter, with the letter as key. The value is 1, or 2 for letters in changed,
// so a second update with such a letter differs in content while its key stays the same.
QList<KeyedListModel::Row> rows(const QString& keys, const QString& changed = {}) {
    QList<KeyedListModel::Row> list;
    for (QChar key : keys)
        list << KeyedListModel::Row{key, changed.contains(key) ? 2 : 1};
    return list;
}

TEST(KeyedListModelTest, ChangesArriveAsRealInsertsRemovalsMovesAndItemChanges) {
    struct Case {
        const char* from;
        const char* to;
        const char* changed;
        QStringList events;
    };
    // From "abc" to "bxa", c leaves at row 2, giving "ab"; b moves from 1 to 0, giving "ba"; x
    // goes in at row 1. Removals come first and run from the back, so the rows still waiting to be
    // removed keep their numbers. Equal lists must give no event at all.
    const Case cases[] = {
        {"", "abc", "", {"+0", "+1", "+2"}},     {"abc", "ac", "", {"-1"}},   {"abc", "cab", "", {"2>0"}},
        {"abc", "bxa", "", {"-2", "1>0", "+1"}}, {"abc", "abc", "b", {"~1"}}, {"abc", "abc", "", {}},
        {"abc", "", "", {"-2", "-1", "-0"}},
    };
    for (const Case& c : cases) {
        KeyedListModel model;
        model.update(rows(QString::fromLatin1(c.from)));
        // Attached after the first update, so the inserts that fill the starting list are not in
        // the log.
        ListEvents events(model);
        model.update(rows(QString::fromLatin1(c.to), QString::fromLatin1(c.changed)));
        EXPECT_EQ(events.log, c.events) << c.from << " -> " << c.to;
        // The end result is checked as well as the way there: a plausible log over wrong rows
        // still fails.
        EXPECT_EQ(model.keys().join(QString()), QString::fromLatin1(c.to));
    }
}

// ---- Pure tables -----------------------------------------------------------------------

TEST(SystemCardStatusTest, TheFirstRuleThatHoldsGivesTheLine) {
    struct Case {
        SystemCardPresenter::Inputs in;
        Status status;
        QString text;
        QString shortText;
    };
    // U+00B7 is the dot between the parts. In the texts below, U+2068 and U+2069 isolate the name
    // of an app, so a name written right to left cannot reorder the sentence around it.
    const QString summary = QStringLiteral("Louder +25% \u00B7 EQ Voice");
    // The first row has every reason at once, and later rows take away the one that won. That
    // fixes the order: fixed, held, call, lowered, effects, none. Only a call has a short text,
    // and the one for screen sharing does not speak of a call.
    const Case cases[] = {
        {{false, true, "Calls", 0.2f, summary}, Status::fixed, "Fixed by this output", ""},
        {{true, true, "Calls", 0.2f, summary}, Status::held, "Kept muted by something else", ""},
        {{true, false, "Calls", 0.2f, summary},
         Status::call,
         "Others turned down for \u2068Calls\u2069",
         "Others turned down for a call"},
        {{true, false, "screen sharing", {}, {}},
         Status::call,
         "Others turned down for \u2068screen sharing\u2069",
         "Others turned down"},
        {{true, false, {}, 0.2f, summary}, Status::lowered, "Turned down after a break", ""},
        {{true, false, {}, {}, summary}, Status::effects, summary, ""},
        {{true, false, {}, {}, {}}, Status::none, "", ""},
    };
    for (const Case& c : cases) {
        const auto line = SystemCardPresenter::statusLine(c.in);
        EXPECT_EQ(line.status, c.status) << c.text.toStdString();
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.shortText, c.shortText);
    }
    // The call's help names the app whichever row shows.
    EXPECT_EQ(SystemCardPresenter::statusLine({true, false, "screen sharing", {}, {}}).help,
              "Other apps are turned down while \u2068screen sharing\u2069 uses the microphone");
}

TEST(AppCardSummaryTest, TheFirstStateThatHoldsIsTheFoldedSummary) {
    using F = AppCardPresenter::Flags;
    struct Case {
        F flags;
        const char* symbol;
        RoundIconStyle::Tint tint;
        const char* hue;
    };
    // The first flag that is set decides, whatever follows it. The first row sets all five and
    // still shows only the muted speaker; the fifth has nothing but the last flag and shows the
    // pin. A hue goes with the Feature tint alone, and with no flag set the ellipsis is left.
    const Case cases[] = {
        {{true, true, true, true, true}, "speaker.slash.fill", RoundIconStyle::Muted, ""},
        {{false, true, true, false, true}, "phone.fill", RoundIconStyle::Feature, "yellow"},
        {{false, false, true, true, true}, "bolt.fill", RoundIconStyle::Feature, "orange"},
        {{false, false, false, true, true}, "slider.vertical.3", RoundIconStyle::Feature, "teal"},
        {{false, false, false, false, true}, "pin.fill", RoundIconStyle::On, ""},
        {{}, "ellipsis", RoundIconStyle::Off, ""},
    };
    for (const Case& c : cases) {
        const auto summary = AppCardPresenter::summaryFor(c.flags);
        EXPECT_EQ(summary.symbol, c.symbol);
        EXPECT_EQ(summary.tint, c.tint) << c.symbol;
        EXPECT_EQ(summary.hue, c.hue) << c.symbol;
    }
}

TEST(QuietGridTest, RowsHoldPerRowIconsAndACountOfZeroIsTakenAsOne) {
    using Starts = QList<int>;
    // Each entry is the index of a row's first icon. Seven icons at seven to a row need only the
    // row at 0; an eighth opens a second row at 7. With no icons there are no rows.
    EXPECT_EQ(CardsLayoutPresenter::rowStarts(7, 7), Starts{0});
    EXPECT_EQ(CardsLayoutPresenter::rowStarts(8, 7), (Starts{0, 7}));
    EXPECT_EQ(CardsLayoutPresenter::rowStarts(0, 7), Starts{});
    // A step of 0 would never end; it makes one icon to a row.
    EXPECT_EQ(CardsLayoutPresenter::rowStarts(3, 0), (Starts{0, 1, 2}));
    EXPECT_EQ(CardsLayoutPresenter::rowStarts(2, -4), (Starts{0, 1}));
    // The setter raises 0 to 1 as well, so whoever reads perRow sees the count that is really
    // used.
    CardsLayoutPresenter presenter;
    presenter.setPerRow(0);
    EXPECT_EQ(presenter.perRow(), 1);
}

// ---- On the model ----------------------------------------------------------------------

struct CardsTest : test::RowControlsFixture {
    // The row controls' world, with a mute on the earbuds.
    void SetUp() override {
        // Comes before the base SetUp, because the scene describes the world that it brings up.
        // Having a mute on the earbuds is what lets the output card's mute button work in a later
        // test.
        scene.changeOutput("earbuds", {{"mute", false}});
        RowControlsFixture::SetUp();
    }
    // The numeric ID belongs to the simulated server, so it is looked up by the device's uid
    // rather than written down.
    AudioObjectID earbuds() { return platform.server.deviceWithUID(QStringLiteral("earbuds")); }
    AudioObjectID display() { return platform.server.deviceWithUID(QStringLiteral("display")); }
    // Runs the pending work before returning, so callers can read the new grouping straight away.
    void route(const char* app, const QString& uid) {
        vc().setRoute(device(uid), QString::fromLatin1(app));
        platform.runPending();
    }
};

TEST_F(CardsTest, TheEffectsSummaryNamesLouderAndTheEqualiserPreset) {
    // With no effect on there is no value at all, not an empty text.
    EXPECT_EQ(PanelPresenter::effectsSummary(profiles()), std::nullopt);
    setGlobal([](SoundSettings& s) {
        s.isLouder = true;
        s.boostAmount = 0.25;
        s.isEQOn = true;
        s.eq = eqpreset::eq(EQPreset::voice);
    });
    EXPECT_EQ(PanelPresenter::effectsSummary(profiles()), QStringLiteral("Louder +25% \u00B7 EQ Voice"));
    // The boost amount is still 0.25 but does not show, because isLouder is off. The bands 1, 2, 3
    // match no named preset, so the line says just "EQ".
    setGlobal([](SoundSettings& s) {
        s.isLouder = false;
        s.eq = EQ{1, 2, 3};
    });
    EXPECT_EQ(PanelPresenter::effectsSummary(profiles()), QStringLiteral("EQ"));

    // The system card shows it, tinted for Louder, then for the equaliser.
    SystemCardPresenter card;
    card.setSound(&sound());
    EXPECT_EQ(card.status(), Status::effects);
    EXPECT_EQ(card.statusText(), "EQ");
    // Louder would take the tint first. It was switched off above, which leaves the equaliser's
    // teal.
    EXPECT_EQ(card.effectHue(), "teal");
    EXPECT_EQ(card.summary().symbol, "slider.vertical.3");
}

TEST_F(CardsTest, TheSystemCardFollowsTheDefaultOutputAndWritesItWithUnmute) {
    SystemCardPresenter card;
    card.setSound(&sound());
    QSignalSpy changed(&card, &CardPresenter::changed);
    EXPECT_FLOAT_EQ(card.volume(), 0.5f);
    EXPECT_TRUE(card.isSettable());

    // The level it drew: no call, no tick.
    platform.server.clearCallLog();
    card.trackMoved(0.5f);
    card.scrolled(0.5f);
    EXPECT_EQ(platform.server.callCount({Call::set}), 0u);
    EXPECT_TRUE(platform.haptics.performed.empty());

    // A new level goes to the server, and after the pending work both the model and the card read
    // it back. Reaching 0.75 gives one tick; comparing the whole list also rules out a second.
    card.trackMoved(0.75f);
    platform.runPending();
    EXPECT_FLOAT_EQ(vc().devices().outputVolume(), 0.75f);
    EXPECT_FLOAT_EQ(card.volume(), 0.75f);
    EXPECT_EQ(platform.haptics.performed, std::vector<Pattern>{Pattern::alignment});
    EXPECT_GE(changed.count(), 1);

    // These speakers have no mute of their own: the button does nothing.
    ASSERT_FALSE(card.isMutable());
    // The volume written above is in the log, so it is cleared before counting what the mute
    // button does.
    platform.server.clearCallLog();
    card.pressMute();
    EXPECT_EQ(platform.server.callCount({Call::set}), 0u);
}

TEST_F(CardsTest, AnOutputCardListsItsAppsAndAnUnreadableOneIsFixedAndIgnoresScrolls) {
    // The music is routed first on purpose of the checks below: neither the cards nor the names on
    // a card follow the order of routing.
    route(music, QStringLiteral("earbuds"));
    route(game, QStringLiteral("earbuds"));
    route(calls, QStringLiteral("display"));
    CardsLayoutPresenter layout;
    layout.setSound(&sound());
    // In the order their first app is listed; the calls app is listed before the music.
    ASSERT_EQ(layout.outputCards()->keys(),
              (QStringList{QString::number(display()), QString::number(earbuds())}));

    Look look;
    // Makes the badge's colour predictable: this accent is drawn in the look's pink.
    look.setAccent(Accent::bubblegum);
    OutputCardPresenter card;
    // Index 1 is the earbuds, which come second in the keys checked above; the display at index 0
    // is used further down.
    const auto [device, apps] = vc().appsByOutput().at(1); // a copy: the list is a temporary
    card.setSound(&sound());
    card.setLook(&look);
    card.setDevice(device);
    card.setApps(apps);
    // The expected text is built with the same locale rules for lists, so it holds whatever
    // language the test runs in. Game stands before Music although it was routed later.
    EXPECT_EQ(card.statusText(),
              QStringLiteral("For ") +
                  QLocale().createSeparatedList({test::isolated("Game"), test::isolated("Music")}));
    EXPECT_FLOAT_EQ(card.volume(), *vc().devices().levels().value(earbuds()).volume);
    EXPECT_EQ(card.badgeColor(), look.pink());
    EXPECT_EQ(card.boostTarget(), "everything on \u2068Earbuds\u2069");
    // The level is read back from the earbuds themselves, which shows that the card writes to its
    // own device and not to the default output.
    card.scrolled(0.25f);
    platform.runPending();
    EXPECT_FLOAT_EQ(*vc().devices().levels().value(earbuds()).volume, 0.25f);
    card.pressMute();
    platform.runPending();
    EXPECT_TRUE(card.isMuted());
    // Being muted outranks the accent, so the pink badge changes colour.
    EXPECT_EQ(card.badgeColor(), look.muted());

    OutputCardPresenter fixed;
    fixed.setSound(&sound());
    fixed.setDevice(vc().appsByOutput().at(0).first);
    fixed.setApps(vc().appsByOutput().at(0).second);
    EXPECT_TRUE(fixed.isUnavailable());
    EXPECT_EQ(fixed.statusText(), "Fixed by this output");
    // With no level to read, the card draws itself as full.
    EXPECT_FLOAT_EQ(fixed.volume(), 1.0f);
    EXPECT_FALSE(fixed.canMute());
    // Both logs still hold the earbuds' writes and ticks. Once they are cleared, a single call or
    // tick from the three gestures below would show.
    platform.server.clearCallLog();
    platform.haptics.performed.clear();
    fixed.scrolled(0.5f);
    fixed.trackMoved(0.5f);
    fixed.pressMute();
    EXPECT_EQ(platform.server.callCount({Call::set}), 0u);
    EXPECT_TRUE(platform.haptics.performed.empty());
}

TEST_F(CardsTest, AnAppCardChangesItsLevelThroughTheModelAndOnlyForANewLevel) {
    AppCardPresenter card;
    card.setSound(&sound());
    // The card is given the address of the model's own item, not a copy, so changes made on the
    // item by others reach the card.
    AppItem& item = *vc().apps()->find(music);
    card.setApp(&item);
    EXPECT_FLOAT_EQ(item.volume(), 1.0f);

    // 1.0 is the level already drawn. Both ways of changing it must stop there, without a tick and
    // without recording that the user has started changing apps.
    card.trackMoved(1.0f);
    card.scrolled(1.0f);
    EXPECT_FALSE(platform.defaults.boolForKey(settings::name(settings::startedChangingApp)));
    EXPECT_TRUE(platform.haptics.performed.empty());

    card.trackMoved(0.42f); // no detent: no tick
    // The level is read from the model and from the item, as the card must not keep a value of its
    // own that differs from theirs.
    EXPECT_FLOAT_EQ(vc().effectiveLevel(music).volume, 0.42f);
    EXPECT_FLOAT_EQ(item.volume(), 0.42f);
    EXPECT_TRUE(platform.haptics.performed.empty());
    EXPECT_TRUE(platform.defaults.boolForKey(settings::name(settings::startedChangingApp)));
    // 0.5 is a detent where 0.42 was not, so this is the first tick in the list.
    card.scrolled(0.5f);
    EXPECT_FLOAT_EQ(vc().effectiveLevel(music).volume, 0.5f);
    EXPECT_EQ(platform.haptics.performed.size(), 1u);

    // The summary and hue follow the app's object, whoever changed it.
    item.toggleMute();
    EXPECT_EQ(card.summary().symbol, "speaker.slash.fill");
    item.toggleMute();
    item.togglePin();
    EXPECT_EQ(card.summary().symbol, "pin.fill");
    // The app is still pinned at this point. The equaliser ranks above the pin, so the summary
    // leaves the pin symbol and takes the teal hue.
    vc().toggleEQ(music);
    EXPECT_EQ(card.effectHue(), "teal");
    EXPECT_EQ(card.summary().hue, "teal");
}

TEST_F(CardsTest, TheLayoutListsAppsInOrderAndTheTipTargetFollowsTheFirst) {
    CardsLayoutPresenter layout;
    layout.setSound(&sound());
    EXPECT_TRUE(layout.hasListedApps());
    const QStringList listed = layout.appCards()->keys();
    // Pinned apps come first and the playing ones after them, each group in the model's order.
    EXPECT_EQ(listed, test::ids(vc().pinnedApps()) + test::ids(vc().playingApps()));
    EXPECT_EQ(layout.quietApps()->keys(), QStringList{browser});

    // Attached once the list is filled, so the log holds only what pinning does.
    ListEvents events(*layout.appCards());
    vc().setPinned(PanelPlacement::pinned, QString::fromLatin1(game));
    platform.runPending();
    EXPECT_EQ(layout.tipTargetAppID(), game);
    // The row comes from the list as it was before pinning: an app at row 2 must log "2>0". It has
    // to be a move, because a removal and an insert would make the view build the card anew
    // instead of sliding it. Other events may stand beside it in the log.
    EXPECT_TRUE(events.log.contains(QStringLiteral("%1>0").arg(listed.indexOf(game))))
        << events.log.join(' ').toStdString();
}

TEST_F(CardsTest, AnOpenedQuietAppKeepsItsIdWhileItLeavesTheQuietList) {
    CardsLayoutPresenter layout;
    layout.setSound(&sound());
    layout.toggleQuietApp(browser);
    EXPECT_EQ(layout.openQuietAppID(), browser);
    ASSERT_NE(layout.openedQuietApp(), nullptr);
    EXPECT_EQ(layout.openedQuietApp()->id(), browser);

    // It starts playing: its card leaves the grid for the listed apps; the id stays.
    play(platform.server.processWithPID(612));
    // Playing is not taken up at once, so the clock is moved on by two seconds before the lists
    // are read.
    platform.advance(2.0);
    ASSERT_TRUE(layout.appCards()->keys().contains(browser));
    // The app is looked up among the quiet ones each time and is null once it has left them. The
    // stored id is separate, so code using the pointer must allow for null even while an id is
    // set.
    EXPECT_EQ(layout.openedQuietApp(), nullptr);
    EXPECT_EQ(layout.openQuietAppID(), browser);

    // A click on another icon switches in one step; a second click closes.
    layout.toggleQuietApp(music);
    // The id is taken without asking whether the app is in the grid: the music is not a quiet app
    // in this scene.
    EXPECT_EQ(layout.openQuietAppID(), music);
    layout.toggleQuietApp(music);
    EXPECT_EQ(layout.openQuietAppID(), QString());
}

TEST_F(CardsTest, TheContentIdsChangeWithMembershipOrderAndOutputGrouping) {
    PanelPresenter root;
    root.setSound(&sound());
    QSignalSpy changed(&root, &PanelPresenter::contentIDsChanged);
    const QStringList before = root.contentIDs();
    // Quiet apps count as content too, not just the ones with a card.
    EXPECT_TRUE(before.contains(browser));
    route(music, QStringLiteral("earbuds"));
    // Outputs with a card of their own come after the apps, under their device ID.
    EXPECT_EQ(root.contentIDs().last(), QString::number(earbuds()));
    // One regrouping gives one signal, although the music leaves one place and an output card
    // appears in another.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(CardsTest, OpeningASettingsPageStoresItFirst) {
    PanelPresenter root;
    QString seen;
    // Reads the stored page at the moment the window would open. Were the page stored after this
    // call, seen would not hold "presets".
    root.openSettings = [&] {
        seen = platform.defaults.stringForKey(QStringLiteral("settingsPage")).value_or(QString());
    };
    root.openSettingsPage(QStringLiteral("presets"));
    EXPECT_EQ(seen, "presets");
    // "grid" is not a layout the panel knows, so reading it back gives the cards.
    platform.defaults.set(QStringLiteral("popoverLayout"), QStringLiteral("grid"));
    EXPECT_EQ(root.layout(), "cards");
}

} // namespace
} // namespace mufflin
