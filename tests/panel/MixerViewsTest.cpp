// The panel's mixer and diagnostics, drawn in the panel window's frame from the demo scene
// on the simulated server: every named state to build/screenshots, with a few facts
// checked on the live views (widths, dividers, the quiet strip's percentage, the pin, the
// scroll to an opened quiet strip, the layout switched live).
#include "PanelViewFixture.hpp"
#include "model/AppItem.hpp"
#include "panel/AppStripPresenter.hpp"
#include "panel/DiagnosticsPresenter.hpp"
#include "panel/MixerLayoutPresenter.hpp"
#include "panel/PanelVisibility.hpp"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

struct MixerViewsTest : test::PanelViewFixture {
    void SetUp() override {
        PanelViewFixture::SetUp();
        scene.saved("popoverLayout", "mixer");
        windowFollowsPanel = true;
    }
    void TearDown() override { PanelVisibility::shared().setOpen(false); }
    // Three more apps that play, for a row longer than the panel.
    void addPlayers() {
        const char* names[] = {"Radio", "Podcasts", "Synth Studio"};
        for (int i = 0; i < 3; ++i)
            scene.app(300 + i, 3000 + i, names[i], QStringLiteral("org.example.extra%1").arg(i),
                      {{"playing", true}});
        // And one that is quiet, to open from the grid.
        scene.app(310, 3100, "Notes", "org.example.notes");
    }
    MixerLayoutPresenter* mixer() {
        QQuickItem* item = harness.item("mixer");
        EXPECT_TRUE(item) << "no mixer";
        return item ? item->property("presenter").value<MixerLayoutPresenter*>() : nullptr;
    }
    // The strips' presenters under an item, in the order they were made.
    static QList<AppStripPresenter*> strips(QQuickItem* under) {
        QList<QQuickItem*> captions;
        collect(under, QStringLiteral("caption"), captions);
        QList<AppStripPresenter*> found;
        for (QQuickItem* caption : captions)
            for (QQuickItem* item = caption; item; item = item->parentItem())
                if (auto* presenter = item->property("presenter").value<AppStripPresenter*>()) {
                    found << presenter;
                    break;
                }
        return found;
    }
    // A named child of the strip whose presenter is given.
    static QQuickItem* partOf(QQuickItem* under, AppStripPresenter* presenter, const QString& name) {
        QList<QQuickItem*> parts;
        collect(under, name, parts);
        for (QQuickItem* part : parts)
            for (QQuickItem* item = part; item; item = item->parentItem())
                if (item->property("presenter").value<AppStripPresenter*>() == presenter) return part;
        return nullptr;
    }
    double rootWidth() { return harness.item("root")->width(); }
};

TEST_F(MixerViewsTest, TheDemoInTheDarkAndTheLightLook) {
    start();
    for (const bool dark : {true, false}) {
        ASSERT_TRUE(show(dark));
        // Four apps play: five strips, the wider layout, padded by the panel.
        ASSERT_TRUE(mixer());
        EXPECT_EQ(mixer()->appCards()->count(), 4);
        EXPECT_EQ(rootWidth(), 378 + 24);
        EXPECT_FALSE(harness.item("quietDivider")->isVisible());
        harness.shoot(dark ? "mixer-demo" : "mixer-demo-light");
    }
}

TEST_F(MixerViewsTest, NothingPlaying) {
    scene.silence({501, 618, 733, 840});
    start();
    ASSERT_TRUE(show(true));
    EXPECT_EQ(mixer()->appCards()->count(), 0);
    EXPECT_EQ(rootWidth(), 304 + 24);
    EXPECT_TRUE(harness.item("quietApps")->isVisible());
    harness.shoot("mixer-empty");
}

TEST_F(MixerViewsTest, SevenAppsScrollAndAnOpenedQuietStripIsScrolledTo) {
    addPlayers();
    start();
    ASSERT_TRUE(show(true));
    ASSERT_EQ(mixer()->appCards()->count(), 7);
    EXPECT_EQ(rootWidth(), 378 + 24);
    QQuickItem* row = harness.item("stripRow");
    EXPECT_GT(row->property("contentWidth").toDouble(), row->width());
    EXPECT_EQ(row->property("contentX").toDouble(), 0);
    harness.shoot("mixer-7-apps");

    // The quiet strip comes at the end, after a divider of its own, and the row scrolls to
    // it; it is dimmed and at full level shows no percentage, while the same level among
    // the apps shows.
    ASSERT_GT(mixer()->quietCount(), 0);
    mixer()->toggleQuietApp(mixer()->quietApps()->keys().first());
    settle();
    EXPECT_TRUE(harness.item("quietDivider")->isVisible());
    const double end = row->property("contentWidth").toDouble() - row->width();
    EXPECT_NEAR(row->property("contentX").toDouble(), end, 0.5);
    QQuickItem* quiet = harness.item("quietStrip");
    const QList<AppStripPresenter*> quietStrips = strips(quiet);
    ASSERT_EQ(quietStrips.size(), 1);
    // Every control that takes the model has it, the quiet strip's boost menu too.
    EXPECT_EQ(withoutTheModel(harness.item("root")), QStringList());
    EXPECT_TRUE(quietStrips.first()->isQuiet());
    EXPECT_EQ(quietStrips.first()->app()->name(), "Notes");
    EXPECT_FLOAT_EQ(quietStrips.first()->app()->volume(), 1.0f);
    EXPECT_EQ(partOf(quiet, quietStrips.first(), "percent")->opacity(), 0);
    EXPECT_LT(partOf(quiet, quietStrips.first(), "caption")->parentItem()->opacity(), 1);
    for (AppStripPresenter* strip : strips(harness.item("appStrips"))) {
        if (strip->app()->volume() != 1.0f) continue;
        QQuickItem* percent = partOf(harness.item("appStrips"), strip, "percent");
        EXPECT_EQ(percent->property("text").toString(), "100%");
        EXPECT_EQ(percent->opacity(), 1);
        EXPECT_EQ(partOf(harness.item("appStrips"), strip, "caption")->parentItem()->opacity(), 1);
    }
    harness.shoot("mixer-quiet-open");

    // Under the pointer it is as bright as the others.
    QTest::mouseMove(&harness.window(), harness.rectOf(quiet).center().toPoint());
    settle();
    EXPECT_EQ(partOf(quiet, quietStrips.first(), "caption")->parentItem()->opacity(), 1);
    harness.shoot("mixer-quiet-open-hover");
    QTest::mouseMove(&harness.window(), QPoint(2, 2));
    tone.setDark(false);
    settle();
    harness.shoot("mixer-quiet-open-light");
}

TEST_F(MixerViewsTest, ThePinShowsOnAPinnedStripAndOnTheStripUnderThePointer) {
    start();
    vc().setPinned(PanelPlacement::pinned, QString::fromLatin1(musicPlayer));
    platform.runPending();
    ASSERT_TRUE(show(false));
    QQuickItem* list = harness.item("appStrips");
    const QList<AppStripPresenter*> all = strips(list);
    ASSERT_GE(all.size(), 3);
    AppStripPresenter* pinned = all.first();
    ASSERT_EQ(pinned->app()->id(), musicPlayer);
    AppStripPresenter* hovered = all.at(2);
    EXPECT_TRUE(partOf(list, pinned, "pin")->isVisible());
    EXPECT_FALSE(partOf(list, hovered, "pin")->isVisible());
    hovered->setHovered(true);
    settle();
    EXPECT_TRUE(partOf(list, hovered, "pin")->isVisible());
    EXPECT_EQ(partOf(list, hovered, "pin")->width(), 16);
    EXPECT_FALSE(partOf(list, all.at(1), "pin")->isVisible());
    harness.shoot("mixer-hover-pin");
}

TEST_F(MixerViewsTest, TheMarshmallowLook) {
    start();
    ASSERT_TRUE(show(false, QStringLiteral("graphite"), true));
    harness.shoot("mixer-marshmallow");
}

TEST_F(MixerViewsTest, TheStoredLayoutSwitchesLive) {
    start();
    ASSERT_TRUE(show(true));
    EXPECT_TRUE(harness.item("mixer"));
    platform.defaults.set(QStringLiteral("popoverLayout"), QStringLiteral("cards"));
    settle();
    EXPECT_FALSE(harness.item("mixer"));
    EXPECT_TRUE(harness.item("cards"));
    EXPECT_EQ(rootWidth(), 320);
    // A value that names no layout reads as the cards.
    platform.defaults.set(QStringLiteral("popoverLayout"), QStringLiteral("grid"));
    settle();
    EXPECT_TRUE(harness.item("cards"));
    platform.defaults.set(QStringLiteral("popoverLayout"), QStringLiteral("mixer"));
    settle();
    EXPECT_TRUE(harness.item("mixer"));
    EXPECT_EQ(rootWidth(), 378 + 24);
}

TEST_F(MixerViewsTest, DiagnosticsUnderTheCards) {
    scene.saved("popoverLayout", "cards").saved("showsDiagnostics", true);
    start();
    // Two taps, one of which has seen a gap in the device's clock.
    vc().setVolume(QString::fromLatin1(musicPlayer), 0.6f);
    platform.runPending();
    platform.server.runIOCycles(40);
    platform::hal::IOCycleOptions jump;
    jump.sampleTimeJump = 4096;
    platform.server.runIOCycles(1, jump);
    vc().setVolume(QStringLiteral("org.example.spacegame"), 0.8f);
    platform.runPending();
    platform.server.runIOCycles(12);
    PanelVisibility::shared().setOpen(true);
    for (const bool dark : {true, false}) {
        ASSERT_TRUE(show(dark));
        QQuickItem* diagnostics = harness.item("diagnostics");
        ASSERT_TRUE(diagnostics);
        EXPECT_TRUE(diagnostics->isVisible());
        auto* presenter = diagnostics->property("presenter").value<DiagnosticsPresenter*>();
        ASSERT_TRUE(presenter);
        EXPECT_TRUE(presenter->isActive());
        EXPECT_GE(presenter->rows()->count(), 2);
        harness.shoot(dark ? "diagnostics" : "diagnostics-light");
    }
    // Switched off, the block goes and the list stops.
    platform.defaults.set(QStringLiteral("showsDiagnostics"), false);
    settle();
    EXPECT_FALSE(harness.item("diagnostics")->isVisible());
    EXPECT_FALSE(
        harness.item("diagnostics")->property("presenter").value<DiagnosticsPresenter*>()->isActive());
}

} // namespace
} // namespace mufflin
