// The volume overlay and the pointer bubble: their placement, texts and timing, with their
// windows offscreen in virtual time, and their views rendered to build/screenshots.
#include "model/HotKeys.hpp"
#include "overlay/Bubble.hpp"
#include "overlay/OverlayModule.hpp"
#include "overlay/OverlayWindow.hpp"
#include "overlay/PointerBubble.hpp"
#include "overlay/VolumeOverlay.hpp"

#include "support/TestPlatform.hpp"
#include "support/ViewHarness.hpp"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using platform::DesignRect;
using platform::ScreenArea;

// A 1440 × 900 screen with a 30-point bar on top.
const ScreenArea kScreen{{0, 0, 1440, 900}, {0, 0, 1440, 870}};

TEST(VolumeOverlay, TheLevelTextIsAWholePercentageWithHalvesAwayFromZeroOrMuted) {
    EXPECT_EQ(VolumeOverlay::levelText(0.004f, false), "0%");
    EXPECT_EQ(VolumeOverlay::levelText(0.125f, false), "13%");
    EXPECT_EQ(VolumeOverlay::levelText(0.996f, false), "100%");
    EXPECT_EQ(VolumeOverlay::levelText(0.5f, true), "Muted");
}

TEST(VolumeOverlay, HangsSixPointsUnderTheIconCentredAndTwelvePointsInsideTheScreen) {
    struct Case {
        const char* what;
        double width;
        DesignRect icon;
        DesignRect expected;
    };
    for (const Case& c : {
             // An icon in the bar above the visible area hangs from the area's top.
             Case{"centred", 240, {700, 872, 22, 24}, {711 - 120, 870 - 6 - 56, 240, 56}},
             Case{"far right", 240, {1420, 872, 22, 24}, {1440 - 12 - 240, 870 - 6 - 56, 240, 56}},
             Case{"far left, permission", 290, {0, 872, 22, 24}, {12, 870 - 6 - 56, 290, 56}},
             // An icon inside the visible area hangs from its own bottom.
             Case{"lower icon", 240, {700, 800, 22, 24}, {591, 800 - 6 - 56, 240, 56}},
             // No icon at all: the tray corner.
             Case{"no icon", 240, {}, {1440 - 12 - 240, 870 - 6 - 56, 240, 56}},
         }) {
        EXPECT_EQ(VolumeOverlay::frameFor(c.width, c.icon, {kScreen}, 0), c.expected) << c.what;
    }
    EXPECT_EQ(VolumeOverlay::widthFor(VolumeOverlay::Permission{}), 290);
    EXPECT_EQ(VolumeOverlay::widthFor(VolumeOverlay::Content{}), 240);
}

TEST(PointerBubble, PointsAtTheIconWithItsArrowKeptAwayFromTheCorners) {
    using Form = PointerBubble::Form;
    // Centred under the icon: the arrow at the bubble's middle.
    auto place = PointerBubble::placement(Form::Pointing, DesignRect{700, 872, 22, 24}, kScreen);
    EXPECT_EQ(place.frame, (DesignRect{711 - 130, 870 - 2 - 81, 260, 81}));
    EXPECT_EQ(place.arrowX, 130);
    // Near the right end: the bubble stays 12 points inside, the arrow moves right, and
    // the drawn tip never comes closer than 22 points to the edge.
    place = PointerBubble::placement(Form::Pointing, DesignRect{1425, 872, 14, 24}, kScreen);
    EXPECT_EQ(place.frame.maxX(), 1440 - 12);
    EXPECT_EQ(place.arrowX, 1432 - place.frame.x);
    const QRectF bounds = Bubble::path(QRectF(0, 0, 260, 81), place.arrowX, 9).boundingRect();
    EXPECT_EQ(bounds, QRectF(0, 0, 260, 81));
    const QPainterPath tipRegion = Bubble::path(QRectF(0, 0, 260, 81), place.arrowX, 9);
    EXPECT_TRUE(tipRegion.contains(QPointF(260 - 22, 0.5)));
    EXPECT_FALSE(tipRegion.contains(QPointF(260 - 12, 4)));
    // Hidden: centred on the whole screen, 2 points under the visible area's top, no arrow.
    place = PointerBubble::placement(Form::Hidden, std::nullopt, kScreen);
    EXPECT_EQ(place.frame, (DesignRect{720 - 170, 870 - 2 - 141, 340, 141}));
    EXPECT_FALSE(place.arrowX);
    // In a tray that does not say where: there too, shorter.
    place = PointerBubble::placement(Form::InTray, std::nullopt, kScreen);
    EXPECT_EQ(place.frame, (DesignRect{720 - 170, 870 - 2 - 113, 340, 113}));
    EXPECT_FALSE(place.arrowX);
    EXPECT_FALSE(Bubble::path(QRectF(0, 0, 340, 141), std::nullopt, 9).contains(QPointF(170, 4)));
}

TEST(PointerBubble, EachFormSaysWhereTheIconIsAndTheExplanationQuotesOnlyAWorkingShortcut) {
    using Form = PointerBubble::Form;
    const QString howToShow = "Show it by enabling the desktop's tray (for example a StatusNotifierItem or "
                              "AppIndicator extension).";
    EXPECT_EQ(PointerBubble::hiddenIconMessage(QString("Ctrl+Alt+Super+S")),
              howToShow + " Meanwhile, Ctrl+Alt+Super+S opens it.");
    EXPECT_EQ(PointerBubble::hiddenIconMessage(std::nullopt), howToShow);
    EXPECT_EQ(PointerBubble::title(Form::Pointing), "Mufflin lives here");
    EXPECT_EQ(PointerBubble::message(Form::Pointing, QString("Ctrl+S")),
              "Click the icon whenever you want to change a volume.");
    EXPECT_EQ(PointerBubble::title(Form::InTray), "Mufflin lives in the tray");
    EXPECT_EQ(PointerBubble::message(Form::InTray, QString("Ctrl+S")),
              "Click its icon in your panel's tray whenever you want to change a volume.");
    EXPECT_EQ(PointerBubble::title(Form::Hidden), "Mufflin's icon can't be seen");
    EXPECT_EQ(PointerBubble::formFor(DesignRect{1, 1, 22, 22}, false), Form::Pointing);
    EXPECT_EQ(PointerBubble::formFor(std::nullopt, true), Form::InTray);
    EXPECT_EQ(PointerBubble::formFor(std::nullopt, false), Form::Hidden);
}

class OverlayTest : public ::testing::Test {
protected:
    OverlayTest() { OverlayModule::prepareEngine(engine, platform.defaults, platform.services()); }
    test::TestPlatform platform;
    QQmlEngine engine;
};

TEST_F(OverlayTest, ARepeatedShowKeepsOneOverlayRestartsItsTimerAndRaisesAFadingOneAgain) {
    VolumeOverlay volumeOverlay(engine);
    const DesignRect icon{600, 570, 22, 24};
    volumeOverlay.show(VolumeOverlay::Content{"Music", 0, 0.5f, false}, icon, 1.2);
    EXPECT_TRUE(volumeOverlay.isShown());
    EXPECT_EQ(volumeOverlay.window().alpha(), 0);
    platform.advance(0.2);
    EXPECT_EQ(volumeOverlay.window().alpha(), 1);
    platform.advance(0.3);
    volumeOverlay.show(VolumeOverlay::Content{"Music", 0, 0.55f, false}, icon, 1.2);
    platform.advance(1.1);
    EXPECT_EQ(volumeOverlay.window().alpha(), 1) << "1.2 s after the second show, not the first";
    platform.advance(0.25);
    EXPECT_LT(volumeOverlay.window().alpha(), 1);
    EXPECT_TRUE(volumeOverlay.isShown());
    // A show during the fade-out turns it back; the fade's end then leaves it up.
    volumeOverlay.show(VolumeOverlay::Permission{}, icon, 6);
    platform.advance(0.5);
    EXPECT_TRUE(volumeOverlay.isShown());
    EXPECT_EQ(volumeOverlay.window().alpha(), 1);
    EXPECT_EQ(volumeOverlay.window().frame().width, 290);
    EXPECT_FALSE(volumeOverlay.window().isClickThrough());
    volumeOverlay.hide();
    platform.advance(0.35);
    EXPECT_FALSE(volumeOverlay.isShown());
    // A level after the notice lets clicks through again.
    volumeOverlay.show(VolumeOverlay::Content{"Music", 0, 0.5f, false}, icon, 1.2);
    EXPECT_TRUE(volumeOverlay.window().isClickThrough());
    EXPECT_EQ(volumeOverlay.window().frame().width, 240);
}

// A left click at a point of the window, as the window system hands it over once the
// window's own events (its size) have arrived.
void click(QWindow& window, QPointF at) {
    QCoreApplication::processEvents();
    QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      {});
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        {});
    QCoreApplication::sendEvent(&window, &release);
}

TEST_F(OverlayTest, AClickOnTheViewsReachesTheirOwners) {
    VolumeOverlay volumeOverlay(engine);
    QSignalSpy asked(&volumeOverlay, &VolumeOverlay::settingsRequested);
    volumeOverlay.show(VolumeOverlay::Permission{}, {600, 570, 22, 24}, 6);
    platform.advance(0.2);
    click(volumeOverlay.window(), {100, 28});
    EXPECT_EQ(asked.count(), 1) << "the permission notice leads on";
    platform.advance(0.35);
    EXPECT_FALSE(volumeOverlay.isShown());

    PointerBubble pointer(engine);
    int opened = 0;
    pointer.show(std::nullopt, true, {{0, 0, 800, 600}, {0, 0, 800, 576}}, [&] { ++opened; });
    platform.advance(0.4);
    click(pointer.window(), {40, 40});
    EXPECT_EQ(opened, 1) << "the bubble opens the panel";
}

// Only X11 gives a window an opacity of its own; elsewhere Qt would warn on every step of
// every fade, so the view fades instead.
TEST_F(OverlayTest, OffX11TheViewFadesAndTheWindowKeepsItsOpacity) {
    VolumeOverlay volumeOverlay(engine);
    volumeOverlay.show(VolumeOverlay::Content{"Music", 0, 0.5f, false}, {600, 570, 22, 24}, 1.2);
    QQuickItem* view = volumeOverlay.window().view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->opacity(), 0);
    platform.advance(0.05);
    EXPECT_GT(view->opacity(), 0);
    EXPECT_EQ(view->opacity(), volumeOverlay.window().alpha());
    platform.advance(0.3);
    EXPECT_EQ(view->opacity(), 1);
    EXPECT_EQ(volumeOverlay.window().opacity(), 1);
}

// The views, light and dark, as a person sees them.
class OverlayPictures : public ::testing::TestWithParam<bool> {
protected:
    OverlayPictures() {
        OverlayModule::prepareEngine(harness.engine(), platform.defaults, platform.services());
    }
    QString name(const char* base) const { return QString("%1-%2").arg(base, GetParam() ? "dark" : "light"); }
    // The view with these properties from the start, so the window takes its size.
    QQuickItem* load(const QString& view, const QVariantMap& properties, QObject* content = nullptr) {
        harness.setBackground(GetParam() ? QColor(40, 60, 90) : QColor(170, 200, 230));
        QString assignments;
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            const QJsonValue value = QJsonValue::fromVariant(*it);
            const QString literal =
                value.isString()
                    ? QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
                          .mid(1)
                          .chopped(1)
                    : it->toString();
            assignments += QString("; %1: %2").arg(it.key(), literal);
        }
        if (content) assignments += QStringLiteral("; content: holder.given");
        return harness.load(QString(R"(
            import QtQuick
            import Mufflin.Toolkit
            import Mufflin.Overlay
            Item {
                id: holder
                property QtObject given
                implicitWidth: view.implicitWidth + 40
                implicitHeight: view.implicitHeight + 40
                readonly property Look tone: Look { dark: %1 }
                %2 { id: view; x: 20; y: 20; width: implicitWidth; height: implicitHeight; look: holder.tone %3 }
            })")
                                .arg(GetParam() ? "true" : "false", view, assignments),
                            {{QStringLiteral("given"), QVariant::fromValue<QObject*>(content)}});
    }
    // The overlay's view, made with its content as VolumeOverlay makes it.
    QQuickItem* loadOverlay(const VolumeOverlay::Kind& kind) {
        content.set(VolumeOverlay::contentFor(kind));
        return load("VolumeOverlayView", {}, &content);
    }
    void set(const VolumeOverlay::Kind& kind) {
        content.set(VolumeOverlay::contentFor(kind));
        harness.settle();
    }

    test::TestPlatform platform;
    OverlayContent content;
    PointerContent bubble;
    test::ViewHarness harness{platform.defaults, platform.services()};
};

TEST_P(OverlayPictures, TheOverlaysKinds) {
    ASSERT_TRUE(loadOverlay(VolumeOverlay::Content{"System Output (Speakers)", 0, 0.42f, false}));
    harness.waitUntil([] { return false; }, 300);
    const QImage image = harness.shoot(name("overlay-level"));
    EXPECT_EQ(image.size(), QSize(280, 96));

    set(VolumeOverlay::Content{"A music player with a long name", 0, 0.0f, true});
    harness.waitUntil([] { return false; }, 300);
    harness.shoot(name("overlay-app-level"));

    Preset preset;
    preset.name = "Focus";
    set(VolumeOverlay::PresetSwitch{preset, 2, true, "Chosen by hand"});
    harness.shoot(name("overlay-preset"));

    ASSERT_TRUE(loadOverlay(VolumeOverlay::Permission{}));
    EXPECT_EQ(harness.shoot(name("overlay-permission")).width(), 290 + 40);
}

TEST_P(OverlayPictures, TheBubblesForms) {
    using Form = PointerBubble::Form;
    bubble.set(PointerBubble::contentFor(Form::Pointing, {{0, 0, 260, 81}, 180.0}, std::nullopt));
    ASSERT_TRUE(load("PointerBubbleView", {}, &bubble));
    QImage image = harness.shoot(name("bubble-pointing"));
    EXPECT_EQ(image.size(), QSize(300, 121));
    // The arrow's room above the body is clear except at the arrow.
    const QColor ground = image.pixelColor(5, 5);
    EXPECT_EQ(image.pixelColor(20 + 40, 20 + 3), ground);
    EXPECT_NE(image.pixelColor(20 + 180, 20 + 7), ground);

    struct Case {
        Form form;
        const char* picture;
    };
    for (const Case& c : {Case{Form::Hidden, "bubble-hidden-icon"}, Case{Form::InTray, "bubble-in-tray"}}) {
        SCOPED_TRACE(c.picture);
        const QSizeF size = PointerBubble::sizeOf(c.form);
        bubble.set(PointerBubble::contentFor(c.form, {{0, 0, size.width(), size.height()}, std::nullopt},
                                             QString("Ctrl+Alt+Super+S")));
        ASSERT_TRUE(load("PointerBubbleView", {}, &bubble));
        EXPECT_EQ(harness.shoot(name(c.picture)).size(), (size + QSizeF(40, 40)).toSize());
        QQuickItem* button = harness.item("openButton");
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        // The message and the button sit inside the bubble.
        EXPECT_LE(harness.rectOf(button).bottom(), 20 + size.height() - 6);
        QQuickItem* message = harness.item("message");
        ASSERT_NE(message, nullptr);
        EXPECT_LE(harness.rectOf(message).bottom(), harness.rectOf(button).top());
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, OverlayPictures, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

} // namespace
} // namespace mufflin
