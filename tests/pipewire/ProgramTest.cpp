// The program itself on a private PipeWire: it carries a saved level to a real app, and
// however it ends (a clean exit, kill -9) the app is heard as before and nothing of it is
// left in the graph; it survives the server restarting under it.
#include "platform/UserDefaults.hpp"
#include "platform/VirtualScheduler.hpp"
#include "support/ChildLifetime.hpp"
#include "support/PrivatePipeWire.hpp"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <vector>

namespace mufflin::test {
namespace {

namespace pw = platform::pipewire;
constexpr double kTone = 440;

struct ProgramTest : ::testing::Test {
    PrivatePipeWire pipewire;
    QProcess program;
    ChildProcess* tone = nullptr;
    std::unique_ptr<SinkRecorder> recorder;
    double fullLevel = 0;

    void SetUp() override {
        ASSERT_TRUE(pipewire.isReady());
        pipewire.addDesktopEntry(QStringLiteral("tone-a"), QStringLiteral("Tone A"));
        tone = pipewire.play(pipewire.makeTone(kTone, 0.2, 60), QStringLiteral("tone-a"),
                             QStringLiteral("Tone A"));
        recorder = std::make_unique<SinkRecorder>("test-speakers");
        ASSERT_TRUE(pipewire.waitUntil([&] { return onSpeakers(); }));
        fullLevel = 0.2; // the tone's own amplitude, until measured
        fullLevel *= levelSettlingAt(1.0);
        ASSERT_NEAR(fullLevel, 0.2, 0.02);
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    // The program, with the tone's app saved at half its level (a quarter of its gain) and
    // any other apps' levels.
    void startProgram(const QByteArray& otherLevels = {}) {
        const QString file = pipewire.folder() + QStringLiteral("/defaults.json");
        {
            platform::VirtualScheduler scheduler;
            platform::ScopedScheduler installed(scheduler);
            auto defaults = platform::UserDefaults::openFile(file);
            defaults->set(QStringLiteral("appVolumes"),
                          R"({"tone-a": {"volume": 0.5})" +
                              (otherLevels.isEmpty() ? "" : ", " + otherLevels) + "}");
            defaults->flush();
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MUFFLIN_AUDIO"), QStringLiteral("pipewire"));
        env.insert(QStringLiteral("MUFFLIN_DEFAULTS_FILE"), file);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
        program.setProcessEnvironment(env);
        program.setProgram(QStringLiteral(MUFFLIN_EXECUTABLE));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithTest(program);
        program.start();
        ASSERT_TRUE(program.waitForStarted());
    }

    // The tone's level at the speakers relative to its full level, once it is within 2 % of
    // `expected` (see SinkRecorder::recordUntil) or has had ten seconds to get there.
    double levelSettlingAt(double expected) {
        const auto relative = [&](const SinkRecorder::Take& take) {
            return SinkRecorder::amplitude(take.left, kTone) / fullLevel;
        };
        return relative(recorder->recordUntil(
            [&](const SinkRecorder::Take& take) { return std::abs(relative(take) - expected) < 0.02; }));
    }
    bool onSpeakers() {
        const auto streams = pipewire.streamsOf(tone->processId());
        if (streams.empty()) return false;
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        const auto* speakers = pipewire.graph().nodeNamed("test-speakers");
        return speakers && pipewire.sinkOf(streams.front()) == speakers->id;
    }
    bool tapped() {
        const auto streams = pipewire.streamsOf(tone->processId());
        if (streams.empty()) return false;
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        const auto* sink = pipewire.graph().node(pipewire.sinkOf(streams.front()));
        return sink && sink->name().rfind("mufflin.tap.", 0) == 0;
    }
    // Nodes and metadata of the program's left in the graph.
    QStringList leftovers() {
        QStringList found;
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        for (const auto& [id, node] : pipewire.graph().nodes())
            if (node.name().rfind("mufflin.", 0) == 0) found << QString::fromStdString(node.name());
        for (const auto& [subject, entries] : pipewire.graph().metadata())
            if (entries.contains("target.object"))
                found << QStringLiteral("target.object of %1").arg(subject);
        return found;
    }
    // Targets in the session manager's metadata that name a sink of ours that is not there.
    QStringList staleTargets() {
        QStringList found;
        pw::PipeWireGraph::Lock lock(pipewire.graph());
        for (const auto& [subject, entries] : pipewire.graph().metadata())
            for (const auto& [key, value] : entries)
                if (key.rfind("target.", 0) == 0 && value.rfind("mufflin.", 0) == 0 &&
                    !pipewire.graph().nodeNamed(value))
                    found << QStringLiteral("%1 of %2: %3")
                                 .arg(QString::fromStdString(key))
                                 .arg(subject)
                                 .arg(QString::fromStdString(value));
        return found;
    }
    void expectTappedAtAQuarter() {
        ASSERT_TRUE(pipewire.waitUntil([&] { return tapped(); }));
        EXPECT_NEAR(levelSettlingAt(0.25), 0.25, 0.02);
    }
};

TEST_F(ProgramTest, ACleanExitLeavesTheAppAtFullLevelAndNothingOfOursInTheGraph) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(expectTappedAtAQuarter());
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(kPatienceMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    ASSERT_TRUE(pipewire.waitUntil([&] { return onSpeakers(); }));
    EXPECT_TRUE(pipewire.waitUntil([&] { return leftovers().isEmpty(); }))
        << leftovers().join(u',').toStdString();
    EXPECT_NEAR(levelSettlingAt(1.0), 1.0, 0.02);
}

// How soon the app is heard again and how soon the next start clears the leftovers are
// recorded (seconds_until_heard_again, seconds_until_cleared; about 0.1 s and under 1 s on
// an idle machine), not asserted: a sanitized program on two busy cores starts slower.
TEST_F(ProgramTest, AfterKillNineTheAppIsHeardAgainAndTheNextStartClearsWhatWasLeft) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(expectTappedAtAQuarter());
    const auto killed = std::chrono::steady_clock::now();
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::to_string(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    ::kill(pid_t(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(kPatienceMs));
    ASSERT_TRUE(pipewire.waitUntil([&] { return onSpeakers(); }));
    RecordProperty("seconds_until_heard_again", since(killed));
    EXPECT_NEAR(levelSettlingAt(1.0), 1.0, 0.02);
    // Our nodes went with our connection.
    EXPECT_TRUE(pipewire.waitUntil(
        [&] {
            pw::PipeWireGraph::Lock lock(pipewire.graph());
            for (const auto& [id, node] : pipewire.graph().nodes())
                if (node.name().rfind("mufflin.", 0) == 0) return false;
            return true;
        },
        kPatienceSeconds));
    // The app's target, which only we clear, is left behind until the next start.
    EXPECT_FALSE(staleTargets().isEmpty());

    const auto restarted = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_TRUE(pipewire.waitUntil([&] { return staleTargets().isEmpty(); }))
        << staleTargets().join(u',').toStdString();
    RecordProperty("seconds_until_cleared", since(restarted));
    ASSERT_NO_FATAL_FAILURE(expectTappedAtAQuarter());
}

TEST_F(ProgramTest, EveryShortSoundOfABurstOfATappedAppFinishes) {
    // Forty players of 0.7 s at once: the program taps each while it plays, some as it
    // drains, and moving a player's stream must never keep it from its end.
    constexpr int kPlayers = 40;
    pipewire.addDesktopEntry(QStringLiteral("burst-t"), QStringLiteral("Burst"));
    ASSERT_NO_FATAL_FAILURE(startProgram(R"("burst-t": {"volume": 0.3})"));
    ASSERT_NO_FATAL_FAILURE(expectTappedAtAQuarter());
    const QString sound = pipewire.makeTone(kTone, 0.2, 0.7);
    std::vector<ChildProcess*> players;
    for (int i = 0; i < kPlayers; ++i)
        players.push_back(pipewire.play(sound, QStringLiteral("burst-t"), QStringLiteral("Burst")));
    const auto running = [&] {
        return std::count_if(players.begin(), players.end(), [](ChildProcess* p) { return p->isRunning(); });
    };
    // Alone they end in about a second; on a busy machine, with each one tapped, later.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(pipewire.waitUntil([&] { return running() == 0; })) << running() << " still playing";
    RecordProperty(
        "seconds_until_all_ended",
        std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()));
    EXPECT_EQ(program.state(), QProcess::Running);
}

TEST_F(ProgramTest, SurvivesTheServerRestartingAndAppliesTheLevelAgain) {
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(expectTappedAtAQuarter());
    recorder.reset();
    ASSERT_TRUE(pipewire.restart());
    // The player went with the old server; a new one starts, as the desktop's apps reconnect.
    pipewire.stopPlayer(tone);
    tone =
        pipewire.play(pipewire.makeTone(kTone, 0.2, 60), QStringLiteral("tone-a"), QStringLiteral("Tone A"));
    recorder = std::make_unique<SinkRecorder>("test-speakers");
    ASSERT_EQ(program.state(), QProcess::Running);
    ASSERT_NO_FATAL_FAILURE(expectTappedAtAQuarter());
}

} // namespace
} // namespace mufflin::test
