// The sound pages in the settings window, rendered offscreen on the demo scene's machine:
// each named state goes to build/screenshots for a person to look at, and a few item and
// pixel facts are checked.
#include "features/OutputProfiles.hpp"
#include "model/Preferences.hpp"
#include "platform/OutsideText.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/SettingsToolkit.hpp"
#include "simulated/SimulatedWorld.hpp"
#include "toolkit/AppLook.hpp"
#include "toolkit/Look.hpp"

#include "support/FakeBoostTermsPrompter.hpp"
#include "support/SettingsViewFixture.hpp"
#include "support/ViewHarness.hpp"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

using namespace mufflin;

namespace {

// Drives the sound pages as a person would and reads the result back from three places: the QML
// items found by name, the stored sound profiles and the controller. A test puts the world in a
// state, shows a page in a light or dark theme, clicks or changes settings, checks a few
// properties and saves a picture. Tests that use the profiles or the controller before a page is
// shown call make() first. Settings written straight to the defaults go in before the page is
// shown, or are followed by refresh() before the page is read again.
struct SoundPagesViewsTest : test::SettingsViewFixture {
    QQuickItem* show(const char* page, const QString& theme) { return showPage(page, theme); }
    // Sends a real mouse click to the centre of the item, so the item has to be laid out within
    // the window at that moment. Settling afterwards lets the page react before the caller's next
    // check.
    void click(const QString& name) {
        const QPoint at = harness->rectOf(item(name)).center().toPoint();
        QTest::mouseClick(&harness->window(), Qt::LeftButton, {}, at);
        harness->settle();
    }
    // An item without a text property reads as an empty string here, so a wrong item shows up as a
    // failed comparison.
    QString text(const QString& name) { return item(name)->property("text").toString(); }
};

} // namespace

TEST_F(SoundPagesViewsTest, EQPageOnTheGlobalSettings) {
    ASSERT_TRUE(show("eq", "light"));
    EXPECT_TRUE(item("chip-moreBass")->property("isSelected").toBool()); // a new install's lift
    EXPECT_FALSE(item("customLabel")->isVisible());
    EXPECT_EQ(item("eqCurve")->property("range").toDouble(), 12);
    // The count depends on the outputs in the demo scene, so adding or removing one there changes
    // this text.
    EXPECT_EQ(text("targetCaption"), "Used by 3 outputs without their own settings.");

    // The stored profile and the chip are checked as soon as the click has settled, while the
    // curve is given time to arrive at the new mids value of 4.
    click("chip-voice");
    EXPECT_EQ(profiles().global().eq, (EQ{-3, 4, 2}));
    EXPECT_TRUE(item("chip-voice")->property("isSelected").toBool());
    EXPECT_TRUE(harness->waitUntil([&] { return item("eqCurve")->property("mids").toDouble() == 4; }));
    harness->shoot("settings-eq");
}

TEST_F(SoundPagesViewsTest, EQPageOnAnOutputWithItsOwnSettingsInTheDark) {
    make();
    // The key is taken out of an optional unchecked, so the scene must have a current output.
    const QString key = *profiles().currentKey();
    // The output gets settings of its own first; the update below then writes to that output and
    // leaves the global settings alone.
    profiles().setOwnSettings(true, key);
    profiles().update(SoundTarget::output(key), [](SoundSettings& s) {
        s.isEQOn = true;
        s.eq = EQ{6, 12, 6};
    });
    ASSERT_TRUE(show("eq", "dark"));
    // Bass 6, mids 12 and treble 6 bring the label up; on the global page, where the moreBass chip
    // is selected, it is hidden.
    EXPECT_TRUE(item("customLabel")->isVisible());
    // The bands barely overlap: a full mids lift stays within the smallest range.
    EXPECT_TRUE(harness->waitUntil([&] { return item("eqCurve")->property("mids").toDouble() == 12; }));
    EXPECT_EQ(item("eqCurve")->property("range").toDouble(), 12);
    EXPECT_TRUE(text("targetCaption").startsWith("Only for "));
    harness->shoot("settings-eq-output");
}

TEST_F(SoundPagesViewsTest, BoostPageAsksBeforeTurningOn) {
    // The prompter is declared before the object that installs it, so it is destroyed after it and
    // the installed reference stays valid throughout the test.
    test::FakeBoostTermsPrompter warning;
    ScopedBoostTermsPrompter installedWarning{warning};
    ASSERT_TRUE(show("boost", "light"));
    QQuickItem* row = item("boostSwitchRow");
    EXPECT_FALSE(row->property("isOn").toBool());
    // Raises the row's own signal instead of clicking, so the check doesn't depend on where the
    // switch is drawn.
    QMetaObject::invokeMethod(row, "toggled", Q_ARG(bool, true));
    harness->settle();
    EXPECT_EQ(warning.features(), QStringList{"boost"});
    // While the question is open nothing is stored. Only the answer below turns the boost on, and
    // the row then shows the stored state.
    EXPECT_FALSE(profiles().global().isLouder);
    warning.answer(true);
    harness->settle();
    EXPECT_TRUE(profiles().global().isLouder);
    EXPECT_TRUE(row->property("isOn").toBool());
    harness->shoot("settings-boost");
}

TEST_F(SoundPagesViewsTest, OutputsPageWithOneOutputOfItsOwn) {
    make();
    // Takes the second output, so the scene needs at least two.
    const QString phones = profiles().outputs().at(1).id;
    profiles().setOwnSettings(true, phones);
    profiles().update(SoundTarget::output(phones), [](SoundSettings& s) {
        s.isLouder = true;
        s.boostAmount = 0.25;
        s.isEQOn = true;
        s.eq = EQ{6, 0, 0};
    });
    ASSERT_TRUE(show("outputs", "light"));
    EXPECT_TRUE(item("segment-" + phones + "-own")->property("chosen").toBool());
    harness->shoot("settings-outputs");
    click("segment-" + phones + "-global");
    // Going back to the global settings removes the output's own set altogether, so the 0.25 boost
    // and the bass lift are no longer held for it.
    EXPECT_FALSE(profiles().knownOutput(phones)->own.has_value());
}

TEST_F(SoundPagesViewsTest, CallsPageWhileACallTurnsTheOthersDown) {
    // Set before the page is shown, so that the page comes up with ducking already on.
    platform.defaults.set("ducksDuringCalls", true);
    ASSERT_TRUE(show("calls", "dark"));
    refresh();
    // The app's name sits between a first-strong isolate and its closing mark, so a name written
    // right to left can't reorder the sentence around it.
    EXPECT_EQ(text("duckingStatusText"), "Turned down now for \u2068Video Calls\u2069");
    EXPECT_TRUE(item("ignoreCallApp")->isVisible());
    EXPECT_EQ(item("ignoredGroup")->opacity(), 1);
    harness->shoot("settings-calls");
    click("ignoreCallApp");
    refresh();
    EXPECT_TRUE(controller->callIgnoredAppIDs().contains("org.example.videocalls"));
    EXPECT_NE(harness->item("ignored-org.example.videocalls"), nullptr);
}

TEST_F(SoundPagesViewsTest, AppsPageWithOneRowOpen) {
    make();
    // Gives another app a changed volume and a call exception, so the picture also has a row that
    // is not at its defaults.
    controller->setIgnoresCalls(true, "org.example.spacegame");
    controller->setVolume("org.example.spacegame", 0.6f);
    ASSERT_TRUE(show("apps", "light"));
    EXPECT_FALSE(item("settings-org.example.musicplayer")->isVisible());
    click("header-org.example.musicplayer");
    EXPECT_TRUE(item("settings-org.example.musicplayer")->isVisible());
    // Nothing about this app has been changed yet, so there is nothing to reset; muting it below
    // is enough to enable the button.
    EXPECT_FALSE(item("reset-org.example.musicplayer")->isEnabled());
    harness->shoot("settings-apps");
    click("muted-org.example.musicplayer");
    EXPECT_TRUE(controller->effectiveLevel("org.example.musicplayer").isMuted);
    EXPECT_TRUE(item("reset-org.example.musicplayer")->isEnabled());
}

// Names from outside the program: an override closed within the name, one left open, a
// line break and a name far too long for its row. Each stays on its own line and reads in
// the order it was written, and the long one is cut at its end.
TEST_F(SoundPagesViewsTest, AppsPageWithHostileNames) {
    const QMap<QString, QString> names{
        {"com.example.closed", QStringLiteral("\u202ERLO evil.exe\u202C tail")},
        {"com.example.open", QStringLiteral("Player \u202Etxt.exe")},
        {"com.example.lines", "Line one\nLine two"},
        {"com.example.long", "An app whose name goes on and on, well past the room its row has for it, and "
                             "then on again for a good while longer"},
    };
    // The defaults hold the names as a variant map, so the string map is converted entry by entry.
    QVariantMap known;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        known.insert(it.key(), it.value());
    platform.defaults.set("knownAppNames", known);
    platform.defaults.set("pinnedApps", QStringList(names.keys())); // remembered, so listed
    ASSERT_TRUE(show("apps", "dark"));
    // The height of an ordinary name's row is the measure for one line, which keeps the check
    // independent of the font in use.
    const qreal oneLine = item("name-org.example.musicplayer")->height();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        QQuickItem* name = item("name-" + it.key());
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->property("text").toString(), platform::shownName(it.value()));
        EXPECT_EQ(name->property("lineCount").toInt(), 1);
        EXPECT_EQ(name->height(), oneLine);
        // Only the long name may be cut; a short one reported as truncated would mean that its row
        // has lost room.
        EXPECT_EQ(name->property("truncated").toBool(), it.key() == "com.example.long");
    }
    // U+202E is the right-to-left override. It must be gone whether or not the name closed it.
    for (const char* id : {"name-com.example.closed", "name-com.example.open"})
        EXPECT_FALSE(text(id).contains(QChar(0x202E))) << id;
    harness->shoot("settings-apps-hostile-names");
}

TEST_F(SoundPagesViewsTest, BreaksPageOffThenOn) {
    ASSERT_TRUE(show("breaks", "light"));
    // Switched off, the timeline is dimmed to half but still shows the values that would apply.
    EXPECT_EQ(item("breakTimeline")->opacity(), 0.5);
    EXPECT_EQ(text("backAt"), "Back at 40%");
    EXPECT_EQ(text("afterPicker"), "15 minutes of quiet");
    platform.defaults.set("lowersVolumeAfterBreak", true);
    platform.defaults.set("breakMinutes", 60.0);
    platform.defaults.set("breakVolume", 0.25);
    // The defaults were changed behind the open page, so it has to be refreshed before it shows
    // 25% and the 60 minutes as one hour.
    refresh();
    EXPECT_EQ(item("breakTimeline")->opacity(), 1);
    EXPECT_EQ(text("backAt"), "Back at 25%");
    EXPECT_EQ(text("afterPicker"), "1 hour of quiet");
    // The switch slides over before the picture.
    harness->waitUntil([] { return false; }, 400);
    harness->shoot("settings-breaks");
}

TEST_F(SoundPagesViewsTest, BreaksPageInTheDark) {
    platform.defaults.set("lowersVolumeAfterBreak", true);
    ASSERT_TRUE(show("breaks", "dark"));
    harness->shoot("settings-breaks-dark");
}
