// The panel's root with its cards, drawn in the panel window's frame from the demo scene on
// the simulated server: every named state to build/screenshots, light and dark, with a few
// facts checked on the live views.
#include "PanelViewFixture.hpp"
#include "model/AppItem.hpp"
#include "panel/AppCardPresenter.hpp"
#include "panel/CardsLayoutPresenter.hpp"
#include "panel/PanelPresenter.hpp"
#include "panel/SystemCardPresenter.hpp"
#include "platform/OutsideText.hpp"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace mufflin {
namespace {

struct CardsViewsTest : test::PanelViewFixture {
    template <class T> T* presenterOf(const QString& objectName) {
        QQuickItem* item = harness.item(objectName);
        EXPECT_NE(item, nullptr) << objectName.toStdString();
        return item ? item->property("presenter").value<T*>() : nullptr;
    }
    int appCardCount() { return harness.item("appCards")->property("count").toInt(); }
};

TEST_F(CardsViewsTest, TheCardsInTheDarkAndTheLightLook) {
    start();
    for (const bool dark : {true, false}) {
        QQuickItem* root = show(dark);
        ASSERT_TRUE(root);
        EXPECT_EQ(harness.item("root")->width(), 320);
        EXPECT_EQ(appCardCount(), vc().pinnedApps().size() + vc().playingApps().size());
        EXPECT_FALSE(harness.item("nothingPlaying")->isVisible());
        // The browser plays on the earbuds: an output card of its own.
        EXPECT_EQ(harness.item("outputCards")->property("count").toInt(), 1);
        harness.shoot(dark ? "panel-cards-dark" : "panel-cards-light");
    }
}

TEST_F(CardsViewsTest, NothingPlaying) {
    scene.silence({501, 618, 733, 840});
    start();
    show(true);
    EXPECT_EQ(appCardCount(), 0);
    EXPECT_TRUE(harness.item("nothingPlaying")->isVisible());
    EXPECT_TRUE(harness.item("quietApps")->isVisible());
    harness.shoot("panel-cards-empty");
}

TEST_F(CardsViewsTest, AQuietAppOpenedUnderTheGrid) {
    scene.silence({733, 840});
    start();
    show(true);
    auto* layout = harness.item("cards")->property("presenter").value<CardsLayoutPresenter*>();
    ASSERT_TRUE(layout);
    ASSERT_GT(layout->quietCount(), 0);
    layout->toggleQuietApp(layout->quietApps()->keys().first());
    settle();
    // The window grows with the panel, as the panel window does.
    harness.window().resize(harness.root()->size().toSize());
    settle();
    QQuickItem* opened = harness.item("openedQuietApp");
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->isVisible());
    // Every control that takes the model has it, the opened card's boost menu too.
    EXPECT_EQ(withoutTheModel(harness.item("root")), QStringList());
    harness.shoot("panel-cards-quiet-open");
}

TEST_F(CardsViewsTest, TheSystemOutputWhoseVolumeIsFixed) {
    const QJsonObject fixed{{"value", 0.5}, {"settable", false}};
    scene.changeOutput("BuiltInSpeakerDevice", {{"volume", QJsonArray{QJsonValue::Null, fixed, fixed}}});
    start();
    show(true);
    auto* mac = presenterOf<SystemCardPresenter>("macCard");
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->status(), SystemCardPresenter::Status::fixed);
    QQuickItem* track = test::ViewHarness::find(harness.item("macCard"), "track");
    ASSERT_TRUE(track);
    EXPECT_FALSE(track->isEnabled());
    EXPECT_EQ(track->opacity(), 0.5);
    harness.shoot("panel-cards-system-fixed");
}

TEST_F(CardsViewsTest, ACallTurnsTheOthersDown) {
    start();
    platform.advance(2.0);
    ASSERT_TRUE(vc().callAppName()) << "the demo's video call records";
    show(true);
    auto* mac = presenterOf<SystemCardPresenter>("macCard");
    ASSERT_TRUE(mac);
    EXPECT_EQ(mac->status(), SystemCardPresenter::Status::call);
    harness.shoot("panel-cards-call-ducking");
}

// Apps whose names carry an override, a line break or far too many words: each card's name
// keeps to one line of the usual height, in the order it was written, cut at its end.
TEST_F(CardsViewsTest, AppsWithHostileNames) {
    const QStringList names{QStringLiteral("\u202ERLO evil.exe\u202C tail"), "Line one\nLine two",
                            "An app whose name goes on and on well past its card"};
    scene.silenceAll();
    for (int i = 0; i < names.size(); ++i)
        scene.app(901 + i, 9901 + i, names[i], QStringLiteral("com.example.hostile%1").arg(i),
                  {{"playing", true}});
    start();
    show(true);
    QList<QQuickItem*> labels;
    collect(harness.item("appCards"), "appName", labels);
    ASSERT_EQ(labels.size(), names.size());
    QStringList shown;
    for (QQuickItem* label : labels) {
        shown << label->property("text").toString();
        EXPECT_EQ(label->property("lineCount").toInt(), 1);
        EXPECT_EQ(label->height(), labels.first()->height());
    }
    for (const QString& name : names)
        EXPECT_TRUE(shown.contains(platform::shownName(name))) << name.toStdString();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QQuickItem* label) { return label->property("truncated").toBool(); }));
    harness.shoot("panel-cards-hostile-names");
}

TEST_F(CardsViewsTest, TheMarshmallowLookAndTheBubblegumAccent) {
    start();
    show(false, QStringLiteral("violet"), true);
    harness.shoot("panel-cards-marshmallow");
    show(true, QStringLiteral("bubblegum"));
    harness.shoot("panel-cards-bubblegum");
}

TEST_F(CardsViewsTest, ATrackDraggedInThePanelChangesTheAppsSavedLevel) {
    start();
    show(true);
    QQuickItem* cards = harness.item("appCards");
    QQuickItem* track = nullptr;
    QList<QQuickItem*> tracks;
    collect(cards, QStringLiteral("track"), tracks);
    for (QQuickItem* item : tracks) {
        auto* card = item->parentItem();
        while (card && !card->property("presenter").value<AppCardPresenter*>())
            card = card->parentItem();
        if (card && card->property("presenter").value<AppCardPresenter*>()->app()->id() == musicPlayer)
            track = item;
    }
    ASSERT_TRUE(track);
    const QRectF rect = harness.rectOf(track);
    // Half way along the track's travel (its knob is as wide as it is thick).
    const QPointF at(rect.left() + 10 + 0.3 * (rect.width() - 20), rect.center().y());
    QTest::mousePress(&harness.window(), Qt::LeftButton, {}, at.toPoint());
    QTest::mouseRelease(&harness.window(), Qt::LeftButton, {}, at.toPoint());
    EXPECT_NEAR(vc().effectiveLevel(musicPlayer).volume, 0.3, 0.02);
}

} // namespace
} // namespace mufflin
