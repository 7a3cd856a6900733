// The settings and welcome window controllers with the real windows, offscreen.
#include "model/Preferences.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/login/LaunchAtLogin.hpp"
#include "platform/update/UpdateController.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/SettingsWindowController.hpp"
#include "toolkit/AppLook.hpp"
#include "welcome/WelcomeWindowController.hpp"

#include "support/ViewHarness.hpp"
#include "support/WindowFixture.hpp"

#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace mufflin;

namespace {

// Builds the settings controller on demand instead of in SetUp, so that a test can prepare the
// stored defaults first or look at the state before the first show.
struct SettingsWindowTest : test::WindowFixture {
    platform::UpdateController updates{platform.defaults};
    std::unique_ptr<SettingsWindowController> settings;

    // Calling this again replaces the controller: the new one is built first, and the assignment
    // then destroys the old one. The reference returned is good until the next call.
    SettingsWindowController& makeSettings() {
        settings = std::make_unique<SettingsWindowController>(platform.defaults, sound(), updates, &login);
        return *settings;
    }
    // Looks through the whole application's windows by title, hidden ones included, so a second
    // window shows up even if the controller has lost track of it.
    int settingsWindows() const {
        int count = 0;
        for (const QWindow* window : QGuiApplication::topLevelWindows())
            if (window->title() == "Mufflin Settings") ++count;
        return count;
    }
};

} // namespace

TEST_F(SettingsWindowTest, ShowingTwiceGivesOneWindowAndOneClickMonitorAndNoWindowBefore) {
    makeSettings();
    EXPECT_EQ(settings->window(), nullptr);
    EXPECT_EQ(settingsWindows(), 0);
    int activations = 0;
    QObject::connect(settings.get(), &SettingsWindowController::willShow, [&] { ++activations; });
    settings->show();
    QQuickWindow* window = settings->window();
    ASSERT_NE(window, nullptr);
    settings->show();
    EXPECT_EQ(settings->window(), window);
    EXPECT_EQ(settingsWindows(), 1);
    EXPECT_TRUE(settings->isMonitoringClicks());
    // willShow is sent for each call of show, also when the window is already there: two calls,
    // two signals.
    EXPECT_EQ(activations, 2);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(900, 680));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()); // not resizable
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowMinimizeButtonHint));
}

TEST_F(SettingsWindowTest, TheFirstOpeningLandsOnHelpUnlessAPageIsStoredOrTheChecklistHidden) {
    struct Case {
        const char* storedPage;
        bool checklistHidden;
        bool openedBefore;
        const char* shown;
    };
    // A stored page wins. Without one, help is shown if the settings were never opened and the
    // checklist is not hidden; either condition failing gives appearance. The third case stores eq
    // and gets eq, although it is a first opening too.
    const Case cases[] = {
        {nullptr, false, false, "help"},
        {nullptr, true, false, "appearance"},
        {"eq", false, false, "eq"},
        {nullptr, false, true, "appearance"},
    };
    for (const Case& c : cases) {
        // Both keys are written in the course of a round, so they have to go before the next one;
        // otherwise the second case would no longer be a first opening.
        platform.defaults.remove("settingsPage");
        platform.defaults.remove("hasOpenedSettings");
        if (c.storedPage) platform.defaults.set("settingsPage", QString::fromLatin1(c.storedPage));
        platform.defaults.set("gettingStartedHidden", c.checklistHidden);
        if (c.openedBefore) platform.defaults.set("hasOpenedSettings", true);
        makeSettings().show();
        EXPECT_EQ(settings->presenter()->pageName(), c.shown) << c.shown;
        EXPECT_EQ(platform.defaults.object("hasOpenedSettings"), QVariant(true));
        // Later openings land on the last page shown.
        settings->presenter()->select(QStringLiteral("calls"));
        settings->window()->close();
        settings->show();
        EXPECT_EQ(settings->presenter()->pageName(), "calls");
    }
}

TEST_F(SettingsWindowTest, ClosingPostsThePreviewsEndAndShowingAgainBringsTheSameWindowBack) {
    makeSettings().show();
    QQuickWindow* window = settings->window();
    QList<bool> posted;
    QObject context;
    // Observed after the window is up, so the list holds what closing posts and nothing from the
    // opening. The list is declared before the context and so outlives it.
    platform::NotificationCenter::defaultCenter().observe(Preferences::panelPreview, &context,
                                                          [&](bool on) { posted << on; });
    window->close();
    EXPECT_EQ(posted, QList<bool>{false});
    EXPECT_FALSE(window->isVisible());
    settings->show();
    EXPECT_EQ(settings->window(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SettingsWindowTest, APressAnywhereButOnATextFieldEndsEditing) {
    makeSettings().show();
    QQuickWindow* window = settings->window();
    // Two fields and a plain area laid over the page.
    QQmlComponent component(static_cast<QQuickView*>(window)->engine());
    // The overlay is made by the window's own engine and placed in window coordinates: each item
    // is 120 by 24 at x 300, so (360, 212) is the middle of the second field and (360, 312) the
    // middle of the plain area.
    component.setData(R"(
import QtQuick
Item {
    anchors.fill: parent
    z: 10
    TextInput { objectName: "first"; x: 300; y: 100; width: 120; height: 24; text: "a" }
    TextInput { objectName: "second"; x: 300; y: 200; width: 120; height: 24; text: "b" }
    Rectangle { objectName: "plain"; x: 300; y: 300; width: 120; height: 24; color: "grey" }
})",
                      QUrl());
    auto* overlay = qobject_cast<QQuickItem*>(component.create());
    ASSERT_NE(overlay, nullptr) << component.errorString().toStdString();
    // This sets the visual parent alone. The item still belongs to the test, which deletes it at
    // the end.
    overlay->setParentItem(window->contentItem());
    auto* first = overlay->findChild<QQuickItem*>("first");
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The class is asked for by name because QQuickTextInput is not part of Qt's public C++
    // headers.
    const auto isEditing = [&] {
        return window->activeFocusItem() && window->activeFocusItem()->inherits("QQuickTextInput");
    };

    first->forceActiveFocus();
    ASSERT_TRUE(isEditing());
    // Editing must survive here: the press moves the focus from one field to another, and ending
    // it after the new field took the focus would make that field unusable.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(360, 212)); // the other field
    EXPECT_TRUE(isEditing());

    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(360, 312)); // plain space
    EXPECT_FALSE(isEditing());

    first->forceActiveFocus();
    // Focus goes back to the field first, or the check after the press would pass without it. The
    // other mouse button shows that ending is not tied to the left one.
    QTest::mouseClick(window, Qt::RightButton, {}, QPoint(60, 400)); // the sidebar
    EXPECT_FALSE(isEditing());
    delete overlay;
}

namespace {

// The base fixture has to be set up before makeWelcome, which builds on it. Each test then shows
// the window itself and reads from finished how often the welcome reported its end.
struct WelcomeWindowTest : test::WindowFixture {
    void SetUp() override {
        WindowFixture::SetUp();
        makeWelcome();
    }
};

} // namespace

TEST_F(WelcomeWindowTest, ShowingMarksTheWelcomeSeenAndTheTipsToStartOver) {
    // A tip other than the first, so that the 0 expected below can come from nothing but the
    // reset.
    platform.defaults.set("panelTip", 3);
    welcome->show();
    EXPECT_EQ(platform.defaults.object("hasSeenWelcome"), QVariant(true));
    EXPECT_EQ(platform.defaults.object("panelTip"), QVariant(qint64(0)));
    ASSERT_NE(welcome->window(), nullptr);
    EXPECT_EQ(welcome->window()->title(), "Welcome to Mufflin");
    EXPECT_EQ(welcome->window()->size(), QSize(420, 500));
    EXPECT_TRUE(welcome->window()->isVisible());
    EXPECT_EQ(finished, 0);
    // Saving an image does not create missing directories, so without this the save would fail on
    // a fresh checkout.
    QDir().mkpath(QFileInfo(test::ViewHarness::screenshotPath("welcome-window")).path());
    EXPECT_TRUE(welcome->window()->grabWindow().save(test::ViewHarness::screenshotPath("welcome-window")));
}

TEST_F(WelcomeWindowTest, TheCloseButtonFinishesOnce) {
    welcome->show();
    QQuickWindow* window = welcome->window();
    window->close();
    // Finishing is put off to a later turn of the scheduler, so the window is not torn down inside
    // its own close. The local window pointer must not be used after runPending.
    EXPECT_EQ(finished, 0); // on the next turn
    platform.runPending();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(welcome->window(), nullptr);
    welcome->closeWindow(); // after finishing: nothing
    platform.runPending();
    EXPECT_EQ(finished, 1);
}

TEST_F(WelcomeWindowTest, TheStartActionClosesTheWindowAndFinishesOnce) {
    welcome->show();
    QQuickWindow* window = welcome->window();
    auto* view = qobject_cast<QQuickView*>(window);
    ASSERT_NE(view, nullptr);
    QQuickItem* button = view->rootObject()->findChild<QQuickItem*>("getStarted");
    ASSERT_NE(button, nullptr);
    // The middle of the button is mapped from its own coordinates to those of the scene, which
    // mouseClick expects, so the test does not depend on the layout.
    const QPoint at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    // runPending drives the test's scheduler, not Qt's event loop. Objects waiting on deleteLater
    // go when their events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform.runPending();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(welcome->window(), nullptr);
}
