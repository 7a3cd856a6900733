// The panel's header, preset bar, notices, tips and footer as the panel window draws them,
// on the demo scene: each named state to build/screenshots, with a few facts checked on the
// live views.
#include "PanelViewFixture.hpp"
#include "audio/AudioPermission.hpp"
#include "panel/OutputMenu.hpp"
#include "panel/PanelFooter.hpp"
#include "panel/PresetBar.hpp"
#include "toolkit/NativeMenu.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

struct PanelPartsViewsTest : test::PanelViewFixture {
    void SetUp() override {
        PanelViewFixture::SetUp();
        settleMilliseconds = 350;
        windowFollowsPanel = true;
        // Only the music player and the game play, so the panel stays short.
        scene.silenceWhere([](int pid) { return pid != 501 && pid != 840; });
    }
    void TearDown() override { AudioPermission::shared().setState(AudioPermission::State::allowed); }
    void start() {
        PanelViewFixture::start();
        AudioPermission::shared().setState(AudioPermission::State::allowed);
    }
    void shootBoth(const QString& name) {
        for (const bool dark : {true, false}) {
            show(dark);
            harness.shoot(dark ? name : name + "-light");
        }
    }
    QQuickItem* item(const QString& name) { return harness.item(name); }
    bool showing(const QString& name) {
        QQuickItem* found = item(name);
        return found && found->isVisible() && found->opacity() > 0;
    }
    template <class T> T* presenterOf(const QString& name) {
        QQuickItem* found = item(name);
        return found ? found->property("presenter").value<T*>() : nullptr;
    }
    void store(const QString& key, const QVariant& value) {
        platform.defaults.set(key, value);
        platform.runPending();
    }
};

TEST_F(PanelPartsViewsTest, TheHeaderWithNoOutput) {
    for (const OutputDevice& device : [this] {
             start();
             return vc().devices().devices();
         }())
        platform.server.removeDevice(device.id);
    platform.runPending();
    show(true);
    auto* menu = presenterOf<OutputMenuPresenter>("outputMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->name(), "No output");
    EXPECT_EQ(menu->symbol(), "hifispeaker");
    EXPECT_TRUE(OutputMenuPresenter::menuFor(vc()).isEmpty());
    harness.shoot("header-no-output");
}

TEST_F(PanelPartsViewsTest, TheHeaderWithTheOwnSettingsDotAndItsMenu) {
    start();
    profiles().setOwnSettings(true, *profiles().currentKey());
    shootBoth("header-own-dot");
    EXPECT_TRUE(showing("ownSettingsDot"));
    // The capsule stays within 200 points, at the right edge of the header.
    const QRectF capsule = harness.rectOf(item("outputMenu"));
    const QRectF header = harness.rectOf(item("header"));
    EXPECT_LE(capsule.width(), 200);
    EXPECT_NEAR(capsule.right(), header.right(), 0.5);

    QList<QImage> shots;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        std::unique_ptr<QMenu> menu(NativeMenu::build(OutputMenuPresenter::menuFor(vc()), scheme));
        menu->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        shots << menu->grab().toImage();
        menu->close();
    }
    test::saveSheet("menu-header-outputs", shots);
}

TEST_F(PanelPartsViewsTest, ThePresetBarWithAModifiedPresetInForce) {
    start();
    show(true);
    EXPECT_FALSE(showing("presetBar")) << "no preset, no bar";
    vc().makePreset();
    const QUuid second = vc().makePreset();
    vc().makePreset();
    presets().activate(second);
    vc().setVolume(musicPlayer, 0.2f);
    shootBoth("presets-active-modified");
    EXPECT_TRUE(showing("presetBar"));
    EXPECT_TRUE(showing("savePreset"));
    EXPECT_TRUE(showing("activePresetName"));
    EXPECT_EQ(item("activePresetName")->property("text").toString(), test::isolated("Preset 2"));
}

TEST_F(PanelPartsViewsTest, TheTipsStepByStep) {
    start();
    store("panelTip", 0);
    shootBoth("tip-slider");
    EXPECT_TRUE(showing("appTipCard"));
    EXPECT_FALSE(showing("emptyTipCard"));
    EXPECT_FALSE(showing("settingsTipCard"));
    // One slider outline: around the first app card's track only.
    int outlines = 0;
    std::function<void(QQuickItem*)> count = [&](QQuickItem* under) {
        for (QQuickItem* child : under->childItems()) {
            if (child->property("shows").toBool() && child->property("tip").isValid() && child->opacity() > 0)
                ++outlines;
            count(child);
        }
    };
    count(harness.root());
    EXPECT_EQ(outlines, 1);

    store("panelTip", 1);
    shootBoth("tip-buttons");
    store("panelTip", 2);
    shootBoth("tip-settings");
    EXPECT_FALSE(showing("appTipCard"));
    EXPECT_TRUE(showing("settingsTipCard"));
    // The outline around "Settings…" keeps clear of its letters: none of it within 2 points
    // of the text.
    const QImage image = harness.render();
    const QRect text = harness.rectOf(item("settingsButton")).toAlignedRect();
    EXPECT_EQ(test::countNear(image, text.adjusted(-2, -2, 2, 2), tone.accentColor(), 60), 0);
    EXPECT_GT(test::countNear(image, text.adjusted(-7, -7, 7, 7), tone.accentColor(), 60), 40);

    // "Done" on the last step ends the tour.
    QQuickItem* done = test::ViewHarness::find(item("settingsTipCard"), "nextTip");
    ASSERT_TRUE(done);
    const QPointF at = harness.rectOf(done).center();
    QTest::mouseClick(&harness.window(), Qt::LeftButton, {}, at.toPoint());
    platform.runPending();
    EXPECT_EQ(platform.defaults.object("panelTip").toInt(), 3);
}

TEST_F(PanelPartsViewsTest, TheSliderTipWithNoAppListed) {
    // Nothing plays: the tips point at the system card.
    scene.silenceAll();
    start();
    store("panelTip", 0);
    show(true);
    EXPECT_TRUE(showing("emptyTipCard"));
    EXPECT_EQ(test::ViewHarness::find(item("emptyTipCard"), "tipTitle")->property("text"),
              "Apps appear here as they play");
    harness.shoot("tip-slider-empty");
}

TEST_F(PanelPartsViewsTest, TheNoticesAndTheErrorLine) {
    start();
    AudioPermission::shared().setState(AudioPermission::State::missing);
    shootBoth("notice-permission");
    EXPECT_TRUE(showing("permissionNotice"));
    AudioPermission::shared().setState(AudioPermission::State::allowed);
}

TEST_F(PanelPartsViewsTest, TheStuckAppNoticeWithALongName) {
    // A long name wraps rather than being cut.
    const QString longName = QStringLiteral("Extraordinarily Long Named Recording Studio Professional");
    // The game, by every name the world knows it by.
    const QByteArray renamed = scene.toJson().replace("Space Game", longName.toUtf8());
    scene = test::SceneBuilder(QJsonDocument::fromJson(renamed).object(), scene.folder());
    start();
    // Its taps start and never run: given up after two tries.
    vc().setVolume(musicPlayer, 0.5f);
    platform.advance(1.5);
    platform.advance(1.0);
    platform.advance(1.5);
    ASSERT_TRUE(vc().stuckAppName());
    shootBoth("notice-stuck-long-name");
    QQuickItem* text = item("stuckText");
    ASSERT_TRUE(text);
    EXPECT_EQ(*vc().stuckAppName(), longName);
    EXPECT_TRUE(text->property("text").toString().contains(longName));
    EXPECT_GT(text->property("lineCount").toInt(), 1);
    EXPECT_FALSE(text->property("truncated").toBool());

    // "Try Again" clears the notice.
    QTest::mouseClick(&harness.window(), Qt::LeftButton, {},
                      harness.rectOf(item("tryAgain")).center().toPoint());
    settle();
    EXPECT_FALSE(showing("stuckNotice"));
}

TEST_F(PanelPartsViewsTest, TheErrorLineOfAFailedSwitch) {
    start();
    platform.server.addFault({.call = platform::hal::SimulatedAudioServer::Call::set,
                              .object = platform::hal::kSystemObject,
                              .selector = platform::hal::kDefaultOutputDevice,
                              .status = platform::hal::kIllegalOperation});
    const OutputDevice other = vc().devices().devices().last();
    OutputMenuPresenter::choose(vc(), other.id);
    shootBoth("error-line");
    EXPECT_TRUE(showing("errorLine"));
}

TEST_F(PanelPartsViewsTest, TheFooterAsksBeforeQuitting) {
    start();
    show(true);
    auto* footer = presenterOf<PanelFooterPresenter>("footer");
    ASSERT_TRUE(footer);
    int quits = 0;
    footer->terminate = [&] { ++quits; };
    QTest::mouseClick(&harness.window(), Qt::LeftButton, {},
                      harness.rectOf(item("quitButton")).center().toPoint());
    EXPECT_TRUE(footer->isConfirmingQuit());
    harness.settle();
    harness.shoot("footer-confirm");
    QTest::mouseClick(&harness.window(), Qt::LeftButton, {},
                      harness.rectOf(item("confirmQuit")).center().toPoint());
    EXPECT_EQ(quits, 1);

    // The pin in the accent colour while it keeps the panel open. The pointer moves off the
    // footer first: the row comes back under it, and "Quit Mufflin" would show its hover.
    store("keepsPanelOpen", true);
    tone.setDark(false);
    footer->cancel();
    settle();
    EXPECT_TRUE(item("quitButton")->property("hovered").toBool());
    QTest::mouseMove(&harness.window(), QPoint(2, 2));
    settle();
    EXPECT_FALSE(item("quitButton")->property("hovered").toBool());
    harness.shoot("footer-pinned-light");
}

} // namespace
} // namespace mufflin
