// The getting-started list and the welcome window's presenter: what each shows for the
// permission, the login item and the stored progress, and what their buttons do.
#include "settings/GettingStarted.hpp"
#include "audio/AudioPermission.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "platform/login/LaunchAtLogin.hpp"
#include "welcome/WelcomePresenter.hpp"

#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

using namespace mufflin;
using State = AudioPermission::State;

namespace {

// Built from its parts without an Application, so nothing but the test changes the permission, the
// login item or the settings. The list is given the other members and is declared last, so it is
// destroyed first.
struct GettingStartedTest : ::testing::Test {
    test::TestPlatform platform;
    AudioPermission permission;
    platform::FakeLoginItems items;
    platform::LaunchAtLogin login{items};
    GettingStarted list{platform.defaults, permission, login};

    // Uses the enum's value as an index, so the order of Step must match the order of steps().
    // at() throws on a number outside the list.
    ChecklistStep step(GettingStarted::Step step) const { return list.steps().at(int(step)); }
    void store(const char* key, const QVariant& value) {
        platform.defaults.set(QLatin1String(key), value);
        // A stored change reaches its observers on the loop, so it is delivered before the test
        // reads the list.
        platform.runPending();
    }
};

} // namespace

TEST_F(GettingStartedTest, CountsEachStepFromWhatTheProgramKnows) {
    EXPECT_EQ(list.doneCount(), 0);
    EXPECT_EQ(list.countText(), "0 of 5 done");
    EXPECT_FALSE(list.showsSummary());

    permission.setState(State::allowed);
    items.registerItem();
    // The item was registered directly, past the login object, which has to read it again to
    // notice.
    login.refresh();
    store("startedChangingApp", true);
    store("startedPinningApp", true);
    // The places follow the steps: permission, login item, changing an app, pinning an app,
    // picking a look.
    EXPECT_EQ(list.doneSteps(), (std::array<bool, 5>{true, true, true, true, false}));
    EXPECT_EQ(list.countText(), "4 of 5 done");

    // Any of the four look keys, with any value (the default included), picks a look.
    for (const char* key : {"popoverLayout", "theme", "menuBarIcon", "panelBackground"}) {
        SCOPED_TRACE(key);
        // The theme gets its default and the other keys get a value that means nothing: the step
        // looks at whether a key is present, not at what it holds.
        store(key, key == QLatin1String("theme") ? QStringLiteral("dark") : QStringLiteral("nonsense"));
        EXPECT_TRUE(list.doneSteps()[4]);
        // Removed again so that the next key has to complete the step by itself.
        platform.defaults.remove(QLatin1String(key));
    }
    store("theme", QStringLiteral("dark"));
    EXPECT_EQ(list.doneCount(), 5);
    // The fifth step alone brings the summary; nobody has hidden the list.
    EXPECT_TRUE(list.showsSummary());
    EXPECT_EQ(list.summaryCaption(), "All done");
}

TEST_F(GettingStartedTest, ThePermissionStepsCaptionAndButtonFollowItsState) {
    // One row for each state of the permission. Only the refused one offers a button, and asking
    // reads the same as unknown.
    struct Row {
        State state;
        const char* caption;
        const char* button;
        bool done;
    };
    const Row rows[] = {
        {State::unknown, "Your computer asks the first time you change an app", "", false},
        {State::asking, "Your computer asks the first time you change an app", "", false},
        {State::missing, "Needed to change volumes. Allow Mufflin to record system audio, then check again",
         "Check Again", false},
        {State::allowed, "Allowed", "", true},
    };
    for (const Row& row : rows) {
        // The same list passes through the states one after another, so each row also checks that
        // nothing of the state before remains.
        permission.setState(row.state);
        SCOPED_TRACE(AudioPermission::stateName(row.state).toStdString());
        const ChecklistStep s = step(GettingStarted::Step::systemAudio);
        EXPECT_EQ(s.caption, row.caption);
        EXPECT_EQ(s.button, row.button);
        EXPECT_EQ(s.isDone, row.done);
    }
}

TEST_F(GettingStartedTest, ButtonsTurnOnLoginOpenTheAppearancePageAndDoNothingWhenDone) {
    // A registration that fails keeps the step open, without a message.
    items.fails = true;
    list.act(int(GettingStarted::Step::openAtLogin));
    // The attempt is counted although it failed, which shows that the button did reach the login
    // item.
    EXPECT_EQ(items.registrations, 1);
    EXPECT_FALSE(list.doneSteps()[1]);
    EXPECT_EQ(step(GettingStarted::Step::openAtLogin).button, "Turn On");

    items.fails = false;
    list.act(int(GettingStarted::Step::openAtLogin));
    EXPECT_TRUE(list.doneSteps()[1]);
    EXPECT_EQ(step(GettingStarted::Step::openAtLogin).caption, "On");
    list.act(int(GettingStarted::Step::openAtLogin)); // done: no button, nothing happens
    // Still 2: the failed attempt and the one that worked. The third click added none.
    EXPECT_EQ(items.registrations, 2);

    list.act(int(GettingStarted::Step::pickLook));
    EXPECT_EQ(platform.defaults.object("settingsPage"), QVariant(QStringLiteral("appearance")));
    // Steps without a button, and numbers that are no step, do nothing.
    list.act(int(GettingStarted::Step::pinApp));
    // There are five steps, numbered 0 to 4, so 7 lies outside the list and must be ignored.
    list.act(7);
    // The page chosen above is the only thing stored, so neither of the last two calls wrote a
    // setting.
    EXPECT_EQ(platform.defaults.keys(), QStringList{"settingsPage"});
}

TEST_F(GettingStartedTest, HidingFoldsToTheSummaryAndShowExpandsUntilThePageIsBuiltAgain) {
    // Hiding is stored and folds the list at once, even with no step done. The caption then shows
    // the progress, where a finished list says that all is done.
    list.setHidden(true, false);
    EXPECT_EQ(platform.defaults.object("gettingStartedHidden"), QVariant(true));
    EXPECT_TRUE(list.showsSummary());
    EXPECT_EQ(list.summaryCaption(), "0 of 5 done");

    list.setHidden(false, true);
    EXPECT_EQ(platform.defaults.object("gettingStartedHidden"), QVariant(false));
    EXPECT_FALSE(list.showsSummary());
    // Unlike the hidden flag, being expanded does not outlast the page: appeared() below ends it.
    EXPECT_TRUE(list.isExpanded());

    // All done: expanded while the page lives, folded when it is built again.
    permission.setState(State::allowed);
    items.registerItem();
    for (const char* key : {"startedChangingApp", "startedPinningApp"})
        store(key, true);
    store("menuBarIcon", QStringLiteral("wave"));
    EXPECT_FALSE(list.showsSummary());
    // Stands for the page being built again. With every step done and the expansion over, the list
    // folds to its summary.
    list.appeared();
    EXPECT_TRUE(list.showsSummary());
    EXPECT_TRUE(list.doneSteps()[1]); // appeared() read the login item again
}

TEST_F(GettingStartedTest, ShowTipsAgainOnlyOnceTheTipsAreOver) {
    EXPECT_TRUE(list.canShowTipsAgain()); // absent reads as done
    EXPECT_EQ(list.tipsCaption(), "Three short tips on where things are");
    list.showTipsAgain();
    // Starts the tips over from the first. While the stored number is 0 they are still to come, so
    // they can't be asked for again.
    EXPECT_EQ(platform.defaults.object("panelTip"), QVariant(0));
    EXPECT_FALSE(list.canShowTipsAgain());
    EXPECT_EQ(list.tipsCaption(), "They show the next time you open Mufflin");
    // Three tips make 3 the number at which they are over, the same as having no number at all.
    store("panelTip", 3);
    EXPECT_TRUE(list.canShowTipsAgain());
}

namespace {

// The default output is the second device, so a presenter that simply took the first one would be
// caught.
constexpr const char* kScene = R"({
    "devices": [
        {"objectId": 40, "uid": "speakers", "name": "Speakers", "outputStreams": 1},
        {"objectId": 41, "uid": "earbuds", "name": "Earbuds", "outputStreams": 1}
    ],
    "defaultOutput": "earbuds"
})";

// The monitor and the presenter are pointers because they can be made only once SetUp has loaded
// the scene. The presenter is declared after what it uses, so it goes first.
struct WelcomePresenterTest : ::testing::Test {
    test::TestPlatform platform;
    AudioPermission permission;
    platform::FakeLoginItems items;
    platform::LaunchAtLogin login{items};
    std::unique_ptr<OutputDeviceMonitor> devices;
    int started = 0;
    std::unique_ptr<WelcomePresenter> welcome;
    struct Request {
        std::optional<OutputDevice> output;
        double timeout;
    };
    std::vector<Request> requests;

    void SetUp() override {
        ASSERT_TRUE(platform.loadScene(kScene));
        devices = std::make_unique<OutputDeviceMonitor>(platform.defaults);
        platform.runPending();
        welcome = std::make_unique<WelcomePresenter>(*devices, permission, &login, [this] { ++started; });
    }
    void recordRequests() {
        // Takes the place of the real request: no probe runs and the permission keeps its state
        // until a test sets it.
        welcome->startRequest = [this](std::optional<OutputDevice> output, double timeout) {
            requests.push_back({std::move(output), timeout});
        };
    }
};

} // namespace

TEST_F(WelcomePresenterTest, TheFaceFollowsThePermission) {
    using Face = WelcomePresenter::PermissionFace;
    const std::pair<State, Face> faces[] = {{State::unknown, Face::Allow},
                                            {State::asking, Face::Asking},
                                            {State::allowed, Face::Allowed},
                                            {State::missing, Face::Missing}};
    for (const auto& [state, face] : faces) {
        permission.setState(state);
        EXPECT_EQ(welcome->permissionFace(), face);
    }
}

TEST_F(WelcomePresenterTest, AllowAsksWithTheDefaultOutputAndCheckingAgainOnlyWhileRefused) {
    recordRequests();
    welcome->requestPermission();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests[0].output.has_value());
    EXPECT_EQ(requests[0].output->uid, "earbuds");
    // The first request leaves the user 60 s to answer. A check after a refusal, below, gets only
    // 1 s.
    EXPECT_EQ(requests[0].timeout, 60);

    // Coming back to the program starts nothing unless the permission was refused.
    welcome->recheck();
    // The recorder left the permission undecided, so coming back must not ask a second time.
    EXPECT_EQ(requests.size(), 1u);
    permission.setState(State::missing);
    welcome->recheck();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].timeout, 1);
}

TEST_F(WelcomePresenterTest, GetStartedSetsOpeningAtLoginAsTickedThenStartsEvenWhenThatFails) {
    // Ticked when made, whatever the login item says.
    items.registerItem();
    EXPECT_TRUE(welcome->opensAtLogin());
    welcome->setOpensAtLogin(false);
    welcome->getStarted();
    // The choice is carried out by getStarted(): the tick was removed, so the registered item is
    // unregistered.
    EXPECT_EQ(items.unregistrations, 1);
    EXPECT_FALSE(login.isEnabled());
    EXPECT_EQ(started, 1);

    items.fails = true;
    welcome->setOpensAtLogin(true);
    welcome->getStarted();
    // One registration is the test's own at the top, the other is the attempt that failed here.
    // The program starts all the same, so started reaches 2.
    EXPECT_EQ(items.registrations, 2);
    EXPECT_FALSE(login.isEnabled());
    EXPECT_EQ(started, 2);
}

TEST_F(WelcomePresenterTest, ARequestThatEndsAfterTheWindowWentOnlyUpdatesThePermission) {
    // Undecided, then the user allows it while the probes run.
    permission.inProcessCheck = [] { return std::optional<std::int32_t>(2); };
    int answer = 2;
    // Reads answer by reference on every probe, so the test can change the outcome while the
    // request is running. This test leaves startRequest alone, so the request itself runs on
    // virtual time.
    permission.childCheck = [&answer](const QString&) { return std::optional<std::int32_t>(answer); };
    welcome->requestPermission();
    platform.advance(0.5);
    EXPECT_EQ(welcome->permissionFace(), WelcomePresenter::PermissionFace::Asking);
    // The presenter goes while its request is still out. The request has to finish on the
    // permission alone and must not call back into the presenter.
    welcome.reset();
    answer = 0;
    // Stops as soon as there is an answer, and after 400 × 0.05 = 20 s of virtual time at the
    // latest, so a request that never ends fails the check below and does not hang the test.
    for (int i = 0; i < 400 && permission.state() == State::asking; ++i)
        platform.advance(0.05);
    EXPECT_EQ(permission.state(), State::allowed);
}
