// The row controls drawn: folded and open clusters on the panel's app cards, status lines,
// preset icons and the boost warning, each state to build/screenshots in the light and the
// dark look, with a few facts checked on the pictures and on the live views.
#include "model/AppListModel.hpp"
#include "toolkit/BoostTerms.hpp"
#include "toolkit/Look.hpp"
#include "toolkit/WidgetLook.hpp"

#include "RowControlsFixture.hpp"
#include "support/ViewHarness.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <functional>
#include <initializer_list>
#include <utility>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using test::browser;
using test::calls;
using test::game;
using test::music;
using test::pixel;

// These two apps are not part of the shared scene; the fixture's SetUp below adds them.
constexpr const char* radio = "org.example.radio";
constexpr const char* notes = "org.example.notes";

// The panel's app cards, one per entry of `cards` ({key, app}), on a light and a dark
// panel side by side; each card is named after its side and key ("dark-muted").
const char* const kCards = R"(
Row {
    id: root
    property VolumeController controller
    property SoundModel sound
    property var cards
    property string accent
    Repeater {
        model: [false, true]
        delegate: Rectangle {
            id: panel
            required property var modelData
            readonly property Look tone: Look { dark: panel.modelData; accent: root.accent }
            width: 320; height: column.implicitHeight + 20
            color: tone.windowBackground
            Column {
                id: column
                x: 10; y: 10; spacing: 6
                Repeater {
                    model: root.cards
                    delegate: AppCard {
                        required property var modelData
                        objectName: (panel.modelData ? "dark-" : "light-") + modelData.key
                        width: 300
                        app: modelData.app
                        controller: root.controller
                        sound: root.sound
                        look: panel.tone
                    }
                }
            }
        }
    }
})";

// The harness is a member of the derived struct, so it is constructed after the platform it
// borrows from and destroyed before it. It is constructed ahead of SetUp, and so before any scene
// is loaded.
struct RowViewsTest : test::RowControlsFixture {
    test::ViewHarness harness{platform.defaults, platform.services()};

    // Two quiet apps more, so each folded summary has a card of its own.
    void SetUp() override {
        // The apps must be added before the base SetUp, which loads the scene and builds the model
        // from it. Neither is marked as playing.
        scene.app(105, 850, "Radio", radio, {{"icon", "icons/podcasts.svg"}})
            .app(106, 860, "Notes", notes, {{"icon", "icons/text-editor.svg"}});
        RowControlsFixture::SetUp();
    }
    // The root item of every QML text given to load() has to declare `controller` and `sound`,
    // even where it makes no use of them, because both are set on it here. They travel as plain
    // QObject pointers, which QML converts to the declared property types. Entries under these
    // names in `properties` are replaced.
    QQuickItem* load(const QString& qml, QVariantMap properties = {}) {
        properties.insert("controller", QVariant::fromValue(static_cast<QObject*>(&vc())));
        properties.insert("sound", QVariant::fromValue(static_cast<QObject*>(&sound())));
        return harness.load(test::ViewHarness::withImports(qml), properties);
    }
    // The real cards of these apps, keyed, as the model lists the apps now.
    QQuickItem* loadCards(std::initializer_list<std::pair<const char*, const char*>> keyedApps,
                          const char* accent) {
        // The key ends up in the card's object name, behind "light-" or "dark-", and that is how
        // the tests find the card again. One key therefore stands for two cards, one on each
        // panel.
        QVariantList cards;
        for (const auto& [key, id] : keyedApps)
            cards << QVariantMap{{"key", key}, {"app", QVariant::fromValue(vc().apps()->find(id))}};
        return load(kCards, {{"cards", cards}, {"accent", accent}});
    }
    // An unknown name is reported here with its text, which a failed colour count further on would
    // not tell.
    QRectF rect(const QString& name) {
        QQuickItem* item = harness.item(name);
        EXPECT_NE(item, nullptr) << name.toStdString();
        return harness.rectOf(item);
    }
    // The first item under the card, in the tree's order, named `name` or made from the QML
    // type `name` (the card names only some of its buttons).
    QQuickItem* inCard(const QString& card, const char* name) {
        // The search goes depth first and stops at the first match. An item is tested before its
        // children, so of two nested matches the outer one is returned. The card itself is not
        // tested, only what lies under it.
        QQuickItem* found = nullptr;
        const std::function<void(QQuickItem*)> search = [&](QQuickItem* under) {
            for (QQuickItem* child : under->childItems()) {
                if (found) return;
                // For a type defined in QML the class name is the type's name, then "_QMLTYPE_"
                // and a number that can change from run to run, so only the beginning is compared.
                // Including the "_QMLTYPE_" part keeps a type from matching another whose name
                // merely starts the same way.
                if (child->objectName() == QLatin1String(name) ||
                    QByteArray(child->metaObject()->className()).startsWith(QByteArray(name) + "_QMLTYPE_"))
                    found = child;
                else
                    search(child);
            }
        };
        if (QQuickItem* root = harness.item(card)) search(root);
        // A miss is reported but null is still returned, so a caller that reads properties from
        // the result checks it first.
        EXPECT_NE(found, nullptr) << (card + " " + name).toStdString();
        return found;
    }
    // Opening through the cluster's own `fold` object lets several clusters be open in one
    // picture, which a single pointer could not do. Both `fold` and `press` are looked up by name
    // at run time: the compiler does not notice when either is renamed.
    void open(const QString& card) {
        QObject* fold = inCard(card, "cluster")->property("fold").value<QObject*>();
        ASSERT_NE(fold, nullptr);
        QMetaObject::invokeMethod(fold, "press");
    }
};

TEST_F(RowViewsTest, ClusterSummaries) {
    // Each app gets one state of its own, so each folded cluster has one thing to sum up; Notes is
    // left as it is and shows the ellipsis.
    vc().toggleMute(music);
    setDucking(true); // Calls records: a call
    vc().toggleBoost(game);
    vc().toggleEQ(browser);
    vc().setPinned(PanelPlacement::pinned, radio);
    // Work the changes have queued is run before the cards are made, so they are built from the
    // settled state.
    platform.runPending();
    ASSERT_TRUE(loadCards({{"muted", music},
                           {"call", calls},
                           {"boost", game},
                           {"eq", browser},
                           {"pinned", radio},
                           {"plain", notes}},
                          "violet"));
    const QImage image = harness.shoot("cluster-summaries");
    for (bool dark : {false, true}) {
        // This Look gets the same two settings as the one in the panel's QML, darkness and accent,
        // so the expected colours come from the same source as the drawn ones and no colour value
        // is written down here.
        Look tone;
        tone.setDark(dark);
        tone.setAccent(Accent::violet);
        const QString side = dark ? "dark-" : "light-";
        // A probe pairs the key of a card with the colour its summary symbol should have.
        struct Probe {
            const char* key;
            QColor symbol;
        };
        for (const Probe& probe : {Probe{"muted", tone.muted()}, Probe{"call", tone.yellow()},
                                   Probe{"boost", tone.orange()}, Probe{"eq", tone.teal()},
                                   Probe{"pinned", tone.accentColor()}, Probe{"plain", tone.secondary()}}) {
            SCOPED_TRACE((side + probe.key).toStdString());
            // The cluster's place in the window is also its place in the picture, so the symbol is
            // looked for inside the cluster alone and the rest of the card cannot add matches. The
            // tint is first laid over the panel's background, since a translucent colour reaches
            // the picture already mixed. Three matching pixels are enough, which suits the thin
            // ellipsis.
            const QRectF cluster = harness.rectOf(inCard(side + probe.key, "cluster"));
            EXPECT_EQ(cluster.width(), 24) << "folded to one button";
            // The summary's symbol is drawn in its tint (the ellipsis is three small dots).
            EXPECT_GT(test::countNear(image, cluster.toRect(),
                                      test::over(probe.symbol, tone.windowBackground()), 24),
                      2);
        }
    }
}

TEST_F(RowViewsTest, ClusterExpanded) {
    // Calls records in this scene, so with ducking on it counts as a call. The pin, the route and
    // the mute and EQ on Music put several buttons into their active look for the picture.
    setDucking(true);
    vc().setPinned(PanelPlacement::pinned, calls);
    vc().setRoute(device("earbuds"), calls);
    vc().toggleMute(music);
    vc().toggleEQ(music);
    platform.runPending();
    ASSERT_TRUE(loadCards({{"calls", calls}, {"music", music}}, "bubblegum"));
    for (const char* card : {"light-calls", "light-music", "dark-calls", "dark-music"})
        open(card);
    harness.waitUntil([&] { return harness.rectOf(inCard("light-calls", "cluster")).width() > 150; });
    harness.settle();
    harness.shoot("cluster-expanded");

    // Calls uses the microphone: its call button takes room; Music's takes none.
    EXPECT_TRUE(inCard("light-calls", "CallButton")->isVisible());
    EXPECT_FALSE(inCard("light-music", "CallButton")->isVisible());
    // A button is 24 wide and the gap between two is 6. Calls shows five buttons, 120 + 24 = 144,
    // and Music four, 96 + 18 = 114. A hidden call button that still held its place would make the
    // two equal.
    EXPECT_NEAR(harness.rectOf(inCard("light-calls", "cluster")).width(), 5 * 24 + 4 * 6, 0.5);
    EXPECT_NEAR(harness.rectOf(inCard("light-music", "cluster")).width(), 4 * 24 + 3 * 6, 0.5);

    // Louder going on from elsewhere bounces Music's boost button.
    QQuickItem* boost = inCard("light-music", "BoostMenu");
    ASSERT_NE(boost, nullptr);
    // The property is a counter and not a flag. It is still 0 here, so neither loading the card
    // nor opening the cluster has set off a bounce.
    EXPECT_EQ(boost->property("bounce").toInt(), 0);
    // The change goes through the controller and not through the button, as it would from another
    // part of the program. The button has to notice it by itself.
    vc().toggleBoost(music);
    EXPECT_EQ(boost->property("bounce").toInt(), 1);
    EXPECT_EQ(boost->property("symbol").toString(), "bolt.fill");
}

// The pointer as the window reports it: over the margin the cluster opens, a click there
// reaches what lies beneath, and the cluster folds a quarter of a second after it left.
TEST_F(RowViewsTest, TheClusterFollowsThePointerAndLetsClicksThrough) {
    // The MouseArea fills the window and is declared before the cluster, so it lies beneath it.
    // Its counter tells whether a click passed through. The cluster sits at (150, 28), and the
    // points used below are measured from there.
    QQuickItem* root = load(R"(
Rectangle {
    property VolumeController controller
    property SoundModel sound
    property int clicksBeneath: 0
    width: 240; height: 80; color: "white"
    MouseArea { anchors.fill: parent; onClicked: parent.clicksBeneath++ }
    ActionCluster {
        id: cluster
        objectName: "cluster"
        x: 150; y: 28
        PinButton { objectName: "pin"; target: "Music" }
        MuteButton { target: "Music" }
    }
})");
    ASSERT_NE(root, nullptr);
    QQuickItem* cluster = harness.item("cluster");
    QQuickWindow& window = harness.window();
    const auto expanded = [&] { return cluster->property("expanded").toBool(); };
    // The pointer starts well away from the cluster, so the next move is a real entry.
    QTest::mouseMove(&window, QPoint(10, 10));
    harness.settle();
    ASSERT_FALSE(expanded());

    // The point is (160, 23): the cluster's top edge is at 28 and the margin reaches up to 20.
    const QPoint margin(160, 28 - 5); // above the cluster, inside its 8-point margin
    QTest::mouseMove(&window, margin);
    harness.settle();
    EXPECT_TRUE(expanded());
    // The margin notices hovering but must not take presses, or it would swallow clicks meant for
    // whatever lies around the cluster on a card.
    QTest::mouseClick(&window, Qt::LeftButton, {}, margin);
    harness.settle();
    EXPECT_EQ(root->property("clicksBeneath").toInt(), 1);

    // At x = 10 the pointer is 140 points left of the cluster, far outside the margin, so the
    // delay before folding starts here.
    QTest::mouseMove(&window, QPoint(10, 70));
    harness.settle();
    // The delay runs on the platform's fake clock, so it does not depend on how fast the test
    // runs. After 0.2 seconds the quarter second is not over and the cluster is open; another 0.1
    // makes 0.3 and it has folded.
    platform.advance(0.2);
    EXPECT_TRUE(expanded());
    platform.advance(0.1);
    EXPECT_FALSE(expanded());

    // A click on the folded summary opens it without any hover.
    const QPointF summary = harness.rectOf(harness.item("summary")).center();
    // The summary can only be clicked while the cluster is folded, which the check above has made
    // sure of.
    QTest::mouseClick(&window, Qt::LeftButton, {}, summary.toPoint());
    harness.settle();
    EXPECT_TRUE(expanded());
    EXPECT_EQ(root->property("clicksBeneath").toInt(), 1) << "the summary took its click";
}

TEST_F(RowViewsTest, AppStatusBadges) {
    // Seven lines show a status and the eighth shows icons. Keys that an entry leaves out are
    // undefined in QML, and "!!" turns them into false. A line is 18 high with a gap of 6, hence 8
    // * 24 and 20 for the margins. In the line of icons, pid 840 is Game, the running app without
    // an icon, so it shows the placeholder, and Podcasts is installed but not running, so it is
    // looked up by its id.
    ASSERT_TRUE(load(R"(
Row {
    property VolumeController controller
    property SoundModel sound
    Repeater {
        model: [false, true]
        delegate: Rectangle {
            id: panel
            required property var modelData
            width: 300; height: 8 * 24 + 20
            color: graphite.windowBackground
            readonly property Look graphite: Look { dark: panel.modelData }
            readonly property Look bubblegum: Look { dark: panel.modelData; accent: "bubblegum" }
            Column {
                x: 12; y: 10; spacing: 6
                Repeater {
                    model: [
                        { key: "playing", playing: true },
                        { key: "muted", playing: true, muted: true },
                        { key: "muted-bubblegum", playing: true, muted: true, bubblegum: true },
                        { key: "quiet", playing: false },
                        { key: "boosted", playing: true, boosted: true },
                        { key: "routed", playing: true, output: "Earbuds" },
                        { key: "long", playing: false, boosted: true, output: "Living Room Display With A Long Name" },
                        { key: "icons", icons: true }
                    ]
                    delegate: Row {
                        required property var modelData
                        spacing: 8
                        height: 18
                        AppStatus {
                            visible: !modelData.icons
                            objectName: (panel.modelData ? "dark-" : "light-") + modelData.key
                            width: 230
                            anchors.verticalCenter: parent.verticalCenter
                            look: modelData.bubblegum ? panel.bubblegum : panel.graphite
                            isPlaying: !!modelData.playing; isMuted: !!modelData.muted; isBoosted: !!modelData.boosted
                            output: modelData.output || ""
                        }
                        AppIcon { visible: !!modelData.icons; pid: 501; size: 18; look: panel.graphite }
                        AppIcon { visible: !!modelData.icons; pid: 612; size: 18; look: panel.graphite }
                        KnownAppIcon { visible: !!modelData.icons; app: ({ id: "org.example.podcasts", isRunning: false, pid: 0 }); size: 18; look: panel.graphite }
                        AppIcon { objectName: (panel.modelData ? "dark-" : "light-") + "placeholder"; visible: !!modelData.icons; pid: 840; size: 18; look: panel.graphite }
                    }
                }
            }
        }
    }
})"));
    const QImage image = harness.shoot("app-status-badges");
    for (bool dark : {false, true}) {
        const QString side = dark ? "dark-" : "light-";
        // These match the two Looks of each panel: one keeps the default accent, the other has
        // bubblegum.
        Look graphite, bubblegum;
        graphite.setDark(dark);
        bubblegum.setDark(dark);
        bubblegum.setAccent(Accent::bubblegum);
        SCOPED_TRACE(side.toStdString());
        const QColor background = graphite.windowBackground();
        // "Muted" is the quiet grey, red with bubblegum.
        EXPECT_GT(test::countNear(image, rect(side + "muted").toRect(),
                                  test::over(graphite.muted(), background), 30),
                  5);
        // The red is compared as it is, without laying it over the background.
        EXPECT_GT(test::countNear(image, rect(side + "muted-bubblegum").toRect(), bubblegum.muted(), 30), 5);
        // The same red must be absent from the ordinary muted line. Without this check, a red that
        // leaked into every accent would go unnoticed.
        EXPECT_EQ(test::countNear(image, rect(side + "muted").toRect(), bubblegum.muted(), 30), 0);
        // The long status stays on its line, within its width.
        const QRectF line = rect(side + "long");
        QQuickItem* output = nullptr;
        // The label is looked for among the children of the status item's first child, so this
        // loop depends on how AppStatus is nested. If another level is added there, the assertion
        // below fails although the picture may be right.
        for (QQuickItem* child : harness.item(side + "long")->childItems().first()->childItems())
            if (child->objectName() == "output") output = child;
        ASSERT_NE(output, nullptr);
        // Half a point is allowed for rounding. The width alone would not prove much, since a
        // short text fits as well, so `truncated` confirms that the text really was too long and
        // was cut.
        EXPECT_LE(harness.rectOf(output).right(), line.right() + 0.5);
        EXPECT_TRUE(output->property("truncated").toBool());
        // The placeholder is drawn in the secondary colour.
        EXPECT_GT(test::countNear(image, rect(side + "placeholder").toRect(),
                                  test::over(graphite.secondary(), background), 40),
                  3);
    }
}

TEST_F(RowViewsTest, PresetIcons) {
    // Each panel has a line of active presets over a line of inactive ones, with the same eleven
    // entries, and an icon is named after its panel, line and index, as in "dark-off-7". Each icon
    // takes 24 and a gap of 10, hence 11 * 34 for the width. Entries 7 and 8 are the same app and
    // differ only in `dims`; entry 9 names an app the scene does not have. The checks below go by
    // index, so a new entry belongs at the end.
    ASSERT_TRUE(load(R"(
Column {
    property VolumeController controller
    property SoundModel sound
    Repeater {
        model: [false, true]
        delegate: Rectangle {
            id: panel
            required property var modelData
            readonly property Look tone: Look { dark: panel.modelData }
            width: 11 * 34 + 20; height: 2 * 34 + 16
            color: tone.windowBackground
            Column {
                x: 10; y: 8; spacing: 6
                Repeater {
                    model: [true, false]
                    delegate: Row {
                        id: line
                        required property var modelData
                        spacing: 10
                        Repeater {
                            model: [
                                { kind: "number", value: "", number: 1 },
                                { kind: "number", value: "", number: 7 },
                                { kind: "number", value: "", number: 50 },
                                { kind: "number", value: "", number: 51 },
                                { kind: "number", value: "", number: 128 },
                                { kind: "symbol", value: "moon.fill", number: 2 },
                                { kind: "symbol", value: "mic.fill", number: 3 },
                                { kind: "app", value: "org.example.podcasts", number: 4, dims: true },
                                { kind: "app", value: "org.example.podcasts", number: 4, dims: false },
                                { kind: "app", value: "org.example.nowhere", number: 9 },
                                { kind: "symbol", value: "gamecontroller.fill", number: 5 }
                            ]
                            delegate: PresetIcon {
                                required property var modelData
                                required property int index
                                objectName: (panel.modelData ? "dark-" : "light-") + (line.modelData ? "on-" : "off-") + index
                                look: panel.tone
                                preset: ({ iconKind: modelData.kind, iconValue: modelData.value })
                                number: modelData.number
                                isActive: line.modelData
                                dimsWhenOff: !!modelData.dims
                                size: 24
                            }
                        }
                    }
                }
            }
        }
    }
})"));
    const QImage image = harness.shoot("preset-icons");
    for (bool dark : {false, true}) {
        Look tone;
        tone.setDark(dark);
        const QString side = dark ? "dark-" : "light-";
        SCOPED_TRACE(side.toStdString());
        const QColor background = tone.windowBackground();
        // The badge is lime when on and secondary when off.
        EXPECT_GT(test::countNear(image, rect(side + "on-2").toRect(), tone.lime(), 12), 40);
        EXPECT_GT(test::countNear(image, rect(side + "off-2").toRect(),
                                  test::over(tone.secondary(), background), 12),
                  40);
        // The dimmed app icon has no colour left; the one that does not dim keeps it.
        const QRectF dimmed = rect(side + "off-7");
        const QColor grey = pixel(image, dimmed.center());
        // In a grey, red and blue are equal; the allowance of 6 covers rounding and smoothing.
        EXPECT_NEAR(grey.red(), grey.blue(), 6);
        const QColor full = pixel(image, rect(side + "off-8").center());
        EXPECT_GT(full.red() - full.green(), 40) << "the violet of the podcasts icon";
    }
}

// ---- The boost warning -------------------------------------------------------------------

QMessageBox* openQuestion() {
    // Visibility matters as well as type: a box that has been answered can remain among the
    // top-level widgets until its deletion is carried out, and it must not be taken for the open
    // one. Null means that no question is showing.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

TEST_F(RowViewsTest, BoostWarning) {
    QList<QImage> shots;
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // The name of the feature goes into both the question and the button, so "EQ" gives "Turn
        // on EQ?" and "Turn on EQ".
        std::unique_ptr<QMessageBox> question(makeBoostTermsQuestion("EQ", scheme));
        // The unique_ptr owns the box here. If the box also deleted itself on closing, it would be
        // freed twice.
        question->setAttribute(Qt::WA_DeleteOnClose, false);
        EXPECT_EQ(question->text(), "Turn on EQ?");
        const QList<QAbstractButton*> buttons = question->buttons();
        QStringList texts;
        for (QAbstractButton* button : buttons)
            texts << button->text();
        // Sorting makes the comparison independent of the order in which the box lists its
        // buttons.
        texts.sort();
        EXPECT_EQ(texts, (QStringList{"Cancel", "Turn on EQ"}));
        // The default button answers Return and the escape button answers Escape. The test of the
        // live alert below presses both keys.
        EXPECT_EQ(question->defaultButton()->text(), "Turn on EQ");
        EXPECT_EQ(question->escapeButton()->text(), "Cancel");
        // show() does not wait for an answer as exec() would, so the box can be grabbed and
        // dropped without one.
        question->show();
        QCoreApplication::processEvents();
        shots << question->grab().toImage();
    }
    test::saveSheet("boost-warning", shots);
    // The pictures are in the order of the loop, light first. The pixel is taken near the top
    // edge, above the text, so it is background.
    EXPECT_GT(shots[0].pixelColor(shots[0].width() / 2, 4).lightness(), 200);
    EXPECT_LT(shots[1].pixelColor(shots[1].width() / 2, 4).lightness(), 70);
}

// A window that counts the presses it is given.
struct PressCounter : QWindow {
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(RowViewsTest, TheAlertIsModalToTheWindowThatAskedAndAnswersWithoutBlocking) {
    PressCounter asking, other;
    // Both windows are on screen before the question is asked, so the only difference between them
    // is which one is passed to ask().
    for (PressCounter* window : {&asking, &other}) {
        window->resize(120, 80);
        window->show();
    }
    // The result is the window's running total and not the effect of this one click.
    const auto click = [](PressCounter& window) {
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(20, 20));
        return window.presses;
    };

    // The real prompter is used here, not the fake one the fixture installs, because the box
    // itself is being tested.
    AlertBoostTermsPrompter alert;
    // The optional tells "not answered yet" from "answered no", which a plain bool could not.
    std::optional<bool> answer;
    alert.ask("boost", &asking, [&](bool yes) { answer = yes; });
    EXPECT_FALSE(answer) << "asking returns before the answer";
    QMessageBox* question = openQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), "Turn on boost?");
    // The window that asked takes no clicks while it waits; the program's others do.
    EXPECT_EQ(click(asking), 0);
    EXPECT_EQ(click(other), 1);
    // Escape cancels, and the window takes clicks again.
    QTest::keyClick(question, Qt::Key_Escape);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
    // The total is 1 and not 2, so the click made while the question was open was dropped and not
    // kept for later.
    EXPECT_EQ(click(asking), 1);

    // Return turns on.
    answer.reset();
    // There is no asking window this time, and the question must appear all the same.
    alert.ask("boost", nullptr, [&](bool yes) { answer = yes; });
    question = openQuestion();
    ASSERT_NE(question, nullptr);
    QTest::keyClick(question, Qt::Key_Return);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(*answer);
    // Deferred deletions normally wait for an event loop to run them, and the test body has none.
    // They are carried out here so that no closed box is left over for a later test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace mufflin
