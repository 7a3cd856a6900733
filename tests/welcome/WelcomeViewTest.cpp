// The welcome window with its real view: the permission step's faces, "Get Started" (also by
// Return) setting opening at login and closing the window.
#include "platform/login/LaunchAtLogin.hpp"
#include "toolkit/AppLook.hpp"
#include "welcome/WelcomePresenter.hpp"
#include "welcome/WelcomeWindowController.hpp"

#include "support/ViewHarness.hpp"
#include "support/WindowFixture.hpp"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

using namespace mufflin;
using State = AudioPermission::State;

namespace {

// Each test starts with the welcome window already shown on its real view. Tests change shared
// state or send input, let queued work run, then read items from the QML tree by object name.
struct WelcomeViewTest : test::WindowFixture {
    void SetUp() override {
        WindowFixture::SetUp();
        makeWelcome().show();
    }
    // A missing item, or a window that is not a QQuickView, records a failure and returns null, so
    // the test does not stop here.
    QQuickItem* item(const char* name) {
        auto* view = qobject_cast<QQuickView*>(welcome->window());
        QQuickItem* found = view ? view->rootObject()->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Platform work runs first, so Qt events it posts are handled in the same call.
    void settle() {
        platform.runPending();
        QCoreApplication::processEvents();
    }
    // Settles before grabbing, so callers need no settle() of their own. The folder is created
    // first because saving an image does not create it.
    void shoot(const char* name) {
        settle();
        const QString path = test::ViewHarness::screenshotPath(QLatin1String(name));
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(welcome->window()->grabWindow().save(path));
    }
    // processEvents() does not deliver deferred deletes posted at this loop level, so they are
    // sent explicitly.
    void finishClosing() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform.runPending();
    }
};

} // namespace

TEST_F(WelcomeViewTest, ThePermissionStepShowsOneFacePerState) {
    AudioPermission::shared().setState(State::unknown);
    settle();
    EXPECT_TRUE(item("allowButton")->isVisible());
    EXPECT_EQ(item("allowButton")->property("text").toString(), "Allow…");
    AudioPermission::shared().setState(State::asking);
    shoot("welcome-asking");
    EXPECT_FALSE(item("allowButton")->isVisible());
    AudioPermission::shared().setState(State::missing);
    settle();
    EXPECT_EQ(item("allowButton")->property("text").toString(), "Check Again");
    AudioPermission::shared().setState(State::allowed);
    shoot("welcome-allowed");
    EXPECT_FALSE(item("allowButton")->isVisible());
    EXPECT_TRUE(item("allowed")->isVisible());
}

TEST_F(WelcomeViewTest, ReturnPressesGetStartedWhichSetsLoginAsTickedAndCloses) {
    // Starting registered means that unticking the box must lead to exactly one unregistration.
    loginItems.registerItem();
    // Clicks 7 units in from the item's left edge at mid-height, mapped to window coordinates.
    QTest::mouseClick(
        welcome->window(), Qt::LeftButton, {},
        item("opensAtLogin")->mapToScene(QPointF(7, item("opensAtLogin")->height() / 2)).toPoint());
    settle();
    EXPECT_FALSE(welcome->presenter()->opensAtLogin());
    QTest::keyClick(welcome->window(), Qt::Key_Return);
    finishClosing();
    EXPECT_EQ(loginItems.unregistrations, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(welcome->window(), nullptr);
}
