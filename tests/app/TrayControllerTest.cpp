// The tray icon with fakes of the tray and the outside-click watch, on the simulated
// machine in virtual time, the panel window offscreen: the icon and its badge, the close
// state machine with its guard, keeping the panel open, the settings' preview, the
// panel's placement and its growth.
#include "app/TrayController.hpp"
#include "app/Application.hpp"
#include "app/FittingHostingView.hpp"
#include "app/PanelWindow.hpp"
#include "app/Updater.hpp"
#include "audio/AudioPermission.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "model/VolumeController.hpp"
#include "overlay/PointerBubble.hpp"
#include "overlay/VolumeOverlay.hpp"
#include "panel/PanelVisibility.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/update/UpdateController.hpp"
#include "platform/windowing/DesktopMap.hpp"
#include "toolkit/AppLook.hpp"
#include "toolkit/Palette.hpp"

#include "platform/tray/StatusNotifierItem.hpp"
#include "support/DesktopSession.hpp"
#include "support/FakeDesktop.hpp"
#include "support/SceneBuilder.hpp"
#include "support/SessionBus.hpp"
#include "support/TestPlatform.hpp"
#include "support/TrayHost.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQuickItem>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using platform::DesignRect;
using platform::WindowLevel;

// A root view whose natural height the test sets.
QQuickItem* sizedRootView(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem { implicitWidth: 360; implicitHeight: 200 }", QUrl());
    return qobject_cast<QQuickItem*>(component.create());
}

class TrayControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A later run: the welcome window is not what these tests look at.
        ASSERT_TRUE(test::SceneBuilder::musicPlaying().welcomeSeen().load(platform));
        // Stored from an earlier run: never kept across launches.
        platform.defaults.set("keepsPanelOpen", true);
        delegate.statusItemFactory = [this](SoundModel& sound, platform::UserDefaults& store,
                                            std::function<void()> openSettings) {
            return std::make_unique<TrayController>(
                sound, store, std::move(openSettings), desktop.make(),
                [](QQmlEngine& engine, SoundModel&, std::function<void()>) { return sizedRootView(engine); });
        };
        delegate.applicationStartUp();
        item = delegate.statusItemController();
        ASSERT_NE(item, nullptr);
        platform.advance(1);
    }

    PanelWindow& panel() { return item->panel(); }
    test::FakeTrayIcon& tray() { return *desktop.tray; }
    void store(const QString& key, const QVariant& value) {
        platform.defaults.set(key, value);
        platform.runPending();
    }
    int closes() const { return int(platform.capture.messages("StatusItem").count("Panel closed")); }
    bool logged(const char* message) const { return platform.capture.contains("StatusItem", message); }
    // Lets the guard against the click that closed the panel run out.
    void pastTheGuard() { platform.advance(TrayController::reopenGuard + 0.01); }
    void open() {
        pastTheGuard();
        item->togglePanel();
        ASSERT_TRUE(panel().isShown());
    }
    DesignRect frame() { return panel().frame(); }

    test::TestPlatform platform;
    AppLook look;
    ScopedAppLook installedLook{look};
    test::FakeDesktop desktop;
    Application delegate{platform.defaults, platform.services()};
    TrayController* item = nullptr;
};

TEST_F(TrayControllerTest, StartsWithTheIconNamedAndThePanelNeitherShownNorKeptOpen) {
    EXPECT_EQ(tray().toolTip, "Mufflin");
    ASSERT_EQ(tray().images.size(), 2);
    EXPECT_EQ(tray().images[0].size(), QSize(22, 22));
    EXPECT_EQ(tray().images[1].size(), QSize(44, 44));
    EXPECT_EQ(platform.defaults.boolValue("keepsPanelOpen"), false);
    EXPECT_FALSE(panel().isShown());
    EXPECT_FALSE(panel().keepsOpen());
    EXPECT_EQ(panel().level(), WindowLevel::popUpMenu);
    EXPECT_EQ(panel().style(), PanelBackground::frosted);
    EXPECT_FALSE(PanelVisibility::shared().isOpen());
}

TEST(TrayIconStyle, TheSpeakerSymbolFollowsTheOutputsLevel) {
    struct Case {
        float volume;
        bool muted;
        const char* symbol;
    };
    for (const Case& c : {Case{0.05f, false, "speaker.fill"}, Case{0.1f, false, "speaker.wave.1.fill"},
                          Case{0.4f, false, "speaker.wave.2.fill"}, Case{0.7f, false, "speaker.wave.3.fill"},
                          Case{0.8f, true, "speaker.slash.fill"}, Case{0, false, "speaker.slash.fill"},
                          Case{0.39f, false, "speaker.wave.1.fill"}})
        EXPECT_EQ(trayicon::speakerSymbol(c.volume, c.muted), c.symbol) << c.volume;
}

TEST_F(TrayControllerTest, TheIconIsDrawnAgainOnlyWhenItsStyleSymbolOrBadgeChanges) {
    const int before = item->iconRenderCount();
    store("menuBarIcon", "speaker");
    EXPECT_EQ(item->shownIcon().symbol, "speaker.wave.2.fill");
    EXPECT_TRUE(tray().themedName.isEmpty()) << "no themed icon follows the output's level";
    EXPECT_EQ(item->iconRenderCount(), before + 1);
    EXPECT_EQ(tray().imageSets, item->iconRenderCount());

    auto& devices = delegate.volumeController()->devices();
    const auto setVolume = [&](float volume) {
        devices.setVolume(devices.defaultDeviceID(), true, volume);
        platform.runPending();
    };
    setVolume(0.55f); // the same symbol: no drawing at all
    EXPECT_EQ(item->iconRenderCount(), before + 1);
    setVolume(0.75f);
    EXPECT_EQ(item->shownIcon().symbol, "speaker.wave.3.fill");
    EXPECT_EQ(item->iconRenderCount(), before + 2);
    devices.setMuted(true, devices.defaultDeviceID());
    platform.runPending();
    EXPECT_EQ(item->shownIcon().symbol, "speaker.slash.fill");

    // Any other setting leaves the icon alone; back to the wave drops the symbol.
    store("scrollSpeed", 2.0);
    EXPECT_EQ(item->iconRenderCount(), before + 3);
    store("menuBarIcon", "wave");
    EXPECT_EQ(item->shownIcon().style, TrayIconStyle::wave);
    EXPECT_TRUE(item->shownIcon().symbol.isEmpty());
    EXPECT_EQ(item->iconRenderCount(), before + 4);
    store("menuBarIcon", "faders");
    EXPECT_EQ(tray().themedName, "app.mufflin.Mufflin-faders-symbolic");
}

// Whatever the tray's colour, one of the two inks stands out from it by at least 3:1; the
// tray's own colour for icons comes first, and the desktop's look decides only when the tray
// tells nothing.
TEST(TrayIconInk, StandsOutFromWhatTheIconSitsOn) {
    using trayicon::inkFor;
    QList<QColor> backgrounds;
    for (int level = 0; level <= 255; level += 5)
        backgrounds << QColor(level, level, level);
    backgrounds << QColor(0x3c, 0x3b, 0x37) << QColor(0x31, 0x36, 0x3b) << QColor(0x04, 0x1b, 0x27)
                << QColor(0xaa, 0x44, 0x00) << QColor(0x33, 0x66, 0xcc) << QColor(0x77, 0x77, 0x77);
    for (const QColor& behind : backgrounds)
        for (bool darkDesktop : {false, true})
            EXPECT_GE(contrastRatio(inkFor({std::nullopt, behind}, darkDesktop), behind), 3)
                << behind.name().toStdString();
    EXPECT_EQ(inkFor({std::nullopt, QColor(Qt::black)}, false), trayicon::lightInk());
    EXPECT_EQ(inkFor({std::nullopt, QColor(Qt::white)}, true), trayicon::darkInk());

    EXPECT_EQ(inkFor({QColor(255, 204, 0), QColor(Qt::white)}, true), QColor(255, 204, 0));
    EXPECT_EQ(inkFor({}, true), trayicon::lightInk());
    EXPECT_EQ(inkFor({}, false), trayicon::darkInk());

    // A tray known to keep its bar dark: the light ink, whatever the desktop's look.
    EXPECT_EQ(inkFor({.dark = true}, false), trayicon::lightInk());
    EXPECT_EQ(inkFor({.background = QColor(Qt::white), .dark = true}, false), trayicon::darkInk());

    // A rim of the other ink only where the tray tells no colour.
    using trayicon::rimFor;
    EXPECT_EQ(rimFor({.dark = true}, trayicon::lightInk()), trayicon::darkInk());
    EXPECT_EQ(rimFor({}, trayicon::lightInk()), trayicon::darkInk());
    EXPECT_EQ(rimFor({}, trayicon::darkInk()), trayicon::lightInk());
    EXPECT_EQ(rimFor({std::nullopt, QColor(Qt::black)}, trayicon::lightInk()), std::nullopt);
    EXPECT_EQ(rimFor({QColor(255, 204, 0), std::nullopt}, QColor(255, 204, 0)), std::nullopt);
}

TEST_F(TrayControllerTest, TheInkFollowsWhatTheIconSitsOnElseTheDesktopsLookWithARim) {
    platform.appearance.setSystemDark(true);
    EXPECT_EQ(item->shownIcon().ink, trayicon::lightInk());
    EXPECT_EQ(item->shownIcon().rim, trayicon::darkInk());
    const int before = item->iconRenderCount();

    // A white tray on a dark desktop: the tray wins, and its pictures are drawn again.
    tray().sitOn({std::nullopt, QColor(Qt::white)});
    EXPECT_EQ(item->shownIcon().ink, trayicon::darkInk());
    EXPECT_EQ(item->shownIcon().rim, std::nullopt);
    EXPECT_EQ(item->iconRenderCount(), before + 1);
    EXPECT_EQ(tray().images.last(), trayicon::render(item->shownIcon(), 44));
    platform.appearance.setSystemDark(false);
    EXPECT_EQ(item->iconRenderCount(), before + 1) << "the same ink: nothing drawn";

    tray().sitOn({QColor(255, 204, 0), QColor(Qt::white)});
    EXPECT_EQ(item->shownIcon().ink, QColor(255, 204, 0));

    // The tray tells nothing any more: the desktop's look again, with the rim; a tray known
    // for its dark bar gets the light ink on the light desktop, still with the rim.
    tray().sitOn({});
    EXPECT_EQ(item->shownIcon().ink, trayicon::darkInk());
    EXPECT_EQ(item->shownIcon().rim, trayicon::lightInk());
    tray().sitOn({.dark = true});
    EXPECT_EQ(item->shownIcon().ink, trayicon::lightInk());
    EXPECT_EQ(item->shownIcon().rim, trayicon::darkInk());
}

TEST_F(TrayControllerTest, TheBadgeShowsExactlyWhileThePermissionIsMissing) {
    auto& permission = AudioPermission::shared();
    const int before = item->iconRenderCount();
    EXPECT_EQ(tray().themedName, "app.mufflin.Mufflin-symbolic");
    permission.setState(AudioPermission::State::missing);
    EXPECT_TRUE(item->hasPermissionBadge());
    // The installed themed icon has no badge: a tray that draws it would hide the dot.
    EXPECT_TRUE(tray().themedName.isEmpty());
    permission.setState(AudioPermission::State::missing);
    item->updatePermissionBadge(true);
    EXPECT_EQ(item->iconRenderCount(), before + 1) << "one badge, drawn once";
    // The dot sits in the top-right corner, in the warning colour.
    const QColor dot = tray().images[1].pixelColor(34, 12);
    EXPECT_GT(dot.red(), 150);
    EXPECT_LT(dot.blue(), 100);
    permission.setState(AudioPermission::State::allowed);
    EXPECT_FALSE(item->hasPermissionBadge());
    EXPECT_EQ(tray().images[1].pixelColor(34, 12).alpha(), 0);
    EXPECT_EQ(tray().themedName, "app.mufflin.Mufflin-symbolic");
    EXPECT_EQ(item->iconRenderCount(), before + 2);
}

// Every way the panel closes: each runs the close bookkeeping once, and a click on the icon
// right after it is taken for the click that caused it.
TEST_F(TrayControllerTest, EveryCloseRunsItsBookkeepingOnceAndGuardsAgainstTheClickThatCausedIt) {
    QWindow elsewhere; // another window, to take the focus
    const std::vector<std::pair<const char*, std::function<void()>>> paths{
        {"icon clicked", [&] { tray().click(); }},
        {"clicked outside", [&] { desktop.outsideClicks->press(QPointF(5, 500)); }},
        // Through the frame's own view, as a press there arrives once the window has its size.
        {"margin",
         [&] {
             QCoreApplication::processEvents();
             QTest::mousePress(&panel(), Qt::LeftButton, {}, QPoint(3, 40));
         }},
        {"Esc",
         [&] {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&panel(), &esc);
         }},
        {"focus lost",
         [&] {
             elsewhere.show();
             elsewhere.requestActivate();
             QCoreApplication::processEvents();
         }},
        {"opening settings", [&] { item->closePanel("opening settings"); }},
    };
    for (const auto& [path, close] : paths) {
        SCOPED_TRACE(path);
        open();
        EXPECT_TRUE(PanelVisibility::shared().isOpen());
        EXPECT_TRUE(desktop.outsideClicks->isRunning());
        const int before = closes();
        close();
        EXPECT_FALSE(panel().isShown());
        EXPECT_EQ(closes(), before + 1);
        EXPECT_FALSE(PanelVisibility::shared().isOpen());
        EXPECT_FALSE(desktop.outsideClicks->isRunning());
        EXPECT_EQ(item->lastClosed(), platform.scheduler.now());

        platform.advance(0.29);
        platform.capture.clear();
        tray().click();
        EXPECT_FALSE(panel().isShown());
        EXPECT_TRUE(logged("Ignoring icon click that just closed the panel"));
    }
    // Closing a hidden panel only says so.
    const int before = closes();
    item->closePanel("clicked outside");
    panel().close();
    panel().cancelOperation();
    EXPECT_EQ(closes(), before);
    EXPECT_TRUE(logged("Closing panel: clicked outside"));
}

TEST_F(TrayControllerTest, AClickOnAnEmptySpotOfThePanelOrOnTheIconIsNotAClickOutside) {
    tray().frame = QRect(600, 0, 22, 24);
    open();
    panel().handleUnclaimedPress(QPointF(100, 40));
    desktop.outsideClicks->press(QPointF(610, 10));
    EXPECT_TRUE(panel().isShown());
}

TEST_F(TrayControllerTest, KeptOpenThePanelFloatsAndOnlyTheIconAndEscCloseIt) {
    store("keepsPanelOpen", true);
    EXPECT_TRUE(panel().keepsOpen());
    EXPECT_EQ(panel().level(), WindowLevel::floating);
    open();
    desktop.outsideClicks->press(QPointF(5, 500));
    panel().handleUnclaimedPress(QPointF(3, 40));
    panel().resignKey();
    EXPECT_TRUE(panel().isShown());
    tray().click();
    EXPECT_FALSE(panel().isShown());
    EXPECT_TRUE(logged("Closing panel: icon clicked"));

    open();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel(), &esc);
    EXPECT_FALSE(panel().isShown());

    store("keepsPanelOpen", false);
    EXPECT_FALSE(panel().keepsOpen());
    EXPECT_EQ(panel().level(), WindowLevel::popUpMenu);
}

TEST_F(TrayControllerTest, APreviewShowsThePanelFloatingUntilItEndsAndThenTheSettingDecides) {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(Preferences::panelPreview, true);
    EXPECT_TRUE(item->isPreviewing());
    EXPECT_TRUE(panel().isShown());
    EXPECT_TRUE(panel().keepsOpen());
    EXPECT_EQ(panel().level(), WindowLevel::floating);
    EXPECT_TRUE(PanelVisibility::shared().isOpen());
    // A preview watches no clicks outside: the user is busy in the settings window.
    EXPECT_FALSE(desktop.outsideClicks->isRunning());
    panel().resignKey();
    EXPECT_TRUE(panel().isShown());

    // A new background while previewing: rebuilt in place.
    const DesignRect before = frame();
    store("panelBackground", "solid");
    EXPECT_EQ(panel().style(), PanelBackground::solid);
    EXPECT_EQ(frame(), before);

    center.post(Preferences::panelPreview, false);
    EXPECT_FALSE(item->isPreviewing());
    EXPECT_FALSE(panel().isShown());
    EXPECT_TRUE(logged("Closing panel: done choosing a background"));
    EXPECT_EQ(panel().level(), WindowLevel::popUpMenu);

    // With the panel kept open by setting, the end of a preview leaves it shown.
    store("keepsPanelOpen", true);
    pastTheGuard();
    center.post(Preferences::panelPreview, true);
    center.post(Preferences::panelPreview, false);
    EXPECT_FALSE(item->isPreviewing());
    EXPECT_TRUE(panel().isShown());
    EXPECT_TRUE(panel().keepsOpen());
    EXPECT_EQ(panel().level(), WindowLevel::floating);
    // Ending what is not running does nothing.
    item->endPreview();
    EXPECT_TRUE(panel().isShown());
}

TEST_F(TrayControllerTest, APreviewOfAShownPanelKeepsItsWatchOnClicksOutside) {
    open();
    platform::NotificationCenter::defaultCenter().post(Preferences::panelPreview, true);
    EXPECT_TRUE(desktop.outsideClicks->isRunning());
    platform::NotificationCenter::defaultCenter().post(Preferences::panelPreview, false);
    EXPECT_FALSE(panel().isShown());
}

// The offscreen screen is 800 × 600 with nothing reserved: the visible area is all of it.
TEST_F(TrayControllerTest, ThePanelHangsUnderTheIconsFrameOrTheClickedPointOrTheTrayCorner) {
    const platform::DesktopMap desktopMap = platform::DesktopMap::current();
    const auto logical = [&] { return desktopMap.toLogical(frame()).toRect(); };
    // Where the tray tells the icon's frame: 12 points inside the right edge, 6 under it.
    tray().frame = QRect(600, 0, 22, 24);
    open();
    EXPECT_EQ(logical(), QRect(800 - 12 - 360 - 24, 24 + 6 - 4, 360 + 48, 200 + 36));
    tray().click();

    // Where only the click is known: a 22-point square around it.
    tray().frame.reset();
    pastTheGuard();
    tray().click(QPoint(200, 10));
    ASSERT_TRUE(panel().isShown());
    EXPECT_EQ(logical(), QRect(200 - 11 - 24, 10 + 11 + 6 - 4, 408, 236));
    EXPECT_EQ(item->iconFrame().width, 22);
    tray().click();

    // A tray that knows no position sends the origin: that is no point to hang from.
    pastTheGuard();
    tray().click(QPoint(0, 0));
    EXPECT_EQ(logical().topLeft(), QPoint(200 - 11 - 24, 10 + 11 + 6 - 4));
}

TEST_F(TrayControllerTest, WithNoIconAtAllTheBubbleExplainsAndItsButtonOpensThePanelAtTheTrayCorner) {
    tray().kind_ = platform::TrayIcon::Kind::none;
    EXPECT_TRUE(item->iconFrame().isZero());
    item->introduceIcon();
    EXPECT_TRUE(logged("Introducing the hidden icon"));
    EXPECT_TRUE(item->pointer().isIconHidden());
    EXPECT_FALSE(panel().isShown());
    item->pointer().activate();
    ASSERT_TRUE(panel().isShown());
    const QRect logical = platform::DesktopMap::current().toLogical(frame()).toRect();
    EXPECT_EQ(logical, QRect(800 - 12 - 360 - 24, 6 - 4, 408, 236));
}

TEST_F(TrayControllerTest, ThePanelGrowsSmoothlyUnderAFixedTopOnlyWhileItShows) {
    QQuickItem* root = item->hostingView().rootView();
    ASSERT_NE(root, nullptr);
    open();
    const DesignRect start = frame();
    root->setImplicitHeight(240);
    platform.runPending();
    EXPECT_TRUE(panel().isAnimating());
    platform.advance(0.14);
    const DesignRect midway = frame();
    EXPECT_LT(midway.y, start.y);
    EXPECT_GT(midway.y, start.y - 40);
    EXPECT_EQ(midway.maxY(), start.maxY());
    platform.advance(0.15);
    EXPECT_FALSE(panel().isAnimating());
    EXPECT_EQ(frame().y, start.y - 40);
    EXPECT_EQ(frame().height, start.height + 40);
    EXPECT_EQ(frame().maxY(), start.maxY());
    // A report of the size it already has starts nothing, nor does a fraction of a pixel.
    item->placePanel(true);
    root->setImplicitHeight(240.3);
    platform.runPending();
    EXPECT_FALSE(panel().isAnimating());

    // Hidden, the new size applies at once.
    tray().click();
    root->setImplicitHeight(180);
    platform.runPending();
    EXPECT_FALSE(panel().isAnimating());
    EXPECT_EQ(frame().height, 180 + 36);
}

TEST_F(TrayControllerTest, TheBackgroundFollowsTheSettingsAndIsRebuiltOnlyOnAChange) {
    open();
    const DesignRect before = frame();
    store("theme", "marshmallow");
    EXPECT_EQ(panel().style(), PanelBackground::marshmallow);
    EXPECT_EQ(panel().frameStyle().backgroundValue(), PanelBackground::marshmallow);
    EXPECT_EQ(frame(), before);
    store("theme", "dark");
    store("panelBackground", "tinted");
    EXPECT_EQ(panel().style(), PanelBackground::tinted);
}

TEST_F(TrayControllerTest, TheIconsMiddleClickAndWheelReachTheirRoutes) {
    auto& devices = delegate.volumeController()->devices();
    tray().scroll(-240, Qt::Vertical);
    platform.runPending();
    EXPECT_FLOAT_EQ(devices.outputVolume(), 0.48f);
    tray().middleClick();
    platform.runPending();
    EXPECT_TRUE(devices.isOutputMuted());
    EXPECT_TRUE(item->volumeOverlay().isShown());
    EXPECT_FALSE(panel().isShown());
    // Without a tray showing it, the icon takes nothing.
    tray().kind_ = platform::TrayIcon::Kind::none;
    tray().scroll(240, Qt::Vertical);
    platform.runPending();
    EXPECT_FLOAT_EQ(devices.outputVolume(), 0.48f);
}

// The icon's own menu, for the trays that show one: the panel first, as a tray that shows
// the menu on a click leads there, then the settings window and quitting (both chosen in
// the real program, end to end).
TEST_F(TrayControllerTest, TheIconsMenuLeadsToThePanelFirst) {
    QStringList texts;
    for (const auto& entry : tray().menu)
        texts << (entry.text.isEmpty() ? "---" : entry.text);
    EXPECT_EQ(texts, QStringList({"Open Mufflin", "Settings…", "---", "Quit Mufflin"}));
    tray().menu[0].action();
    EXPECT_TRUE(panel().isShown());
    tray().menu[0].action();
    EXPECT_TRUE(panel().isShown()) << "chosen again, it stays open";
}

TEST_F(TrayControllerTest, TheStartUpsRequestsReachThePanel) {
    // A second launch opens it.
    delegate.openPanel();
    EXPECT_TRUE(panel().isShown());

    // What opening the settings window asks of the panel: whether it stays open, and to close.
    EXPECT_FALSE(delegate.statusItem.keepsPanelOpen());
    delegate.statusItem.closePanel("opening settings");
    EXPECT_FALSE(panel().isShown());
    EXPECT_TRUE(logged("Closing panel: opening settings"));
    store("keepsPanelOpen", true);
    EXPECT_TRUE(delegate.statusItem.keepsPanelOpen());
    store("keepsPanelOpen", false);

    // After the welcome window the icon introduces itself a moment later.
    delegate.welcomeDidFinish();
    platform.advance(Application::introductionDelay - 0.01);
    EXPECT_FALSE(item->pointer().isShown());
    platform.advance(0.02);
    EXPECT_TRUE(item->pointer().isShown());
}

// The real tray item on a private session bus, with the tests' tray: what the desktop's tray
// does reaches the controller.
TEST(StatusNotifierItem, RegistersWithTheTrayAndTheTraysClicksReachTheStatusItem) {
    test::SessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
    test::TestPlatform platform;
    ASSERT_TRUE(test::SceneBuilder::musicPlaying().welcomeSeen().load(platform));
    AppLook look;
    ScopedAppLook installedLook{look};
    test::TrayHost host(bus.connect("tray"));
    ASSERT_TRUE(host.isServing());
    Application delegate{platform.defaults, platform.services()};
    QPointer<platform::StatusNotifierItem> sni;
    delegate.statusItemFactory = [&](SoundModel& sound, platform::UserDefaults& store,
                                     std::function<void()> openSettings) {
        auto tray =
            std::make_unique<platform::StatusNotifierItem>(bus.connect("program"), "mufflin", "Mufflin");
        sni = tray.get();
        return std::make_unique<TrayController>(
            sound, store, std::move(openSettings),
            TrayController::Desktop{std::move(tray), std::make_unique<test::FakeOutsideClicks>(),
                                    std::make_unique<platform::FakeHotKeyRegistrar>()});
    };
    delegate.applicationStartUp();
    TrayController& item = *delegate.statusItemController();
    const auto waitUntil = [&](const std::function<bool()>& condition) {
        return test::DesktopSession::waitUntil([&] {
            platform.runPending();
            return condition();
        });
    };
    ASSERT_TRUE(waitUntil([&] { return host.lastItem() == sni->serviceName(); }));
    ASSERT_TRUE(waitUntil([&] { return sni->isShown(); }));

    // What the tray reads: the name, a click that activates, the icon at both sizes.
    EXPECT_EQ(host.property(sni->serviceName(), "Title").toString(), "Mufflin");
    EXPECT_EQ(host.property(sni->serviceName(), "ItemIsMenu").toBool(), false);
    platform::StatusNotifierToolTip tip;
    host.property(sni->serviceName(), "ToolTip").value<QDBusArgument>() >> tip;
    EXPECT_EQ(tip.title, "Mufflin");
    const QImage icon = host.largestPixmap(sni->serviceName());
    EXPECT_EQ(icon, trayicon::render(item.shownIcon(), 44).convertToFormat(QImage::Format_ARGB32));

    // A click opens the panel and the next closes it; one more at once is the click that
    // closed it (no time passes here).
    host.activate(sni->serviceName(), 400, 10);
    EXPECT_TRUE(waitUntil([&] { return item.panel().isShown(); }));
    EXPECT_EQ(item.iconFrame().width, 22);
    host.activateTimes(sni->serviceName(), 400, 10, 2);
    EXPECT_TRUE(waitUntil([&] {
        return platform.capture.contains("StatusItem", "Ignoring icon click that just closed the panel");
    }));
    EXPECT_FALSE(item.panel().isShown());
    // The context menu's request does what a click does.
    platform.advance(TrayController::reopenGuard + 0.01);
    host.contextMenu(sni->serviceName(), 400, 10);
    EXPECT_TRUE(waitUntil([&] { return item.panel().isShown(); }));

    auto& devices = delegate.volumeController()->devices();
    host.secondaryActivate(sni->serviceName(), 400, 10);
    EXPECT_TRUE(waitUntil([&] { return devices.isOutputMuted(); }));
    host.wheelUp(sni->serviceName());
    EXPECT_TRUE(waitUntil([&] { return devices.outputVolume() > 0.5f && !devices.isOutputMuted(); }));

    // The item's own menu, for a tray that shows it on a click (GNOME's): its first entry
    // opens the panel.
    item.closePanel("test");
    platform.advance(TrayController::reopenGuard + 0.01);
    const auto menu = host.menu(sni->serviceName());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->children.size(), 4);
    EXPECT_EQ(menu->children[0].properties.value("label").toString(), "Open Mufflin");
    host.chooseInMenu(sni->serviceName(), menu->children[0].id);
    EXPECT_TRUE(waitUntil([&] { return item.panel().isShown(); }));

    // The tray going away and coming back (a panel restarting) gets the item again.
    host.stop();
    ASSERT_TRUE(waitUntil([&] { return !sni->isShown(); }));
    host.restart();
    EXPECT_TRUE(waitUntil([&] { return host.lastItem() == sni->serviceName() && sni->isShown(); }));
}

// waybar passes the point inside its icon's button, which says nothing of where the icon is;
// a point beyond an icon's box, or from another tray, is a place on the screen.
TEST(StatusNotifierItem, AClickKeepsItsPointOnlyWhereItCanBeWhereTheIconIs) {
    struct Case {
        const char* program;
        QPoint point;
        bool kept;
    };
    for (const Case& c : {Case{"waybar", {6, 10}, false}, Case{"waybar", {63, 63}, false},
                          Case{"waybar", {1895, 10}, true}, Case{"waybar", {6, 1070}, true},
                          Case{"swaybar", {6, 10}, true}, Case{"plasmashell", {6, 10}, true}})
        EXPECT_EQ(platform::StatusNotifierItem::isScreenPoint(c.program, c.point), c.kept)
            << c.program << " " << c.point.x() << "," << c.point.y();
}

// Each call is read by the traits of the tray that makes it, not of the watcher's owner (on
// Plasma that is kded): over the bus, waybar's click in its own icon gives no point though the
// watcher is another program's, and the token it handed over just before goes with that click.
TEST(StatusNotifierItem, AClickIsReadByTheTrayThatSentItWithTheTokenItHandedOver) {
    test::SessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
    test::TrayHost host(bus.connect("tray"));
    platform::StatusNotifierItem item(bus.connect("program"), "mufflin", "Mufflin");
    item.findHost = [] { return platform::StatusNotifierItem::Host{0, "kded5"}; };
    QString traced;
    item.findCaller = [&](const QString& caller) {
        traced = caller;
        return platform::StatusNotifierItem::Host{1, "waybar"};
    };
    ASSERT_TRUE(test::DesktopSession::waitUntil([&] { return item.isShown(); }));
    QList<std::pair<std::optional<QPoint>, QString>> clicks;
    QObject::connect(&item, &platform::TrayIcon::activated,
                     [&](std::optional<QPoint> point, const QString& token) {
                         clicks.push_back({point, token});
                     });
    host.provideActivationToken(item.serviceName(), "token-1");
    host.activate(item.serviceName(), 6, 10);
    host.activate(item.serviceName(), 1895, 10);
    ASSERT_TRUE(test::DesktopSession::waitUntil([&] { return clicks.size() == 2; }));
    EXPECT_EQ(traced, bus.connect("tray").baseService());
    EXPECT_EQ(clicks[0], std::make_pair(std::optional<QPoint>(), QStringLiteral("token-1")));
    EXPECT_EQ(clicks[1], std::make_pair(std::optional(QPoint(1895, 10)), QString()));
}

// A token goes with the next call of the tray that handed it over, and is spent only by a
// click: a middle click, a scroll or another tray's call drops it, and a later click that
// came without one gets none.
TEST(StatusNotifierItem, AnActivationTokenIsSpentOnlyByTheClickItCameWith) {
    test::SessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
    platform::StatusNotifierItem item(bus.connect("program"), "mufflin", "Mufflin");
    item.findCaller = [](const QString& caller) {
        return platform::StatusNotifierItem::Host{1, caller == ":1.7" ? "waybar" : "plasmashell"};
    };
    QStringList tokens;
    QObject::connect(&item, &platform::TrayIcon::activated,
                     [&](std::optional<QPoint>, const QString& token) { tokens << token; });
    struct Case {
        const char* name;
        std::function<void()> between; // after the token from :1.5, before :1.5's click
        const char* expected;
    };
    const Case cases[] = {
        {"nothing between", [] {}, "t"},
        {"a middle click", [&] { item.hostSecondaryActivate(0, 0, ":1.5"); }, ""},
        {"a scroll", [&] { item.hostScroll(120, "vertical", ":1.5"); }, ""},
        {"another tray's click", [&] { item.hostActivate(1, 1, ":1.7"); }, ""},
        {"a click before", [&] { item.hostActivate(1, 1, ":1.5"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        item.hostProvideActivationToken("t", ":1.5");
        c.between();
        tokens.clear();
        item.hostActivate(1, 1, ":1.5");
        EXPECT_EQ(tokens, QStringList{c.expected});
    }
}

// Trays that colour icons themselves get the installed symbolic icon by name, with the
// pixmaps beside it; the name goes out only while its file is installed, since some trays
// show nothing at all for a name they cannot find.
TEST(StatusNotifierItem, NamesTheThemedIconOnlyWhileItsFileIsInstalled) {
    test::SessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
    test::TrayHost host(bus.connect("tray"));
    QTemporaryDir icons;
    platform::StatusNotifierItem item(bus.connect("program"), "mufflin", "Mufflin", icons.path());
    const QList<QImage> images = trayicon::renderAll({});
    const auto read = [&](const char* property) {
        return host.property(item.serviceName(), property).toString();
    };

    item.setIcon({images, "app.mufflin.Mufflin-symbolic"});
    EXPECT_EQ(read("IconName"), "");
    const QString file = icons.filePath("hicolor/symbolic/apps/app.mufflin.Mufflin-symbolic.svg");
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(QFile::copy(":/images/app.mufflin.Mufflin-symbolic.svg", file));
    item.setIcon({images, "app.mufflin.Mufflin-symbolic"});
    EXPECT_EQ(read("IconName"), "app.mufflin.Mufflin-symbolic");
    EXPECT_EQ(read("IconThemePath"), icons.path());
    EXPECT_EQ(host.largestPixmap(item.serviceName()).width(), 44);
    item.setIcon({images, {}});
    EXPECT_EQ(read("IconName"), "");
    EXPECT_EQ(read("IconThemePath"), "");
}

// LXQt's panel draws a named icon in its file's colours on light and dark panels alike: it gets
// the pictures alone, drawn for its panel; a tray that colours named icons gets the name back
// when it takes over.
TEST(StatusNotifierItem, ATrayThatDrawsNamedIconsAsTheyAreGetsThePicturesAlone) {
    test::SessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
    test::TrayHost host(bus.connect("tray"));
    QTemporaryDir icons;
    const QString file = icons.filePath("hicolor/symbolic/apps/app.mufflin.Mufflin-symbolic.svg");
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(QFile::copy(":/images/app.mufflin.Mufflin-symbolic.svg", file));
    platform::StatusNotifierItem item(bus.connect("program"), "mufflin", "Mufflin", icons.path());
    QString program = "lxqt-panel";
    item.findHost = [&] { return platform::StatusNotifierItem::Host{0, program}; };
    item.setIcon({trayicon::renderAll({}), "app.mufflin.Mufflin-symbolic"});
    const auto read = [&](const char* property) {
        return host.property(item.serviceName(), property).toString();
    };
    ASSERT_TRUE(test::DesktopSession::waitUntil([&] { return item.isShown(); }));
    EXPECT_EQ(read("IconName"), "");
    EXPECT_EQ(host.largestPixmap(item.serviceName()).width(), 44);

    program = "plasmashell";
    host.stop();
    ASSERT_TRUE(test::DesktopSession::waitUntil([&] { return !item.isShown(); }));
    host.restart();
    ASSERT_TRUE(test::DesktopSession::waitUntil([&] { return item.isShown(); }));
    EXPECT_EQ(read("IconName"), "app.mufflin.Mufflin-symbolic");
}

} // namespace
} // namespace mufflin
