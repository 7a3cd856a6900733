#pragma once
// The program's log: what each area of Mufflin reports about itself, by category and level.
//
// A Logger names one category under the subsystem "app.mufflin.Mufflin" and is usually a
// static or a member of the object that logs. Every entry goes to three places:
//   - stderr, one line each, for the levels in force: default and error, plus info when the
//     MUFFLIN_LOG environment variable is "info" and info and debug when it is "debug";
//   - the shared LogStore, an in-memory ring the program reads back (the feedback form
//     attaches recent entries), which keeps info and above (debug too when debug is on) of
//     the last five minutes;
//   - every live LogCapture, the test sink, which keeps every level and, while it lives,
//     takes the stderr lines instead of the terminal so test output stays readable.
//
// Messages are plain rendered text: callers format them with QString::arg. Text from outside
// (app, device and file names) reaches a message as it is, so the logger escapes every
// control character in it and the controls of bidirectional text: one entry is always one
// line, nothing in a name can steer the terminal, and no name turns the words around it. Logging is safe from
// any thread except the real-time IO threads (it allocates and locks).

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace mufflin::platform {

// The bundle identifier: the log's subsystem and the name of the settings folder.
inline constexpr char bundleIdentifier[] = "app.mufflin.Mufflin";

// In increasing order of importance. Default is the level for ordinary notable events.
enum class LogLevel { Debug, Info, Default, Error };

// "debug", "info", "default", "error".
QString logLevelName(LogLevel level);

// The message as a log line may show it: line feed, carriage return and tab as \n, \r and
// \t; any other control character (C0, DEL, C1), the line and paragraph separators and the
// bidirectional controls (isBidiControl) as \xHH or \uHHHH. Everything else, backslashes
// included, stays as it is.
QString escapedForLog(const QString& message);

struct LogEntry {
    QDateTime time;
    QString subsystem;
    QString category;
    LogLevel level = LogLevel::Default;
    QString message;

    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

class Logger {
public:
    explicit Logger(QString category);

    const QString& category() const { return category_; }

    void debug(const QString& message) const { log(LogLevel::Debug, message); }
    void info(const QString& message) const { log(LogLevel::Info, message); }
    // The default level.
    void notice(const QString& message) const { log(LogLevel::Default, message); }
    void error(const QString& message) const { log(LogLevel::Error, message); }
    void log(LogLevel level, const QString& message) const;

private:
    QString category_;
};

class LogCapture;

// The process-wide ring of recent entries, and the stderr echo. Any thread.
class LogStore {
public:
    // The ring keeps at most this many entries, none older than keptSeconds (by the clock
    // that stamps them: the installed scheduler's wall clock): what a report can attach.
    static constexpr qsizetype capacity = 2048;
    static constexpr int keptSeconds = 300;

    static LogStore& shared();

    void append(LogEntry entry);
    // The newest maxCount entries (at most) of the last keptSeconds, oldest first.
    QList<LogEntry> recent(qsizetype maxCount = capacity) const;

    // The lowest level echoed to stderr; read from MUFFLIN_LOG when the store is created.
    LogLevel echoThreshold() const;
    void setEchoThreshold(LogLevel level);
    // "info" gives Info, "debug" gives Debug (any case); anything else gives Default.
    static LogLevel thresholdFromEnvironment(const QByteArray& value);

    // The stderr line of an entry, without the newline: local time, category, level, message.
    static QString formatLine(const LogEntry& entry);

private:
    friend class LogCapture;
    LogStore();

    mutable std::mutex mutex_;
    LogLevel echoThreshold_;
    // Oldest first. Entries older than keptSeconds go as new ones come and when it is read.
    mutable std::deque<LogEntry> ring_;
    std::vector<LogCapture*> captures_;
};

// Records every entry logged while it lives, at every level, and silences the stderr echo
// (the lines that would have gone there are kept in stderrLines()). For tests; captures
// may nest, each sees everything. Created and destroyed on one thread; read from any.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<LogEntry> entries() const;
    // Messages of one category in the order logged, optionally of one level only.
    QStringList messages(const QString& category, std::optional<LogLevel> level = std::nullopt) const;
    // Whether a message of this category reads exactly `message`.
    bool contains(const QString& category, const QString& message) const;
    // The stderr lines (as LogStore::formatLine) the echo would have printed.
    QStringList stderrLines() const;
    void clear();

private:
    friend class LogStore;
    void record(const LogEntry& entry, bool echoed);

    mutable std::mutex mutex_;
    QList<LogEntry> entries_;
    QStringList stderrLines_;
};

} // namespace mufflin::platform
