/*
 * Logger::log stamps and escapes a message and hands it to the one LogStore. append passes it to
 * the registered captures, to stderr when it reaches the echo threshold and no capture is
 * registered, and to a ring of recent entries that recent reads back. A LogCapture registers
 * itself when constructed and leaves when destroyed. The store's mutex guards threshold, captures
 * and ring, while each capture guards its own records with a second mutex.
 */
#include "platform/Log.hpp"

#include "platform/OutsideText.hpp"
#include "platform/RawValues.hpp"
#include "platform/Scheduler.hpp"

#include <algorithm>
#include <cstdio>

namespace mufflin::platform {

QString logLevelName(LogLevel level) {
    static constexpr RawValues<LogLevel, 4> names{{{LogLevel::Debug, "debug"},
                                                   {LogLevel::Info, "info"},
                                                   {LogLevel::Default, "default"},
                                                   {LogLevel::Error, "error"}}};
    return rawValueIn(names, level);
}

namespace {

// The bidirectional controls too: a name's override would turn the rest of the line round.
bool needsEscape(char16_t c) {
    // Covers the control characters below a space, DEL with the controls up to 0x9f, and the
    // Unicode line and paragraph separators, which could break one entry into several lines.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || isBidiControl(c);
}

} // namespace

QString escapedForLog(const QString& message) {
    // The usual message needs no escape and is returned as it is, without building a new string.
    if (std::none_of(message.cbegin(), message.cend(), [](QChar c) { return needsEscape(c.unicode()); }))
        return message;
    QString escaped;
    escaped.reserve(message.size() + 8);
    for (const QChar c : message) {
        const char16_t u = c.unicode();
        if (!needsEscape(u))
            escaped += c;
        else if (u == u'\n')
            escaped += QLatin1String("\\n");
        else if (u == u'\r')
            escaped += QLatin1String("\\r");
        else if (u == u'\t')
            escaped += QLatin1String("\\t");
        else if (u <= 0xff)
            escaped += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            escaped += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
    }
    return escaped;
}

namespace {

// The scheduler's wall clock keeps test logs in virtual time.
QDateTime logTime() {
    // Messages may be logged before a scheduler is installed; they get the real clock.
    return Scheduler::isInstalled() ? Scheduler::shared().wallNow() : QDateTime::currentDateTimeUtc();
}

} // namespace

Logger::Logger(QString category) : category_(std::move(category)) {}

void Logger::log(LogLevel level, const QString& message) const {
    QDateTime time = logTime();
    // Escaping happens before the entry is shared out, so ring, captures and stderr hold the same
    // text, and LogCapture::contains has to be given the escaped form.
    LogStore::shared().append(LogEntry{std::move(time), QString::fromLatin1(bundleIdentifier), category_,
                                       level, escapedForLog(message)});
}

LogStore& LogStore::shared() {
    // Never destroyed, so destructors of other statics may still log.
    static LogStore* store = new LogStore;
    return *store;
}

// The environment is read once, at the first use of the store; after that setEchoThreshold changes
// the threshold.
LogStore::LogStore() : echoThreshold_(thresholdFromEnvironment(qgetenv("MUFFLIN_LOG"))) {}

LogLevel LogStore::thresholdFromEnvironment(const QByteArray& value) {
    const QByteArray v = value.trimmed().toLower();
    if (v == "debug") return LogLevel::Debug;
    if (v == "info") return LogLevel::Info;
    // An unset or unknown value ends here, and so does "error".
    return LogLevel::Default;
}

LogLevel LogStore::echoThreshold() const {
    std::lock_guard lock(mutex_);
    return echoThreshold_;
}

void LogStore::setEchoThreshold(LogLevel level) {
    std::lock_guard lock(mutex_);
    echoThreshold_ = level;
}

QString LogStore::formatLine(const LogEntry& entry) {
    // The texts go into a single arg call, which replaces the markers in one pass; with chained
    // calls a "%1" inside a message would be filled in too.
    return QStringLiteral("%1 [%2] %3: %4")
        .arg(entry.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), entry.category,
             logLevelName(entry.level), entry.message);
}

void LogStore::append(LogEntry entry) {
    QByteArray line;
    {
        std::lock_guard lock(mutex_);
        // Relies on LogLevel's values rising with severity, as does the test for the ring below.
        const bool echoed = entry.level >= echoThreshold_;
        for (LogCapture* capture : captures_)
            capture->record(entry, echoed);
        // A registered capture keeps stderr silent and records the line itself. The text is made
        // here because the entry may be moved away below.
        if (echoed && captures_.empty()) line = (formatLine(entry) + QLatin1Char('\n')).toUtf8();
        // Debug entries are kept only when asked for, so a chatty debug line cannot push
        // out the history the feedback form wants.
        if (entry.level >= std::min(echoThreshold_, LogLevel::Info)) {
            // Taken before the move, which leaves entry unusable.
            const QDateTime since = entry.time.addSecs(-keptSeconds);
            ring_.push_back(std::move(entry));
            // Trims by count and by age from the front. Times are read before the lock is taken,
            // so entries of two threads can stand slightly out of order, and an aged one may wait
            // behind a younger one.
            while (ring_.size() > std::size_t(capacity) || ring_.front().time < since)
                ring_.pop_front();
        }
    }
    // One write per line, outside the lock: stdio keeps the line whole.
    if (!line.isEmpty()) std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

QList<LogEntry> LogStore::recent(qsizetype maxCount) const {
    const QDateTime since = logTime().addSecs(-keptSeconds);
    std::lock_guard lock(mutex_);
    // A quiet spell logs nothing new: what aged out meanwhile goes now.
    std::erase_if(ring_, [&](const LogEntry& entry) { return entry.time < since; });
    // A negative maxCount counts as 0. With 10 entries and a maxCount of 3 the last three are
    // returned, oldest first.
    const std::size_t count = std::min(ring_.size(), std::size_t(std::max<qsizetype>(0, maxCount)));
    QList<LogEntry> result;
    result.reserve(qsizetype(count));
    for (auto it = ring_.end() - std::ptrdiff_t(count); it != ring_.end(); ++it)
        result.append(*it);
    return result;
}

LogCapture::LogCapture() {
    LogStore& store = LogStore::shared();
    std::lock_guard lock(store.mutex_);
    store.captures_.push_back(this);
}

LogCapture::~LogCapture() {
    LogStore& store = LogStore::shared();
    // Waits for an append in progress, so no record call can reach this capture once its members
    // are destroyed.
    std::lock_guard lock(store.mutex_);
    std::erase(store.captures_, this);
}

void LogCapture::record(const LogEntry& entry, bool echoed) {
    // append calls this with the store's mutex held, so the order is store first, then capture.
    // Logging while holding a capture's mutex would reverse it and could deadlock.
    std::lock_guard lock(mutex_);
    entries_.append(entry);
    if (echoed) stderrLines_.append(LogStore::formatLine(entry));
}

QList<LogEntry> LogCapture::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

QStringList LogCapture::messages(const QString& category, std::optional<LogLevel> level) const {
    std::lock_guard lock(mutex_);
    QStringList result;
    for (const LogEntry& e : entries_) {
        // Without a level, entries of every level in the category match.
        if (e.category == category && (!level || e.level == *level)) result.append(e.message);
    }
    return result;
}

bool LogCapture::contains(const QString& category, const QString& message) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.cbegin(), entries_.cend(),
                       [&](const LogEntry& e) { return e.category == category && e.message == message; });
}

QStringList LogCapture::stderrLines() const {
    std::lock_guard lock(mutex_);
    return stderrLines_;
}

void LogCapture::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    stderrLines_.clear();
}

} // namespace mufflin::platform
