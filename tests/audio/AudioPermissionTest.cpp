/*
 * Checks how AudioPermission arrives at its state from three sources: a check inside the process,
 * a child copy of the program that prints a number, and a probe that waits for an audio IO cycle.
 * In those numbers 0 means allowed and 1 missing, while others leave the state undecided. The
 * fixture scripts the first two sources and runs requests as coroutines on virtual time, so a
 * request with a 60 second limit need not take that long. Background work and requests move on
 * when a test runs the platform, through runPending or finish. Some tests start real processes,
 * and those take real time.
 */
#include "audio/AudioPermission.hpp"

#include "support/TestPlatform.hpp"

#include <QCoreApplication>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>

namespace mufflin {
namespace {

namespace hal = platform::hal;
using Server = hal::SimulatedAudioServer;
using State = AudioPermission::State;
using Answer = platform::PrivacyDatabase::Answer;
using ::testing::ElementsAre;

// The one device here has to agree with permissionSpeakers in object id and uid, since that is the
// output the requests hand over for probing.
constexpr const char* kPermissionScene = R"({
  "devices": [{"objectId": 40, "uid": "speakers", "name": "Speakers", "outputStreams": 1}]
})";

OutputDevice permissionSpeakers() {
    return {40, "speakers", "Speakers", hal::kTransportBuiltIn, std::nullopt};
}

// Shared between the coroutine and the test, so a request still running when the test lets go of
// it writes to live memory. done is separate because false is also a proper result.
struct PermissionOutcome {
    bool value = false;
    bool done = false;
};
// The outer optional tells whether the coroutine has finished, the inner one whether it got an
// answer. Both pointers must stay valid until then, as the frame copies the pointers and not what
// they point to.
Task takeFreshState(AudioPermission* permission, std::optional<std::optional<State>>* out) {
    *out = co_await permission->freshState();
}
// Counts a signal's emissions.
struct Emissions {
    template <class Signal> Emissions(AudioPermission& sender, Signal signal) {
        QObject::connect(&sender, signal, &context, [this] { ++count; });
    }
    // The connection ends with this object, so the lambda cannot be called with a dangling this
    // when the sender lives longer than the counter.
    QObject context;
    int count = 0;
};
// Output and outcome are taken by value so that the coroutine's frame owns them across its
// suspensions; a reference to a caller's temporary would dangle.
Task runRequest(std::shared_ptr<PermissionOutcome> outcome, AudioPermission* permission,
                std::optional<OutputDevice> output, Seconds timeout) {
    outcome->value = co_await permission->request(std::move(output), timeout);
    outcome->done = true;
}

// What a child started with the preflight argument prints, and how it ends.
struct ChildRun {
    QByteArray out, err;
    int exitCode = -1;
};
// Keeps the two output channels apart, as the answer must stand alone on standard output. A
// crashed child reads as -1, so its end is not mistaken for a clean 0.
ChildRun runChild(const QString& program, const QProcessEnvironment& environment) {
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(program, {"--audio-permission-preflight"});
    child.waitForFinished(20000);
    return {child.readAllStandardOutput(), child.readAllStandardError(),
            child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1};
}

class AudioPermissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform.loadScene(kPermissionScene));
        // Scripted answers: the in-process check, and the children in the order they run.
        permission.inProcessCheck = [this] { return inProcess; };
        // Each call takes the next scripted answer; when none is left, the last one is repeated.
        // With {2, 2, 2, 1} the fourth child and all later ones say 1. With nothing scripted the
        // answer is lastChildAnswer, which starts as none.
        permission.childCheck = [this](const QString&) {
            ++children;
            if (!childAnswers.empty()) {
                lastChildAnswer = childAnswers.front();
                childAnswers.pop_front();
            }
            return lastChildAnswer;
        };
    }

    // Starts the request and keeps its coroutine in task, so a second call replaces the first. The
    // result comes through the outcome once finish has let time pass.
    std::shared_ptr<PermissionOutcome> request(std::optional<OutputDevice> output, Seconds timeout,
                                               AudioPermission* asking = nullptr) {
        auto outcome = std::make_shared<PermissionOutcome>();
        task = runRequest(outcome, asking ? asking : &permission, std::move(output), timeout);
        return outcome;
    }
    // Lets virtual time pass (IO cycles run on schedule) until the request ends.
    Seconds finish(const std::shared_ptr<PermissionOutcome>& outcome, Seconds limit = 120) {
        const Seconds start = platform.scheduler.now();
        // Runs what is due now before any time passes, so a request that needs no waiting is
        // measured as taking 0 seconds. After that, time goes in steps of 0.01 s, which is the
        // precision of the durations the tests compare.
        platform.runPending();
        while (!outcome->done && platform.scheduler.now() - start < limit)
            platform.advance(0.01);
        EXPECT_TRUE(outcome->done);
        return platform.scheduler.now() - start;
    }
    QStringList permissionLog() const { return platform.capture.messages("Permission"); }
    // Each probe makes a tap, so the calls that create one count the probes.
    std::size_t probes() const { return platform.server.callCount({.call = Server::Call::createTap}); }

    // Destroyed in reverse order, so the coroutine in task goes before the permission object it
    // works on, and both go before the platform.
    test::TestPlatform platform;
    AudioPermission permission;
    Task task;
    std::optional<std::int32_t> inProcess;
    std::deque<std::optional<std::int32_t>> childAnswers;
    std::optional<std::int32_t> lastChildAnswer;
    int children = 0;
};

TEST_F(AudioPermissionTest, ReadsTheChildsOutputAndLogsOnlyRealAnswers) {
    struct Case {
        QByteArray output;
        std::optional<std::int32_t> parsed;
        std::optional<State> state;
    };
    // Space around the number and a leading plus are accepted; a minus sign, inner spaces, other
    // characters and non-ASCII digits are not. 2147483647 is the largest value that fits, and one
    // more is refused instead of wrapping. The literal with \xff is split because the escape would
    // otherwise swallow the 1 after it.
    const std::vector<Case> cases{
        {" 1\n", 1, State::missing},
        {"0\n", 0, State::allowed},
        {"2", 2, State::unknown},
        {"+7\r\n", 7, State::unknown},
        {"2147483647", 2147483647, State::unknown},
        {"-1\n", std::nullopt, std::nullopt},
        {"abc\n", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" \n", std::nullopt, std::nullopt},
        {"1 2", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"2147483648", std::nullopt, std::nullopt},
        {"\xff"
         "1",
         std::nullopt, std::nullopt},
        {"\xef\xbc\x91", std::nullopt, std::nullopt}, // a full-width digit one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioPermission::parsePreflightOutput(c.output), c.parsed) << c.output.toStdString();
        // A new object for each case: the answer is logged again only when it changes, so a shared
        // one would carry its memory from case to case.
        AudioPermission fresh;
        fresh.childCheck = [&](const QString&) { return AudioPermission::parsePreflightOutput(c.output); };
        std::optional<std::optional<State>> seen;
        // Detached, the coroutine is no longer tied to the temporary Task. It uses fresh and seen,
        // and so must end within the runPending below, which the assertion on seen confirms.
        takeFreshState(&fresh, &seen).detach();
        platform.runPending();
        ASSERT_TRUE(seen) << c.output.toStdString();
        EXPECT_EQ(*seen, c.state) << c.output.toStdString();
        const QStringList expectedLog =
            c.parsed
                ? QStringList{QString("System Audio Recording, fresh from the system: %1").arg(*c.parsed)}
                : QStringList{};
        EXPECT_EQ(permissionLog(), expectedLog) << c.output.toStdString();
        platform.capture.clear();
    }
}

TEST_F(AudioPermissionTest, ChildCopyPrintsTheAnswerAndExitsZero) {
    // The test program answers the preflight argument itself, so it can serve as its own child.
    const QString self = QCoreApplication::applicationFilePath();
    struct Case {
        std::optional<Answer> answer; // none: no privacy database at all
        QByteArray printed;
        std::optional<std::int32_t> read;
    };
    // Without a database the child prints -1, which the parser refuses because of the sign, so the
    // reader gets no answer rather than a wrong one. The exit code is 0 in that case too.
    const std::vector<Case> cases{
        {Answer::granted, "0\n", 0},
        {Answer::denied, "1\n", 1},
        {Answer::undecided, "2\n", 2},
        {std::nullopt, "-1\n", std::nullopt},
    };
    for (const Case& c : cases) {
        // The child learns of the privacy database through an environment variable, so taking that
        // variable out of the child's copy leaves this process as it was.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (c.answer)
            platform.privacy.setAudioCapture(*c.answer);
        else
            environment.remove(platform::PrivacyDatabase::fileVariable);
        const ChildRun run = runChild(self, environment);
        EXPECT_EQ(run.out, c.printed);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exitCode, 0);
        // A child as long in starting as a loaded machine makes it: the time-out is not
        // what this proves.
        if (c.answer) {
            // freshPreflight takes no environment, so the case without a database cannot be put to
            // it.
            EXPECT_EQ(AudioPermission::freshPreflight(self, 60000), c.read);
        }
    }
}

TEST_F(AudioPermissionTest, TheProgramAnswersBeforeItBuildsAnythingElse) {
    // A display platform that does not exist would stop the program the moment it made its
    // application object; the child must not get that far.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "no-such-platform");
    // A scene file that is not there makes a second trap: a child that went on to load its world
    // would not end with the clean answer expected below.
    environment.insert("MUFFLIN_SCENE", "/no/such/scene.json");
    platform.privacy.setAudioCapture(Answer::denied);
    const ChildRun run = runChild(MUFFLIN_EXECUTABLE, environment);
    EXPECT_EQ(run.out, "1\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 0);
}

TEST_F(AudioPermissionTest, ChildThatHangsIsKilledAndGivesNoAnswer) {
    // Four ways for a child to end: killed after 200 ms, a failing exit without output, a program
    // that cannot be started, and a proper answer. The first three give none, so a caller need not
    // tell them apart.
    EXPECT_EQ(AudioPermission::readPreflightChild("/bin/sleep", {"30"}, 200), std::nullopt);
    EXPECT_EQ(AudioPermission::readPreflightChild("/bin/false", {}, 5000), std::nullopt);
    EXPECT_EQ(AudioPermission::readPreflightChild("/no/such/program", {}, 5000), std::nullopt);
    EXPECT_EQ(AudioPermission::readPreflightChild("/bin/echo", {"1"}, 5000), 1);

    // So a hung child no longer leaves the check running for good.
    permission.childCheck = [](const QString&) {
        return AudioPermission::readPreflightChild("/bin/sleep", {"30"}, 200);
    };
    // The call marks the refresh as running at once, while the child is read in the background
    // when runPending gets to it. The mark has to fall even without an answer, or later refreshes
    // would be turned away.
    permission.refreshFromCopy();
    EXPECT_TRUE(permission.isRefreshingFromCopy());
    platform.runPending();
    EXPECT_FALSE(permission.isRefreshingFromCopy());
    EXPECT_EQ(permission.state(), State::unknown);
}

TEST_F(AudioPermissionTest, RefreshTakesOnlyDecidedAnswersAndAsksAChildUnlessAllowed) {
    struct Case {
        State before;
        std::optional<std::int32_t> inProcess;
        State after;
        int children;
    };
    // The last column is the number of children. A child is started when the state after the
    // in-process check is neither allowed nor asking. The third row goes from allowed to missing
    // and so starts one; the fifth has no answer, stays allowed and starts none.
    const std::vector<Case> cases{
        {State::unknown, 0, State::allowed, 0},
        {State::unknown, 1, State::missing, 1},
        {State::allowed, 1, State::missing, 1},
        {State::missing, 2, State::missing, 1},            // undecided never overwrites
        {State::allowed, std::nullopt, State::allowed, 0}, // nor does no answer
        {State::unknown, std::nullopt, State::unknown, 1},
        {State::asking, 0, State::asking, 0}, // a request owns the state
    };
    for (const Case& c : cases) {
        permission.setState(c.before);
        inProcess = c.inProcess;
        children = 0;
        // refresh returns what the in-process check gives straight away. The child runs in the
        // runPending after it, and as no answer is scripted here, it leaves the state alone.
        EXPECT_EQ(permission.refresh(), c.after);
        platform.runPending();
        EXPECT_EQ(children, c.children) << int(c.before) << " " << c.inProcess.value_or(-1);
        EXPECT_FALSE(permission.isRefreshingFromCopy());
    }
}

TEST_F(AudioPermissionTest, OneChildAtATimeAndItsAnswerWaitsForNoRequest) {
    Emissions refreshing(permission, &AudioPermission::isRefreshingFromCopyChanged);
    childAnswers = {1};
    permission.refreshFromCopy();
    permission.refreshFromCopy();
    platform.runPending();
    EXPECT_EQ(children, 1);
    // One signal when the refresh starts and one when it ends; the second call, made while the
    // first was under way, adds neither.
    EXPECT_EQ(refreshing.count, 2);
    EXPECT_EQ(permission.state(), State::missing);

    childAnswers = {0};
    permission.refreshFromCopy();
    // The child's 0 would mean allowed, but it arrives while a request owns the state and so must
    // not overwrite asking. The refresh still ends as usual.
    permission.setState(State::asking); // a request started meanwhile
    platform.runPending();
    EXPECT_EQ(permission.state(), State::asking);
    EXPECT_FALSE(permission.isRefreshingFromCopy());
}

TEST_F(AudioPermissionTest, FreshAnswerIsLoggedFirstAndThenOnlyWhenItChanges) {
    // Five answers give three lines: the first 1, the change to 0 and the change back to 1. The
    // repeats in between stay silent.
    childAnswers = {1, 1, 0, 0, 1};
    for (int i = 0; i < 5; ++i) {
        permission.refreshFromCopy();
        platform.runPending();
    }
    EXPECT_THAT(permissionLog(), ElementsAre("System Audio Recording, fresh from the system: 1",
                                             "System Audio Recording, fresh from the system: 0",
                                             "System Audio Recording, fresh from the system: 1"));
}

TEST_F(AudioPermissionTest, RequestEndsEarlyWhenItNeedsNoProbe) {
    inProcess = 0; // allowed already
    auto outcome = request(permissionSpeakers(), 60);
    finish(outcome);
    EXPECT_TRUE(outcome->value);

    // An undecided answer in process sends the request on to a child, whose 1 settles it as
    // missing before any tap is made.
    inProcess = 2;
    permission.setState(State::unknown);
    childAnswers = {1}; // the fresh answer decides
    outcome = request(permissionSpeakers(), 60);
    finish(outcome);
    EXPECT_FALSE(outcome->value);
    EXPECT_EQ(permission.state(), State::missing);

    permission.setState(State::unknown);
    // Without an output there is no device to tap, so the request gives up and the state goes back
    // from asking to unknown, ready for another try.
    childAnswers = {std::nullopt}; // no answer, and nothing to probe
    outcome = request(std::nullopt, 60);
    finish(outcome);
    EXPECT_FALSE(outcome->value);
    EXPECT_EQ(permission.state(), State::unknown);

    // The state itself is the lock: a second request sees asking, returns false and leaves the
    // state to the one that holds it.
    permission.setState(State::asking); // another request runs
    outcome = request(permissionSpeakers(), 60);
    finish(outcome);
    EXPECT_FALSE(outcome->value);
    EXPECT_EQ(probes(), 0u);
    EXPECT_THAT(permissionLog(), ElementsAre("System Audio Recording, fresh from the system: 1"));
}

TEST_F(AudioPermissionTest, WatcherSayingMissingEndsARequestWhoseProbesSeeNoCycle) {
    // IO cycles now run on the virtual clock, so the durations measured below are exact to the
    // step of finish.
    platform.server.setIOMode(Server::IOMode::scheduled);
    platform.privacy.setAudioCapture(Answer::undecided); // no IO cycle runs
    inProcess = 2;
    // The request's own look, the check its refresh started, then the watcher at 0.5 s and 1 s.
    childAnswers = {2, 2, 2, 1};
    Emissions changes(permission, &AudioPermission::stateChanged);
    const auto outcome = request(permissionSpeakers(), 60);
    const Seconds took = finish(outcome);
    EXPECT_FALSE(outcome->value);
    EXPECT_EQ(permission.state(), State::missing);
    EXPECT_EQ(changes.count, 2); // asking, then missing
    // The fourth answer, the first decided one, comes with the watcher's look at 1 s. The upper
    // bound shows that the request stops there rather than at its limit of 60 s.
    EXPECT_GE(took, 1.0);
    EXPECT_LT(took, 1.2);
    EXPECT_EQ(probes(), 1u); // the answer stopped the first probe
    EXPECT_EQ(permissionLog().last(), "System Audio Recording: missing");
    // A probe that is cut short must still take down its tap and its aggregate device.
    EXPECT_EQ(platform.server.liveTapCount() + platform.server.liveAggregateCount(), 0u);
}

TEST_F(AudioPermissionTest, ProbeThatSeesACycleDecidesWhileTheSystemSaysNothing) {
    platform.server.setIOMode(Server::IOMode::scheduled);
    // Neither source says anything, so the cycle the probe sees is the one sign of permission. No
    // fresh answer is logged either, which leaves a single line.
    inProcess = std::nullopt;
    lastChildAnswer = std::nullopt;
    const auto outcome = request(permissionSpeakers(), 60);
    const Seconds took = finish(outcome);
    EXPECT_TRUE(outcome->value);
    EXPECT_EQ(permission.state(), State::allowed);
    EXPECT_LT(took, 0.15); // the first check after the first cycle
    EXPECT_THAT(permissionLog(), ElementsAre("System Audio Recording: allowed"));
}

TEST_F(AudioPermissionTest, OneSecondRequestRunsOneProbeUntilItsDeadline) {
    platform.server.setIOMode(Server::IOMode::scheduled);
    platform.privacy.setAudioCapture(Answer::undecided);
    inProcess = 2;
    lastChildAnswer = 2;
    const auto outcome = request(permissionSpeakers(), 1);
    const Seconds took = finish(outcome);
    EXPECT_FALSE(outcome->value);
    // The children go on saying undecided, and no cycle comes. When the deadline passes, that
    // counts as missing rather than unknown.
    EXPECT_EQ(permission.state(), State::missing);
    EXPECT_EQ(probes(), 1u);
    EXPECT_GE(took, 1.0);
    EXPECT_LT(took, 1.2);
}

TEST_F(AudioPermissionTest, RequestAsksThroughRealChildrenWhileTheUserAnswersThePrompt) {
    platform.server.setIOMode(Server::IOMode::scheduled);
    platform.privacy.setAudioCapture(Answer::undecided);
    platform.privacy.setConsent({Answer::granted, 1.0});
    // It keeps its own in-process check, unlike the fixture's object, and so reads the privacy
    // database that the platform sets up.
    AudioPermission real; // the privacy database, in process and through children of this program
    // Real children, given the time a loaded machine takes to start one.
    real.childCheck = [](const QString& executable) {
        return AudioPermission::freshPreflight(executable, 60000);
    };
    const auto outcome = request(permissionSpeakers(), 60, &real);
    finish(outcome);
    EXPECT_TRUE(outcome->value);
    EXPECT_EQ(real.state(), State::allowed);
    EXPECT_TRUE(platform.privacy.hasPrompted());
    // The first child runs before the prompt is answered and so finds 2, undecided; the state
    // turns to allowed later in the same request.
    EXPECT_EQ(permissionLog().first(), "System Audio Recording, fresh from the system: 2");
    EXPECT_EQ(permissionLog().last(), "System Audio Recording: allowed");
}

} // namespace
} // namespace mufflin
