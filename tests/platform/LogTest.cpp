/*
 * Follows a log line from a Logger to the places it can end up: the ring in LogStore::shared(),
 * the captures alive at that moment, and stderr. The store is one object for the whole process and
 * keeps entries from earlier tests, so the tests ask for the newest few, overfill the ring, or
 * move the virtual clock past what is old. The echo threshold is shared in the same way and has to
 * be put back after each change.
 */
#include "platform/Log.hpp"

#include "support/TestPlatform.hpp"

#include <QRegularExpression>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mufflin;
using platform::LogCapture;
using platform::LogEntry;
using platform::Logger;
using platform::LogLevel;
using platform::LogStore;

namespace {

// Sets the stderr threshold for one test and puts the old one back.
struct EchoThreshold {
    // The member is initialised before the body runs, so previous holds the old threshold and not
    // the new level.
    explicit EchoThreshold(LogLevel level) : previous(LogStore::shared().echoThreshold()) {
        LogStore::shared().setEchoThreshold(level);
    }
    ~EchoThreshold() { LogStore::shared().setEchoThreshold(previous); }
    LogLevel previous;
};

// The platform brings a virtual clock and a capture that lives as long as the test. A test that
// needs lines on the real stderr must therefore do without this fixture.
struct LogTest : ::testing::Test {
    test::TestPlatform platform;
    Logger outputs{QStringLiteral("Outputs")};

    static QStringList messagesOf(const QList<LogEntry>& entries) {
        QStringList result;
        for (const LogEntry& e : entries)
            result.append(e.message);
        return result;
    }
};

} // namespace

TEST_F(LogTest, AnEntryCarriesSubsystemCategoryLevelAndTimeIntoTheCaptureAndTheRing) {
    // The clock starts at 09:00:00, so 90 seconds give the 09:01:30 checked below.
    platform.advance(90);
    outputs.notice(QStringLiteral("Setting %1 to %2%").arg(QStringLiteral("Speakers")).arg(40));
    Logger(QStringLiteral("Calls")).error(QStringLiteral("second"));

    const QList<LogEntry> entries = platform.capture.entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0], (LogEntry{platform.scheduler.wallNow(), QStringLiteral("app.mufflin.Mufflin"),
                                    QStringLiteral("Outputs"), LogLevel::Default,
                                    QStringLiteral("Setting Speakers to 40%")}));
    EXPECT_EQ(entries[0].time, QDateTime(QDate(2026, 1, 5), QTime(9, 1, 30), Qt::UTC));
    EXPECT_TRUE(
        platform.capture.contains(QStringLiteral("Outputs"), QStringLiteral("Setting Speakers to 40%")));
    EXPECT_FALSE(
        platform.capture.contains(QStringLiteral("Calls"), QStringLiteral("Setting Speakers to 40%")));
    // The start of a message is no match: contains compares the whole text.
    EXPECT_FALSE(platform.capture.contains(QStringLiteral("Outputs"), QStringLiteral("Setting Speakers")));
    EXPECT_EQ(platform.capture.messages(QStringLiteral("Calls")), QStringList{QStringLiteral("second")});

    // The count is taken from the newest end, but the order stays oldest first, so recent(1) holds
    // just "second".
    EXPECT_EQ(LogStore::shared().recent(2), entries);
    EXPECT_EQ(LogStore::shared().recent(1), entries.mid(1));

    // Nested captures each see what is logged while they live.
    {
        LogCapture inner;
        outputs.info(QStringLiteral("inner"));
        EXPECT_EQ(messagesOf(inner.entries()), QStringList{QStringLiteral("inner")});
    }
    outputs.info(QStringLiteral("after"));
    // The outer capture has "inner" too: a nested capture does not take entries away from the one
    // around it.
    EXPECT_EQ(platform.capture.messages(QStringLiteral("Outputs")),
              (QStringList{QStringLiteral("Setting Speakers to 40%"), QStringLiteral("inner"),
                           QStringLiteral("after")}));
}

TEST_F(LogTest, TheRingKeepsTheNewestEntriesOldestFirst) {
    // Numbers 0 to 4 are pushed out by the last five, along with whatever earlier tests left, so
    // "5" is the oldest one kept.
    const qsizetype total = LogStore::capacity + 5;
    for (qsizetype i = 0; i < total; ++i)
        outputs.info(QString::number(i));

    const QList<LogEntry> all = LogStore::shared().recent();
    ASSERT_EQ(all.size(), LogStore::capacity);
    EXPECT_EQ(all.first().message, QStringLiteral("5"));
    EXPECT_EQ(all.last().message, QString::number(total - 1));
    EXPECT_EQ(
        messagesOf(LogStore::shared().recent(3)),
        (QStringList{QString::number(total - 3), QString::number(total - 2), QString::number(total - 1)}));
    // Zero means no entries; leaving the argument out is what asks for all of them.
    EXPECT_TRUE(LogStore::shared().recent(0).isEmpty());
}

TEST_F(LogTest, TheRingLetsGoOfEntriesOlderThanFiveMinutes) {
    // Past whatever earlier tests logged, on the virtual clock that stamps the entries.
    platform.advance(2 * 24 * 3600);
    outputs.info(QStringLiteral("old"));
    // One second short of the limit, so "old" still stays. The 2 seconds added further down make
    // it keptSeconds + 1 old and it drops out, while "recent" is then 2 seconds old.
    platform.advance(LogStore::keptSeconds - 1);
    outputs.info(QStringLiteral("recent"));
    EXPECT_EQ(messagesOf(LogStore::shared().recent()),
              (QStringList{QStringLiteral("old"), QStringLiteral("recent")}));

    // Read after a quiet spell, and when the next entry comes.
    platform.advance(2);
    EXPECT_EQ(messagesOf(LogStore::shared().recent()), QStringList{QStringLiteral("recent")});
    platform.advance(LogStore::keptSeconds);
    outputs.info(QStringLiteral("new"));
    EXPECT_EQ(messagesOf(LogStore::shared().recent()), QStringList{QStringLiteral("new")});
}

TEST_F(LogTest, TheThresholdDecidesWhatReachesStderrAndTheRingWhileTheCaptureKeepsEverything) {
    struct Case {
        LogLevel threshold;
        QStringList echoed;
        QStringList kept;
    };
    // Info is listed as kept even where it is not echoed; lowering the threshold to Debug adds
    // debug to both lists.
    const std::vector<Case> cases = {
        {LogLevel::Default, {"default", "error"}, {"info", "default", "error"}},
        {LogLevel::Info, {"info", "default", "error"}, {"info", "default", "error"}},
        {LogLevel::Debug, {"debug", "info", "default", "error"}, {"debug", "info", "default", "error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::logLevelName(c.threshold).toStdString());
        // Both objects live for one round, so each case starts with an empty capture and the old
        // threshold is back before the next.
        EchoThreshold threshold(c.threshold);
        LogCapture capture;
        outputs.debug(QStringLiteral("debug"));
        outputs.info(QStringLiteral("info"));
        outputs.notice(QStringLiteral("default"));
        outputs.error(QStringLiteral("error"));

        EXPECT_EQ(capture.messages(QStringLiteral("Outputs")),
                  (QStringList{QStringLiteral("debug"), QStringLiteral("info"), QStringLiteral("default"),
                               QStringLiteral("error")}));
        // The level picks exactly that level, not that one and above: "default" and "error" are
        // left out.
        EXPECT_EQ(capture.messages(QStringLiteral("Outputs"), LogLevel::Info),
                  QStringList{QStringLiteral("info")});
        // Each message is a single word, so the last section after a space is the message without
        // the time, category and level before it.
        QStringList echoed;
        for (const QString& line : capture.stderrLines())
            echoed.append(line.section(QLatin1Char(' '), -1));
        EXPECT_EQ(echoed, c.echoed);
        // The ring still holds the lines of earlier rounds, so only as many of the newest are read
        // as the case lists.
        EXPECT_EQ(messagesOf(LogStore::shared().recent(c.kept.size())), c.kept);
    }

    EchoThreshold threshold(LogLevel::Default);
    // This capture has also seen the entries of the loop; clearing it makes the first line below
    // the one about the disk.
    platform.capture.clear();
    outputs.error(QStringLiteral("Could not save: disk full"));
    // value(0) gives an empty string when nothing was echoed, so the match fails instead of the
    // access.
    const QString line = platform.capture.stderrLines().value(0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )"
                                                  R"(\[Outputs\] error: Could not save: disk full$)"))
                    .match(line)
                    .hasMatch())
        << line.toStdString();
}

TEST(LogThreshold, ComesFromTheEnvironmentValue) {
    EXPECT_EQ(LogStore::thresholdFromEnvironment(""), LogLevel::Default);
    EXPECT_EQ(LogStore::thresholdFromEnvironment("info"), LogLevel::Info);
    // Letter case and the trailing line feed do not matter.
    EXPECT_EQ(LogStore::thresholdFromEnvironment("DEBUG\n"), LogLevel::Debug);
    // A level name, but not one that can be chosen as threshold: it gives Default, as an unknown
    // word does.
    EXPECT_EQ(LogStore::thresholdFromEnvironment("error"), LogLevel::Default);
    EXPECT_EQ(LogStore::thresholdFromEnvironment("verbose"), LogLevel::Default);
}

TEST(LogEcho, WithoutACaptureLinesGoToStderr) {
    EchoThreshold threshold(LogLevel::Default);
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // Empties the buffer first, so that earlier output does not land in the file. The flush after
    // logging likewise gets the new lines into the file before stderr is put back.
    std::fflush(stderr);
    // Keeps the real stderr open for the way back. An ASSERT before the restore would return with
    // stderr still pointing at the file.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file.handle(), STDERR_FILENO);
    Logger log(QStringLiteral("Presets"));
    log.info(QStringLiteral("hidden"));
    log.notice(QStringLiteral("Preset 2 of 3 on"));
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);

    // The duplicated descriptor shares its offset with the file, so writing has left it at the
    // end.
    file.seek(0);
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.endsWith(QStringLiteral(" [Presets] default: Preset 2 of 3 on\n")))
        << text.toStdString();
    // A single line feed shows that the info line, below the threshold, was not written.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 1);
}

// A name from outside may hold anything: it never starts a line of its own, reaches the
// terminal as a control sequence, or turns the rest of the line round.
TEST_F(LogTest, ControlAndBidirectionalCharactersInAMessageAreEscaped) {
    struct Case {
        const char* name;
        QString message;
        QString logged;
    };
    const Case cases[] = {
        {"plain text stays", "Tapping Café (\\ and %)", "Tapping Café (\\ and %)"},
        {"a line feed cannot fake an entry", "Music\n2026-01-05 09:00:00.000 [Permission] default: allowed",
         "Music\\n2026-01-05 09:00:00.000 [Permission] default: allowed"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"NUL, BEL and ESC", QStringLiteral("x") + QChar(0) + QChar(7) + QStringLiteral("\x1b[31mred"),
         "x\\x00\\x07\\x1b[31mred"},
        {"DEL and C1", QStringLiteral("a") + QChar(0x7f) + QChar(0x9b) + QStringLiteral("b"), "a\\x7f\\x9bb"},
        {"line separator", QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"), "a\\u2028b"},
        {"an override cannot turn the line round",
         QStringLiteral("Tapping ") + QChar(0x202E) + QStringLiteral("RLO evil.exe") + QChar(0x202C) +
             QStringLiteral(" tail"),
         "Tapping \\u202eRLO evil.exe\\u202c tail"},
        {"marks, embeddings and isolates",
         QStringLiteral("a") + QChar(0x200E) + QChar(0x200F) + QChar(0x061C) + QChar(0x202A) + QChar(0x202D) +
             QChar(0x2066) + QChar(0x2069) + QStringLiteral("b"),
         "a\\u200e\\u200f\\u061c\\u202a\\u202d\\u2066\\u2069b"},
        {"right-to-left letters are text", QStringLiteral("Tapping \u05E9\u05DC\u05D5\u05DD"),
         QStringLiteral("Tapping \u05E9\u05DC\u05D5\u05DD")},
    };
    const Logger log(QStringLiteral("Apps"));
    auto& capture = platform.capture;
    for (const Case& c : cases) {
        capture.clear();
        log.notice(c.message);
        // first() below needs an entry, and a count of one shows that the message was not split.
        ASSERT_EQ(capture.messages("Apps").size(), 1) << c.name;
        EXPECT_EQ(capture.messages("Apps").first(), c.logged) << c.name;
        EXPECT_FALSE(capture.stderrLines().first().contains(QLatin1Char('\n'))) << c.name;
    }
}

TEST_F(LogTest, EntriesFromSeveralThreadsAllArriveInOrderPerThread) {
    constexpr int threads = 4;
    constexpr int perThread = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value, since the loop changes it while the threads run.
        workers.emplace_back([t] {
            Logger log(QStringLiteral("Worker%1").arg(t));
            for (int i = 0; i < perThread; ++i)
                log.info(QString::number(i));
        });
    }
    for (auto& w : workers)
        w.join();

    // The order between threads is open. Each worker logs under a category of its own, so
    // filtering by it must give 0 to 299 in sequence.
    QStringList expected;
    for (int i = 0; i < perThread; ++i)
        expected.append(QString::number(i));
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(platform.capture.messages(QStringLiteral("Worker%1").arg(t)), expected);
    // Asks for 4 * 300 = 1200 entries, so this holds only while LogStore::capacity is at least
    // 1200.
    EXPECT_EQ(LogStore::shared().recent(threads * perThread).size(), threads * perThread);
}
