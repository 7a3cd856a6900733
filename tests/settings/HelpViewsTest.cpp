// The Help & Feedback page in the settings window: the getting-started list (full, folded
// and expanded), the contact rows, and the feedback sheet editing and after a failed send.
#include "audio/AudioPermission.hpp"
#include "feedback/HelpDesk.hpp"
#include "model/Preferences.hpp"
#include "platform/login/LaunchAtLogin.hpp"
#include "settings/GettingStarted.hpp"
#include "settings/SettingsPresenter.hpp"
#include "settings/SettingsToolkit.hpp"
#include "toolkit/AppLook.hpp"
#include "toolkit/Look.hpp"

#include "support/TestPlatform.hpp"
#include "support/ViewHarness.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

using namespace mufflin;

namespace {

// Builds the Help page with real checklist, login and feedback objects over a test store and fake
// login items. The members are in order of need: gettingStarted uses permission and login, login
// uses loginItems, and desk uses feedback. The harness comes last, so the views are destroyed
// before the objects they show.
struct HelpViewsTest : ::testing::Test {
    test::TestPlatform platform;
    AppLook appLook;
    ScopedAppLook installedLook{appLook};
    AudioPermission permission;
    platform::FakeLoginItems loginItems;
    platform::LaunchAtLogin login{loginItems};
    // Nothing listens there: a send fails at once as unreachable.
    Feedback feedback{QUrl(QStringLiteral("http://127.0.0.1:1"))};
    GettingStarted gettingStarted{platform.defaults, permission, login};
    HelpDesk desk{feedback};
    std::unique_ptr<SettingsPresenter> presenter;
    std::unique_ptr<test::ViewHarness> harness;

    // No theme stored (nullptr): the light look, and the "Pick a look" step still open.
    QQuickItem* loadHelp(const char* theme) {
        if (theme) platform.defaults.set("theme", QString::fromLatin1(theme));
        // The presenter opens on the stored page, so this has to be written before it is made.
        platform.defaults.set("settingsPage", QStringLiteral("help"));
        appLook.setAppearance(AppLook::appearanceFor(Preferences(platform.defaults).theme()));
        platform.runPending();
        presenter = std::make_unique<SettingsPresenter>(platform.defaults);
        harness = std::make_unique<test::ViewHarness>(platform.defaults, platform.services());
        SettingsToolkit::prepareEngine(harness->engine(), platform.defaults, platform.services());
        // The view gets the objects as plain QObject pointers under the names of its properties;
        // the fixture goes on owning them.
        return harness->load(QStringLiteral("import QtQuick\nimport Mufflin.Settings\nSettingsView {}"),
                             {{"presenter", QVariant::fromValue(presenter.get())},
                              {"login", QVariant::fromValue<QObject*>(&login)},
                              {"help", QVariant::fromValue<QObject*>(&desk)},
                              {"gettingStarted", QVariant::fromValue<QObject*>(&gettingStarted)}},
                             QSize(900, 680));
    }
    // For items that have to be there: a missing one fails the test by name. Use shows() where its
    // absence is a valid answer.
    QQuickItem* item(const QString& name) {
        QQuickItem* found = harness->item(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Looks quietly, because parts such as the feedback sheet may not exist at all while closed.
    // An item counts as shown only if its parents are visible too, which is how isVisible() works.
    bool shows(const QString& name) {
        QQuickItem* found = harness->item(name);
        return found && found->isVisible();
    }
    void click(const QString& name) {
        QTest::mouseClick(&harness->window(), Qt::LeftButton, {},
                          harness->rectOf(item(name)).center().toPoint());
        platform.runPending();
        harness->settle();
    }
    // Types one key press per character, so the text has to be Latin-1. It doesn't clear the field
    // first: typing twice into the same field joins the two texts.
    void type(const QString& name, const QString& text) {
        item(name)->forceActiveFocus();
        for (QChar c : text)
            QTest::keyClick(&harness->window(), c.toLatin1());
        harness->settle();
    }
};

} // namespace

TEST_F(HelpViewsTest, TheHelpPageLeadsWithTheChecklistAndOpensTheFormForEachKind) {
    // With the permission missing and one of the started flags set, exactly one step is done. No
    // theme is stored, no login item registered and no app pinned, which leaves four of the five
    // open.
    permission.setState(AudioPermission::State::missing);
    platform.defaults.set("startedChangingApp", true);
    appLook.setAppearance(AppLook::Appearance::light);
    ASSERT_TRUE(loadHelp(nullptr));
    harness->shoot("settings-help");
    EXPECT_TRUE(shows("checklist"));
    EXPECT_TRUE(shows("pageScrollBar")); // the open checklist makes the page scroll
    EXPECT_FALSE(shows("summary"));
    EXPECT_EQ(item("doneCount")->property("text").toString(), "1 of 5 done");
    // The checklist has to end above the contact rows, without overlapping them.
    EXPECT_LE(harness->rectOf(item("gettingStarted")).bottom(), harness->rectOf(item("contactRows")).top());

    const std::pair<const char*, Feedback::Kind> rows[] = {{"bugButton", Feedback::Kind::bug},
                                                           {"featureButton", Feedback::Kind::feature},
                                                           {"helpButton", Feedback::Kind::help},
                                                           {"otherButton", Feedback::Kind::other}};
    // Each round ends with the sheet closed and the form gone, so the next button has to make a
    // form of its own kind and can't pass on the previous one.
    for (const auto& [button, kind] : rows) {
        click(QLatin1String(button));
        ASSERT_NE(desk.form(), nullptr) << button;
        EXPECT_EQ(desk.form()->kind(), kind);
        EXPECT_TRUE(shows("feedbackSheet"));
        // Escape closes it.
        QTest::keyClick(&harness->window(), Qt::Key_Escape);
        harness->settle();
        // Checks both sides: the desk has let go of its form, and the view has taken the dimming
        // behind the sheet away.
        EXPECT_EQ(desk.form(), nullptr);
        EXPECT_FALSE(shows("sheetScrim"));
    }

    // The step buttons: "Pick a look" opens the Appearance page.
    click("hide");
    // The fold is kept in the store, not just in the view.
    EXPECT_EQ(platform.defaults.object("gettingStartedHidden"), QVariant(true));
    EXPECT_TRUE(shows("summary"));
    click("show");
    EXPECT_TRUE(shows("checklist"));
    harness->shoot("checklist-expanded");
    // The button is looked up inside its step, since its name says nothing about which step it
    // belongs to. It is then pressed through its own rectangle, as click() goes by name.
    QQuickItem* pickLook = item("step-4")->findChild<QQuickItem*>("stepButton");
    ASSERT_NE(pickLook, nullptr);
    QTest::mouseClick(&harness->window(), Qt::LeftButton, {}, harness->rectOf(pickLook).center().toPoint());
    platform.runPending();
    harness->settle();
    // The step leads to the other page through the presenter, so the page name changes there.
    EXPECT_EQ(presenter->pageName(), "appearance");
}

// All five steps are done: the permission is allowed, the login item registered, two flags are
// stored, and the theme that loadHelp() stores counts as the look picked.
TEST_F(HelpViewsTest, AllDoneFoldsToTheSummaryInTheDarkLook) {
    permission.setState(AudioPermission::State::allowed);
    loginItems.registerItem();
    for (const char* key : {"startedChangingApp", "startedPinningApp"})
        platform.defaults.set(QLatin1String(key), true);
    ASSERT_TRUE(loadHelp("dark"));
    harness->shoot("settings-help-done-dark");
    EXPECT_TRUE(shows("summary"));
    EXPECT_FALSE(shows("checklist"));
    // The folded page fits: no scroll bar, not even one on its way out.
    EXPECT_FALSE(shows("pageScrollBar"));
}

// Follows one form from empty to failed, then changes its kind, to see that the failed form can
// still be edited.
TEST_F(HelpViewsTest, TheFeedbackFormEditingAndAfterAFailedSend) {
    ASSERT_TRUE(loadHelp("light"));
    click("bugButton");
    ASSERT_NE(desk.form(), nullptr);
    EXPECT_TRUE(shows("placeholder"));
    // An empty message can't be sent.
    EXPECT_FALSE(item("send")->isEnabled());
    type("message", QStringLiteral("The music crackles when I plug in my headphones."));
    EXPECT_FALSE(shows("placeholder"));
    EXPECT_EQ(desk.form()->text(), "The music crackles when I plug in my headphones.");
    type("email", QStringLiteral("ada@"));
    // The message is fine by now, so it is the half-typed address that holds the button back.
    EXPECT_FALSE(item("send")->isEnabled());
    type("email", QStringLiteral("example.org"));
    EXPECT_TRUE(item("send")->isEnabled());
    harness->shoot("feedback-form");

    // Nobody answers there: the failure, Try Again and the mail instead.
    click("send");
    // Sending finishes through the event loop, so the test has to keep both the platform's work
    // and Qt's events running. The limit of ten seconds keeps a send that never ends from hanging
    // the run; the state check after the loop then reports it.
    const QDeadlineTimer deadline(10000);
    while (desk.form()->state() == FeedbackForm::State::Sending && !deadline.hasExpired()) {
        platform.runPending();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    harness->settle();
    EXPECT_EQ(desk.form()->state(), FeedbackForm::State::Failed);
    EXPECT_TRUE(shows("failure"));
    EXPECT_TRUE(shows("openInMail"));
    EXPECT_EQ(item("send")->property("text").toString(), "Try Again");
    // The sheet grows to take the failure in.
    harness->waitUntil([] { return false; }, 400);
    // The condition of the wait above is never true, so it lasts its full 400 ms and the picture
    // shows the sheet at its new height.
    harness->shoot("feedback-form-failed");

    // The kind picker's segments carry the kinds' raw values back to the form.
    click("segment-feature");
    // The form takes the new kind even after a failed send, and the log switch goes away for a
    // feature request.
    EXPECT_EQ(desk.form()->kind(), Feedback::Kind::feature);
    EXPECT_FALSE(shows("logSwitch"));
}

// Loads the sheet alone and gives it no form, so a key handler that reads one without checking has
// nothing to read.
TEST_F(HelpViewsTest, ReturnOnASheetWithoutAFormDoesNothing) {
    harness = std::make_unique<test::ViewHarness>(platform.defaults, platform.services());
    SettingsToolkit::prepareEngine(harness->engine(), platform.defaults, platform.services());
    QList<QQmlError> warnings;
    // Connected before the load, so that warnings raised while the sheet is created count as well.
    QObject::connect(&harness->engine(), &QQmlEngine::warnings,
                     [&](const QList<QQmlError>& more) { warnings << more; });
    QQuickItem* sheet = harness->load(
        QStringLiteral("import QtQuick\nimport Mufflin.Feedback\nFeedbackForm {}"), {}, QSize(560, 700));
    ASSERT_TRUE(sheet);
    // Key events go to the item with the focus, so without this the presses might not reach the
    // sheet's handlers.
    sheet->forceActiveFocus();
    QTest::keyClick(&harness->window(), Qt::Key_Return);
    // Return and the keypad's Enter are two different keys in Qt, and a handler may treat just one
    // of them, so both are pressed.
    QTest::keyClick(&harness->window(), Qt::Key_Enter);
    harness->settle();
    // An error in a QML handler doesn't stop the program but comes out as an engine warning, so an
    // empty list is the proof that nothing went wrong.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.value(0).toString().toStdString();
}
