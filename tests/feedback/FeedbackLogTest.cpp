// The recent log a bug report may carry: the names to hide, the redaction of each line, the
// window, the line format and the length limit, and the collection the form runs.
#include "feedback/Feedback.hpp"
#include "feedback/RecentLogCollector.hpp"

#include "feedback/SteeredScheduler.hpp"
#include "support/QtPrinting.hpp"
#include "support/TestPlatform.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace mufflin {
namespace {

using platform::LogEntry;
using platform::LogLevel;

TEST(FeedbackNamesToHide, LongestFirstWholeNamesBeforeTheirPiecesShortOnesDropped) {
    const Feedback::Identity identity{"ada", "Ada K Lovelace", "Ada’s Laptop", "ada-laptop.example.org"};
    EXPECT_EQ(Feedback::namesToHide(identity),
              QStringList({"ada-laptop.example.org", "Ada K Lovelace", "Ada’s Laptop", "ada-laptop",
                           "Lovelace", "ada", "Ada"}));
    // Nothing of two characters or fewer, counted as the user sees them.
    EXPECT_EQ(Feedback::namesToHide({"al", "Al Bo", "", "ab"}), QStringList({"Al Bo"}));
    // "éé" written with combining accents is two characters; a one-word name is also its piece.
    EXPECT_EQ(Feedback::namesToHide({"jo", "Zoë", "", "e\u0301e\u0301"}), QStringList({"Zoë", "Zoë"}));
}

TEST(FeedbackRedact, ReplacesEachKindOfPrivateText) {
    const QStringList names{"ada-laptop", "Ada Lovelace", "Lovelace", "a.b+c(", "ada"};
    struct Row {
        const char* rule;
        QString line;
        QString expected;
    };
    const Row rows[] = {
        {"names, in any case", "ADA LOVELACE and lovelace on Ada-Laptop",
         "<private> and <private> on <private>"},
        {"names literally", "a.b+c( but not aXb+c(", "<private> but not aXb+c("},
        {"a name before an at sign", "from ada@example.org", "from <private>@example.org"},
        {"e-mail addresses", "mail bob.smith@mail.example.com today", "mail <email> today"},
        {"identifiers", "tap 3F2504E0-4F89-11D3-9A0C-0305E82C3301 ready", "tap <id> ready"},
        {"MAC addresses with colons", "device 00:1a:7d:DA:71:13 connected", "device <mac> connected"},
        {"MAC addresses with dashes", "device 00-1A-7D-DA-71-13", "device <mac>"},
        {"MAC addresses in device names", "output bluez_output.00_1A_7D_DA_71_13.1",
         "output bluez_output.<mac>.1"},
        {"IPv4 addresses", "from 192.168.1.20:8080 and 10.0.0.1.", "from <ip>:8080 and <ip>."},
        {"IPv6 addresses", "via fe80::1ff:fe23:4567:890a%wlan0, 2001:db8::1 and ::1",
         "via <ip>, <ip> and <ip>"},
        {"IPv6 with an IPv4 tail", "peer ::ffff:192.0.2.1 up", "peer <ip> up"},
        {"home folders", "/home/bob/Music/a.mp3 and /Users/bob/x",
         "/home/<private>/Music/a.mp3 and /Users/<private>/x"},
        {"volume folders", "/media/bob/USB Stick/a.wav", "/media/<private>/USB Stick/a.wav"},
        {"possessive names", "Bob’s Headphones and Eve's", "<name>'s Headphones and <name>'s"},
        {"long tokens", "digest 2fd4e1c67a2d28fced849ee1bb76e7391b93eb12", "digest <token>"},
        {"long numbers", "id 1234567 of 123456", "id <number> of 123456"},
        {"nothing private",
         "09:05:03 [Outputs] notice Default output: 40 \"Speakers\", volume 1.2.3%, std::map",
         "09:05:03 [Outputs] notice Default output: 40 \"Speakers\", volume 1.2.3%, std::map"},
        {"not addresses", "999.1.1.1 and 1:2:3 and v1.2.3.4", "999.1.1.1 and 1:2:3 and v1.2.3.4"},
        {"other folders", "/usr/share/sounds/x.oga", "/usr/share/sounds/x.oga"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        EXPECT_EQ(Feedback::redact(row.line, names), row.expected);
    }
}

class FeedbackRecentLogTest : public ::testing::Test {
protected:
    LogEntry entry(Seconds ago, QString message, LogLevel level = LogLevel::Default,
                   QString category = QStringLiteral("Outputs")) const {
        return LogEntry{now.addMSecs(qint64(-ago * 1000)), QString::fromLatin1(platform::bundleIdentifier),
                        std::move(category), level, std::move(message)};
    }
    std::optional<QString> recent(const QList<LogEntry>& entries, const QStringList& names = {}) const {
        return Feedback::recentLog(entries, names, now, QLocale(QLocale::German), utc);
    }
    // A message that makes the line of an entry exactly `characters` long, each of its own
    // characters two bytes in UTF-8.
    QString messageFor(qsizetype characters) const {
        const qsizetype prefix = Feedback::logLine(entry(0, {}), QLocale(QLocale::German), utc).size();
        return QString(characters - prefix, QChar(0xe9)); // "é"
    }

    const QTimeZone utc = QTimeZone::utc();
    const QDateTime now = QDateTime(QDate(2026, 1, 5), QTime(21, 5, 3), Qt::UTC);
};

TEST_F(FeedbackRecentLogTest, KeepsTheLastFiveMinutesAsRedactedLines) {
    const QList<LogEntry> entries{
        entry(301, "Too old"),
        entry(300, "Default output: ada's speakers", LogLevel::Default),
        entry(200, "Reading ada@example.org", LogLevel::Info, "Permission"),
        entry(100, "Tap failed", LogLevel::Error, "ProcessTap"),
        entry(0, "Detail", LogLevel::Debug, "Calls"),
    };
    EXPECT_EQ(recent(entries, {"ada"}), "21:00:03 [Outputs] notice Default output: <private>'s speakers\n"
                                        "21:01:43 [Permission] info Reading <private>@example.org\n"
                                        "21:03:23 [ProcessTap] error Tap failed\n"
                                        "21:05:03 [Calls] debug Detail");
    EXPECT_EQ(recent({entry(301, "Too old")}), std::nullopt);
    EXPECT_EQ(recent({}), std::nullopt);
    // Another subsystem's entry is not ours to send.
    LogEntry foreign = entry(1, "Hello");
    foreign.subsystem = "org.example.other";
    EXPECT_EQ(recent({foreign}), std::nullopt);
}

TEST_F(FeedbackRecentLogTest, WritesTheTimeOfDayAsTheLocaleDoes) {
    const LogEntry evening = entry(0, "Ready");
    const LogEntry morning = entry(12 * 3600, "Ready");
    struct Row {
        QLocale locale;
        QTimeZone zone;
        const char* evening;
        const char* morning;
    };
    const Row rows[] = {
        {QLocale(QLocale::German, QLocale::Germany), utc, "21:05:03", "09:05:03"},
        // A 12-hour clock, with no day period.
        {QLocale(QLocale::English, QLocale::UnitedStates), utc, "09:05:03", "09:05:03"},
        {QLocale(QLocale::German, QLocale::Germany), QTimeZone("Europe/Berlin"), "22:05:03", "10:05:03"},
        {QLocale(QLocale::Finnish, QLocale::Finland), utc, "21.05.03", "09.05.03"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale.name().toStdString());
        EXPECT_EQ(Feedback::logLine(evening, row.locale, row.zone),
                  QString(row.evening) + " [Outputs] notice Ready");
        EXPECT_EQ(Feedback::logLine(morning, row.locale, row.zone).left(8), row.morning);
    }
}

TEST_F(FeedbackRecentLogTest, KeepsTheNewestLinesWithinTheCharacterLimit) {
    const qsizetype limit = Feedback::logCharacterLimit;
    // Two lines that fill the limit exactly with the line feed between them are both kept,
    // though they take twice as many bytes.
    const QString newest = messageFor(10000);
    std::optional<QString> log =
        recent({entry(20, "Oldest"), entry(10, messageFor(limit - 10000 - 1)), entry(0, newest)});
    ASSERT_TRUE(log);
    EXPECT_EQ(log->size(), limit);
    EXPECT_EQ(log->count('\n'), 1);
    EXPECT_TRUE(log->endsWith(newest));

    // One character more and the older line goes, with everything before it.
    log = recent({entry(20, "Oldest"), entry(10, messageFor(limit - 10000)), entry(0, newest)});
    ASSERT_TRUE(log);
    EXPECT_EQ(*log, Feedback::logLine(entry(0, newest), QLocale(QLocale::German), utc));

    // A newest line of the limit goes whole; a longer one is cut to the limit, keeping its start.
    log = recent({entry(10, "Older"), entry(0, messageFor(limit))});
    ASSERT_TRUE(log);
    EXPECT_EQ(log->size(), limit);
    EXPECT_FALSE(log->contains("Older"));
    log = recent({entry(10, "Older"), entry(0, messageFor(limit + 500))});
    ASSERT_TRUE(log);
    EXPECT_EQ(log->size(), limit);
    EXPECT_TRUE(log->startsWith("21:05:03 [Outputs] notice \u00e9\u00e9"));
    EXPECT_TRUE(log->endsWith("\u00e9\u2026"));
    // The cut falls between characters as the user sees them: an accent written as a mark of
    // its own stays with its letter.
    const qsizetype prefix = Feedback::logLine(entry(0, {}), QLocale(QLocale::German), utc).size();
    QString message(limit, QChar(0xe9));
    message.replace(limit - 2 - prefix, 1, "e\u0301");
    log = recent({entry(0, message)});
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->endsWith("e\u0301\u2026"));
    EXPECT_EQ(Feedback::characterCount(*log), limit);
}

TEST(FeedbackRecentLog, ReadsTheProgramsOwnLog) {
    test::TestPlatform platform;
    platform::Logger("Calls").notice(QStringLiteral("Call started by %1").arg("ada@example.org"));
    const std::optional<QString> log = Feedback::recentLog(QStringList());
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->endsWith(" [Calls] notice Call started by <email>"));
}

class RecentLogCollectorTest : public ::testing::Test {
protected:
    RecentLogCollectorTest() { steered.holdsBackground = true; }

    // Each collection reads the text given at its start.
    void collectReading(std::optional<QString> text) {
        collector->readLog = [text](const QStringList&) { return text; };
        collector->collect();
        platform.runPending();
    }

    test::TestPlatform platform;
    test::SteeredScheduler steered{platform.scheduler};
    platform::ScopedScheduler installed{steered};
    std::unique_ptr<RecentLogCollector> collector = std::make_unique<RecentLogCollector>();
};

TEST_F(RecentLogCollectorTest, OnlyTheLatestCollectionWritesTheLog) {
    collector->namesToHide = [] { return QStringList{"ada"}; };
    QSignalSpy logChanged(collector.get(), &RecentLogCollector::logChanged);
    QSignalSpy collectingChanged(collector.get(), &RecentLogCollector::isCollectingChanged);

    collectReading("older");
    EXPECT_TRUE(collector->isCollecting());
    collectReading("newer"); // the switch went off and on again
    ASSERT_EQ(steered.held.size(), 2u);

    steered.release(1);
    EXPECT_EQ(collector->log(), "newer");
    EXPECT_FALSE(collector->isCollecting());
    // The older collection ends later and is dropped.
    steered.release(0);
    EXPECT_EQ(collector->log(), "newer");
    EXPECT_FALSE(collector->isCollecting());
    EXPECT_EQ(logChanged.count(), 1);
    EXPECT_EQ(collectingChanged.count(), 2);

    // Nothing to read: no log, and collecting ends.
    collectReading(std::nullopt);
    steered.release(2);
    EXPECT_FALSE(collector->hasLog());
    EXPECT_FALSE(collector->isCollecting());
}

TEST_F(RecentLogCollectorTest, TakesTheNamesWhenItStarts) {
    QStringList seen;
    collector->namesToHide = [] { return QStringList{"ada"}; };
    collector->readLog = [&seen](const QStringList& names) {
        seen = names;
        return std::optional<QString>("log");
    };
    collector->collect();
    collector->namesToHide = [] { return QStringList{"eve"}; };
    platform.runPending();
    steered.release(0);
    EXPECT_EQ(seen, QStringList{"ada"});
    EXPECT_EQ(collector->logText(), "log");
}

TEST_F(RecentLogCollectorTest, ACollectionFinishingAfterTheFormWentTouchesNothing) {
    collectReading("late");
    collector.reset();
    steered.release(0);
    platform.runPending();
    SUCCEED(); // the sanitizer builds catch a touch of the gone collector
}

} // namespace
} // namespace mufflin
