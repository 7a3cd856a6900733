// The mixer and the diagnostics, decided without a window: the layout's width, quiet grid
// and dividers from the number of strips, scrolling to an opened quiet strip, the strips'
// captions, summaries, help text and pin, and the diagnostics' lines and refresh.
#include "model/AppListModel.hpp"
#include "panel/AppStripPresenter.hpp"
#include "panel/DiagnosticsPresenter.hpp"
#include "panel/MasterStripPresenter.hpp"
#include "panel/MixerLayoutPresenter.hpp"

#include "RowControlsFixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using test::browser;
using test::calls;
using test::game;
using test::music;
using Metrics = MixerLayoutPresenter::Metrics;

// ---- Pure tables -----------------------------------------------------------------------

TEST(MixerMetricsTest, FourStripsOrFewerKeepItNarrowAndMoreScrollInsteadOfWidening) {
    // Metrics holds the strip count, the width and the strips per row, in that order, the same
    // three values that stripCount(), width() and perRow() give for a live layout.
    struct Case {
        int apps;
        bool quiet;
        Metrics metrics;
    };
    // The count is the master strip, plus the apps, plus one for an open quiet strip. Up to four
    // strips keep 304 and 8; the fifth changes both to 378 and 10, however it comes about: 3 apps
    // with a quiet strip make 1 + 3 + 1 = 5, as do 4 apps without one. A negative app count is
    // taken as zero.
    const Case cases[] = {
        {0, false, {1, 304, 8}},  {0, true, {2, 304, 8}},   {3, false, {4, 304, 8}}, {3, true, {5, 378, 10}},
        {4, false, {5, 378, 10}}, {7, false, {8, 378, 10}}, {7, true, {9, 378, 10}}, {-1, false, {1, 304, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MixerLayoutPresenter::metricsFor(c.apps, c.quiet), c.metrics)
            << c.apps << " apps, quiet " << c.quiet;
}

TEST(MixerMetricsTest, ScrollingPutsAStripAtTheTrailingEdgeWithinTheContent) {
    // The arguments are the strip's trailing edge, the visible width and the content's width. The
    // offset is the edge less the visible width: 592 - 378 = 214.
    EXPECT_EQ(MixerLayoutPresenter::scrollOffset(592, 378, 592), 214);
    // Already in view, or a row that fits: no offset.
    EXPECT_EQ(MixerLayoutPresenter::scrollOffset(300, 378, 592), 0);
    // Here 290 - 304 is below zero, and so is 300 - 378 above. A negative result becomes 0, so the
    // row is not pulled away from its leading edge.
    EXPECT_EQ(MixerLayoutPresenter::scrollOffset(290, 304, 290), 0);
    // Never past the content's end.
    EXPECT_EQ(MixerLayoutPresenter::scrollOffset(700, 378, 592), 214);
}

TEST(StripTablesTest, TheMasterHelpNamesACallBeforeABreakBeforeTheEffects) {
    // The effects are passed in the first two cases as well, to show that a call or a break
    // replaces them and is not joined to them.
    const QString effects = QStringLiteral("Louder +25% \u00B7 EQ Voice");
    EXPECT_EQ(MasterStripPresenter::helpTextFor(QStringLiteral("Calls"), true, effects),
              "System volume \u00B7 others turned down for \u2068Calls\u2069");
    EXPECT_EQ(MasterStripPresenter::helpTextFor({}, true, effects),
              "System volume \u00B7 turned down after a break");
    EXPECT_EQ(MasterStripPresenter::helpTextFor({}, false, effects), "System volume \u00B7 " + effects);
    EXPECT_EQ(MasterStripPresenter::helpTextFor({}, false, {}), "System volume");
}

TEST(StripTablesTest, TheAppCaptionAndPinAndASummaryThatLeavesThePinOut) {
    using Caption = AppStripPresenter::Caption;
    // The arguments are muted and playing. Mute is decided first, so a muted app reads "Muted"
    // whether it plays or not. The flag in the caption asks for the muted colour.
    EXPECT_EQ(AppStripPresenter::captionFor(true, false), (Caption{"Muted", true}));
    EXPECT_EQ(AppStripPresenter::captionFor(true, true), (Caption{"Muted", true}));
    EXPECT_EQ(AppStripPresenter::captionFor(false, false), (Caption{"Not playing", false}));
    // An app that plays and is not muted needs no words, so its caption is empty.
    EXPECT_EQ(AppStripPresenter::captionFor(false, true), Caption{});

    // Either reason is enough, being pinned or being under the pointer; the pin hides only when
    // both are false.
    EXPECT_TRUE(AppStripPresenter::showsPinFor(true, false));
    EXPECT_TRUE(AppStripPresenter::showsPinFor(false, true));
    EXPECT_FALSE(AppStripPresenter::showsPinFor(false, false));
}

TEST(StripTablesTest, AQuietStripIsDimmedUntilHoveredAndLeavesOutALevelThatReadsFull) {
    // The rule follows the rounded percentage and not the raw level: 0.996 rounds to 100 and is
    // left out, 0.994 rounds to 99 and shows. A strip that is not quiet shows its level even at
    // 100%.
    const struct {
        bool quiet;
        float volume;
        bool shows;
    } levels[]{
        {true, 1.0f, false},  {true, 0.996f, false}, // reads 100%
        {true, 0.994f, true}, {true, 0.5f, true},    {false, 1.0f, true},
    };
    for (const auto& c : levels)
        EXPECT_EQ(AppStripPresenter::showsLevelFor(c.quiet, c.volume), c.shows)
            << "quiet " << c.quiet << ", level " << c.volume;

    // Only the order is checked here, not the exact dimming, so the look can be tuned without
    // touching this test. Hovering a quiet strip must bring it back to exactly 1.
    EXPECT_LT(AppStripPresenter::contentOpacityFor(true, false), 1);
    EXPECT_EQ(AppStripPresenter::contentOpacityFor(true, true), 1);
    EXPECT_EQ(AppStripPresenter::contentOpacityFor(false, false), 1);
}

TEST(DiagnosticsLinesTest, FormatLatencyAndHealthLines) {
    ProcessTap::Stats stats;
    // Both delays are frames divided by the rate: 512 / 48000 is 10.67 ms, shown as 11, and 480 /
    // 48000 is exactly 10 ms.
    stats.sampleRate = 48000;
    stats.bufferFrames = 512;
    stats.outputLatencyFrames = 480;
    stats.ioCycles = 1200;
    EXPECT_EQ(DiagnosticsPresenter::formatLine(stats),
              "48.0 kHz \u00B7 512 frames \u00B7 Mufflin adds ~11 ms \u00B7 output ~10 ms");
    EXPECT_EQ(DiagnosticsPresenter::healthLine(stats), "1200 cycles \u00B7 0 gaps \u00B7 0 mismatches");
    EXPECT_FALSE(DiagnosticsPresenter::warns(stats));
    // The two names are isolated one by one, so the arrow keeps its place between them whatever
    // their writing direction.
    EXPECT_EQ(DiagnosticsPresenter::routeLine("Music", "Speakers", "Built-in"),
              "\u2068Music\u2069 \u2192 \u2068Speakers\u2069 (Built-in)");

    // An unreadable rate: no division by zero.
    stats.sampleRate = 0;
    // Both delays fall back to 0 ms, while the buffer size, which needs no rate, is still shown.
    EXPECT_EQ(DiagnosticsPresenter::formatLine(stats),
              "0.0 kHz \u00B7 512 frames \u00B7 Mufflin adds ~0 ms \u00B7 output ~0 ms");

    // Any gap or mismatch warns; cycles alone never do.
    stats.ioCycles = 4000000000u;
    EXPECT_FALSE(DiagnosticsPresenter::warns(stats));
    stats.discontinuities = 1;
    EXPECT_TRUE(DiagnosticsPresenter::warns(stats));
    stats.discontinuities = 0;
    stats.frameMismatches = 2;
    EXPECT_TRUE(DiagnosticsPresenter::warns(stats));
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so a counter formatted as a
    // signed int would print a negative number here.
    EXPECT_EQ(DiagnosticsPresenter::healthLine(stats), "4000000000 cycles \u00B7 0 gaps \u00B7 2 mismatches");
}

// ---- On the model ----------------------------------------------------------------------

struct MixerTest : test::RowControlsFixture {
    // Stops the app's sound and moves the simulated clock two seconds, so that the model has taken
    // in the change before a test looks at the lists.
    void stop(int pid) {
        play(platform.server.processWithPID(pid), false);
        platform.advance(2.0);
    }
};

TEST_F(MixerTest, OpeningAQuietAppAddsAStripWidensTheLayoutAndScrollsToIt) {
    MixerLayoutPresenter layout;
    layout.setSound(&sound());
    // The spy starts after setSound(), so it counts only what the toggles below cause.
    QSignalSpy scrolls(&layout, &MixerLayoutPresenter::scrollToQuietStrip);
    // Music, Calls and Game play; Browser is quiet.
    ASSERT_EQ(layout.appCards()->count(), 3);
    // The three app cards and the master strip make four, the most that still fits the narrow
    // layout.
    EXPECT_EQ(layout.stripCount(), 4);
    EXPECT_EQ(layout.width(), 304);
    EXPECT_EQ(layout.perRow(), 8);
    EXPECT_FALSE(layout.hasQuietStrip());

    layout.toggleQuietApp(browser);
    EXPECT_TRUE(layout.hasQuietStrip());
    EXPECT_TRUE(layout.showsQuietDivider());
    // The quiet strip is the fifth, which is what moves the width to 378 and the row to 10.
    EXPECT_EQ(layout.stripCount(), 5);
    EXPECT_EQ(layout.width(), 378);
    EXPECT_EQ(layout.perRow(), 10);
    EXPECT_EQ(scrolls.count(), 1);

    // Closing it scrolls nowhere and narrows the layout again.
    layout.toggleQuietApp(browser);
    EXPECT_FALSE(layout.hasQuietStrip());
    EXPECT_FALSE(layout.showsQuietDivider());
    EXPECT_EQ(layout.width(), 304);
    EXPECT_EQ(layout.perRow(), 8);
    EXPECT_EQ(scrolls.count(), 1);

    // An id that names no quiet app: no strip, no divider, no width for it, nothing to
    // scroll to.
    layout.toggleQuietApp(music);
    // The id is kept although it gives no strip. Whether there is a quiet strip is worked out from
    // this id and the current quiet list together, which lets a strip go and return without
    // another toggle.
    EXPECT_EQ(layout.openQuietAppID(), music);
    EXPECT_FALSE(layout.hasQuietStrip());
    EXPECT_FALSE(layout.showsQuietDivider());
    EXPECT_EQ(layout.stripCount(), 4);
    EXPECT_EQ(scrolls.count(), 1);
}

TEST_F(MixerTest, WithOnlyTheMasterStripTheQuietStripNeedsNoSecondDivider) {
    // These are the three apps that play in the fixture's world; with them stopped only the master
    // strip is left.
    for (const int pid : {501, 733, 840})
        stop(pid);
    MixerLayoutPresenter layout;
    layout.setSound(&sound());
    ASSERT_EQ(layout.appCards()->count(), 0);
    EXPECT_EQ(layout.stripCount(), 1);
    EXPECT_EQ(layout.width(), 304);

    layout.toggleQuietApp(browser);
    EXPECT_TRUE(layout.hasQuietStrip());
    // The divider parts the quiet strip from the app strips, so it needs at least one app card as
    // well as an open quiet strip.
    EXPECT_FALSE(layout.showsQuietDivider());
    EXPECT_EQ(layout.stripCount(), 2);
}

TEST_F(MixerTest, AnOpenedAppThatPlaysLosesItsQuietStripAndGetsItBackWhenQuietAgain) {
    MixerLayoutPresenter layout;
    layout.setSound(&sound());
    layout.toggleQuietApp(browser);
    // Made after the toggle, so the scroll for the first opening is not counted and the count at
    // the end belongs to the strip's return.
    QSignalSpy scrolls(&layout, &MixerLayoutPresenter::scrollToQuietStrip);

    // Process 612 is the browser, the app just opened from the quiet grid.
    play(platform.server.processWithPID(612));
    platform.advance(2.0);
    EXPECT_FALSE(layout.hasQuietStrip());
    EXPECT_EQ(layout.appCards()->count(), 4);
    // Still five: the browser has moved from the quiet strip to a card of its own, 1 + 4 + 0
    // instead of 1 + 3 + 1.
    EXPECT_EQ(layout.stripCount(), 5);

    stop(612);
    // An app that stops may stay among the cards for a while before it counts as quiet, so more
    // time passes only if it is not yet in the quiet list.
    if (!layout.quietApps()->keys().contains(browser)) platform.advance(15.0);
    ASSERT_TRUE(layout.quietApps()->keys().contains(browser));
    EXPECT_TRUE(layout.hasQuietStrip());
    // The strip's return scrolls to it just as opening it by hand does, and its disappearance when
    // the app played did not scroll.
    EXPECT_EQ(scrolls.count(), 1);
}

TEST_F(MixerTest, TheAppStripLeavesThePinToItsOverlayAndWritesThroughTheModel) {
    AppStripPresenter strip;
    strip.setSound(&sound());
    AppItem& item = *vc().apps()->find(game);
    strip.setApp(&item);
    // The game plays and is not muted, so the caption is empty.
    EXPECT_EQ(strip.subtitle(), QString());
    EXPECT_EQ(strip.summary().symbol, "ellipsis");
    EXPECT_FALSE(strip.showsPin());

    QSignalSpy stripChanged(&strip, &AppStripPresenter::stripChanged);
    strip.setHovered(true);
    EXPECT_TRUE(strip.showsPin());
    strip.setHovered(false);
    // One notice for the pointer coming and one for it leaving.
    EXPECT_EQ(stripChanged.count(), 2);

    // Pinned: the pin shows without the pointer, and the summary still does not show it.
    item.togglePin();
    platform.runPending();
    EXPECT_TRUE(vc().pinnedAppIDs().contains(game));
    EXPECT_TRUE(strip.showsPin());
    EXPECT_EQ(strip.summary().symbol, "ellipsis");

    // Muted and boosted: the muted summary and "Muted" in the muted colour.
    vc().toggleBoost(QString::fromLatin1(game));
    item.toggleMute();
    platform.runPending();
    // Boost is on too, but mute comes first in the summary, since a boost cannot be heard while
    // the app is muted.
    EXPECT_EQ(strip.summary().symbol, "speaker.slash.fill");
    EXPECT_EQ(strip.subtitle(), "Muted");
    EXPECT_TRUE(strip.subtitleIsMuted());

    // A new level writes the model; the same level calls nothing.
    strip.trackMoved(0.4f);
    platform.runPending();
    EXPECT_FLOAT_EQ(vc().effectiveLevel(QString::fromLatin1(game)).volume, 0.4f);
    // The haptic ticks so far are the baseline; a scroll that lands on the level already set, 0.4,
    // must add none.
    const auto ticks = platform.haptics.performed.size();
    strip.scrolled(0.4f);
    EXPECT_EQ(platform.haptics.performed.size(), ticks);
}

TEST_F(MixerTest, TheMasterHelpFollowsACall) {
    MasterStripPresenter strip;
    strip.setSound(&sound());
    EXPECT_EQ(strip.helpText(), "System volume");
    QSignalSpy changed(&strip, &CardPresenter::changed);
    setDucking(true);
    EXPECT_EQ(strip.helpText(), "System volume \u00B7 others turned down for \u2068Calls\u2069");
    // At least one notice is required and not an exact number, because a call may change more than
    // one thing the strip shows.
    EXPECT_GE(changed.count(), 1);
}

TEST_F(MixerTest, DiagnosticsListTheTapsAndReadTheirCountersOnceASecondWhileActive) {
    DiagnosticsPresenter diagnostics;
    diagnostics.setController(&vc());
    diagnostics.setActive(true);
    // Every app is at its full level and nothing is tapped yet, so there is nothing to list.
    EXPECT_TRUE(diagnostics.isEmpty());

    // A level below full starts Music's tap; its row shows within a second.
    vc().setVolume(QString::fromLatin1(music), 0.5f);
    platform.runPending();
    platform.server.runIOCycles(3);
    platform.advance(1.0);
    ASSERT_EQ(diagnostics.rows()->count(), 1);
    // The row is a copy taken out of the model, so it has to be fetched again after each refresh
    // to see new counters.
    TapDiagnostics row = diagnostics.rows()->rows().first().item.value<TapDiagnostics>();
    // Only the start is compared; what stands in the brackets is left open.
    EXPECT_TRUE(row.route.startsWith("\u2068Music\u2069 \u2192 \u2068Speakers\u2069 ("))
        << row.route.toStdString();
    EXPECT_EQ(row.health, "3 cycles \u00B7 0 gaps \u00B7 0 mismatches");
    EXPECT_FALSE(row.warns);

    // A jump in the device's clock is a gap: the row warns at the next tick.
    platform::hal::IOCycleOptions jump;
    jump.sampleTimeJump = 4096;
    platform.server.runIOCycles(1, jump);
    // One second reaches the next reading. The cycle with the jump counts as a cycle and as a gap,
    // so 3 cycles become 4 with 1 gap.
    platform.advance(1.0);
    row = diagnostics.rows()->rows().first().item.value<TapDiagnostics>();
    EXPECT_EQ(row.health, "4 cycles \u00B7 1 gaps \u00B7 0 mismatches");
    EXPECT_TRUE(row.warns);

    // Inactive, it reads nothing more.
    diagnostics.setActive(false);
    platform.server.runIOCycles(5);
    // Three seconds would be enough for several readings; had one happened, the row would say 9
    // cycles.
    platform.advance(3.0);
    row = diagnostics.rows()->rows().first().item.value<TapDiagnostics>();
    EXPECT_EQ(row.health, "4 cycles \u00B7 1 gaps \u00B7 0 mismatches");
}

} // namespace
} // namespace mufflin
