// The recent log that a bug report may carry, and the redaction of each of its lines.
#include "feedback/Feedback.hpp"

#include "platform/Scheduler.hpp"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTextBoundaryFinder>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace mufflin {

namespace {

// The desktop's pretty host name ("Ada's Laptop"), when it has one.
QString prettyHostName() {
    // The first matching line wins, and one pair of equal quotes around its value is taken off. A
    // missing file or key gives an empty string, which namesToHide() later drops as too short.
    QFile file(QStringLiteral("/etc/machine-info"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith("PRETTY_HOSTNAME=")) continue;
        QByteArray value = line.mid(int(sizeof("PRETTY_HOSTNAME=") - 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value);
    }
    return {};
}

// With this option \w, \d and \b follow Unicode, so an accented letter next to a match counts as
// part of a word.
const QRegularExpression::PatternOptions unicode = QRegularExpression::UseUnicodePropertiesOption;

// Replaces every match of `pattern` that `accept` takes with `placeholder`.
template <class Accept>
void replaceAccepted(QString& line, const QRegularExpression& pattern, Accept accept,
                     const QString& placeholder) {
    QString result;
    qsizetype copied = 0;
    auto matches = pattern.globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (!accept(match.captured(1))) continue;
        result += QStringView(line).mid(copied, match.capturedStart() - copied);
        result += placeholder;
        copied = match.capturedEnd();
    }
    if (copied == 0) return;
    result += QStringView(line).mid(copied);
    line = result;
}

bool isIPv6(const QString& candidate) {
    // A time such as "12:30:45" fits the pattern but fails to parse, having neither eight groups
    // nor "::", so it stays in the log.
    QHostAddress address;
    return address.setAddress(candidate) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isIPv4(const QString& candidate) {
    const QStringList parts = candidate.split(QLatin1Char('.'));
    return std::all_of(parts.cbegin(), parts.cend(), [](const QString& part) { return part.toInt() <= 255; });
}

// The patterns, compiled once per redaction run (a whole log shares one set).
struct Redaction {
    const QRegularExpression email{QStringLiteral(R"([^\s@<>"']+@[^\s@<>"']+\.[A-Za-z]{2,})"), unicode};
    const QRegularExpression uuid{
        QStringLiteral(R"(\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)"),
        unicode | QRegularExpression::CaseInsensitiveOption};
    // Device names here embed Bluetooth addresses with any of the three separators
    // ("bluez_output.AA_BB_CC_DD_EE_FF.1"), so the edges are hex digits, not word edges.
    const QRegularExpression mac{
        QStringLiteral(
            R"((?<![0-9A-Fa-f])[0-9A-Fa-f]{2}([:_-])(?:[0-9A-Fa-f]{2}\1){4}[0-9A-Fa-f]{2}(?![0-9A-Fa-f]))"),
        unicode};
    // Candidates only (times of day look alike); a parser decides.
    const QRegularExpression ipv6{
        QStringLiteral(
            R"((?<![\w:.%])((?:[0-9A-Fa-f]{0,4}:){2,7}(?:\d{1,3}(?:\.\d{1,3}){3}|[0-9A-Fa-f]{1,4})?))"
            R"((?:%[\w.-]+)?(?![\w:]|\.\d))"),
        unicode};
    const QRegularExpression ipv4{QStringLiteral(R"((?<![\w.])((?:\d{1,3}\.){3}\d{1,3})(?![\w]|\.\d))"),
                                  unicode};
    // Linux mounts volumes under /media/<user>/, where the other folders hold the user's name.
    const QRegularExpression homeFolder{QStringLiteral(R"(\/(Users|home|Volumes|media)\/[^\/\n]+)"), unicode};
    // Takes a capitalised word of two or more characters with a straight or curly apostrophe:
    // "Ada's Laptop" becomes "<name>'s Laptop".
    const QRegularExpression possessive{QStringLiteral(R"(\b\p{Lu}[\p{L}\-]+['’]s\b)"), unicode};
    const QRegularExpression token{QStringLiteral(R"(\b[A-Za-z0-9_\-]{24,}\b)"), unicode};
    // Six digits or fewer stay readable, as do digits that touch a letter or an underscore.
    const QRegularExpression number{QStringLiteral(R"(\b\d{7,}\b)"), unicode};

    QString apply(QString line, const QStringList& names) const {
        // Names are replaced in the order given, so callers pass longer ones first, as
        // namesToHide() returns them. An empty name must be skipped because it would match between
        // all characters.
        for (const QString& name : names)
            if (!name.isEmpty()) line.replace(name, QStringLiteral("<private>"), Qt::CaseInsensitive);
        line.replace(email, QStringLiteral("<email>"));
        // Must run before the token pattern: a UUID is 36 letters, digits and hyphens, so it would
        // otherwise come out as "<token>".
        line.replace(uuid, QStringLiteral("<id>"));
        line.replace(mac, QStringLiteral("<mac>"));
        replaceAccepted(line, ipv6, isIPv6, QStringLiteral("<ip>"));
        replaceAccepted(line, ipv4, isIPv4, QStringLiteral("<ip>"));
        // Keeps the parent folder and hides the one below it, spaces included: "/Volumes/My
        // Disk/a" becomes "/Volumes/<private>/a". With no further slash, the match runs to the end
        // of the line and takes the text there too.
        line.replace(homeFolder, QStringLiteral("/\\1/<private>"));
        line.replace(possessive, QStringLiteral("<name>'s"));
        // Runs before the number pattern, so 24 or more digits in a row become "<token>" and 7 to
        // 23 become "<number>".
        line.replace(token, QStringLiteral("<token>"));
        line.replace(number, QStringLiteral("<number>"));
        return line;
    }
};

// The first `count` characters of text, as the user sees them.
QString leftCharacters(const QString& text, qsizetype count) {
    // Stepping by grapheme keeps a surrogate pair or a letter with combining marks from being cut
    // in half. Text shorter than count comes back whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype i = 0; i < count; ++i)
        if (finder.toNextBoundary() == -1) return text;
    return text.left(finder.position());
}

// The locale's clock for a time of day: 12- or 24-hour, and the separator between fields.
struct Clock {
    bool twelveHour = false;
    QChar separator = QLatin1Char(':');
};

Clock clockOf(const QLocale& locale) {
    Clock clock;
    // Reads the clock from the format string: "h:mm:ss AP" gives twelve hours and ':', "HH.mm.ss"
    // gives 24 hours and '.'. Quoted parts are literal words whose letters must not be taken for
    // fields, and only the first non-letter after the hour counts as the separator.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    bool quoted = false;
    bool afterHour = false;
    bool separatorFound = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == QLatin1Char('a') || c == QLatin1Char('A')) clock.twelveHour = true;
        if (c == QLatin1Char('h') || c == QLatin1Char('H')) {
            afterHour = true;
        } else if (afterHour && !separatorFound && !c.isLetter()) {
            clock.separator = c;
            separatorFound = true;
        }
    }
    return clock;
}

} // namespace

Feedback::Identity Feedback::Identity::current() {
    Identity identity;
    // getpwuid() returns null when the user has no entry and otherwise points to storage that
    // later calls may overwrite, so the fields are copied at once.
    if (const passwd* user = getpwuid(getuid())) {
        identity.accountName = QString::fromLocal8Bit(user->pw_name);
        // The comment field holds the full name first, then comma-separated extras.
        if (user->pw_gecos)
            identity.fullName =
                QString::fromLocal8Bit(user->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
    }
    if (identity.accountName.isEmpty()) identity.accountName = qEnvironmentVariable("USER");
    identity.hostName = QSysInfo::machineHostName();
    identity.computerName = prettyHostName();
    return identity;
}

QStringList Feedback::namesToHide() {
    return namesToHide(Identity::current());
}

QStringList Feedback::namesToHide(const Identity& identity) {
    QStringList names{identity.accountName, identity.fullName, identity.computerName, identity.hostName};
    // "ada.example.org" also appears as "ada".
    const QString shortHost = identity.hostName.section(QLatin1Char('.'), 0, 0);
    if (shortHost != identity.hostName) names.append(shortHost);
    names.append(identity.fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    // Names of one or two characters would blank out pieces of ordinary words. This also drops the
    // empty fields of an incomplete identity.
    names.removeIf([](const QString& name) { return characterCount(name) <= 2; });
    // Longest first: with "ada" ahead of "ada-laptop", the host name would turn into
    // "<private>-laptop" and no longer be found as a whole.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return characterCount(a) > characterCount(b);
    });
    return names;
}

QString Feedback::levelWord(platform::LogLevel level) {
    switch (level) {
    case platform::LogLevel::Debug:
        return QStringLiteral("debug");
    case platform::LogLevel::Info:
        return QStringLiteral("info");
    case platform::LogLevel::Default:
        return QStringLiteral("notice");
    case platform::LogLevel::Error:
        return QStringLiteral("error");
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // when a new level is not handled.
    return QStringLiteral("log");
}

QString Feedback::logLine(const platform::LogEntry& entry, const QLocale& locale, const QTimeZone& zone) {
    const Clock clock = clockOf(locale);
    const QTime time = entry.time.toTimeZone(zone).time();
    int hour = time.hour();
    // Hours 0 and 12 both show as 12, and 13 as 1. No morning or afternoon mark is added.
    if (clock.twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
    const auto twoDigits = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString timeOfDay = twoDigits(hour) + clock.separator + twoDigits(time.minute()) + clock.separator +
                              twoDigits(time.second());
    // One arg() call fills all four places together, so a "%1" inside a category or message is
    // left as it is.
    return QStringLiteral("%1 [%2] %3 %4")
        .arg(timeOfDay, entry.category, levelWord(entry.level), entry.message);
}

QString Feedback::redact(const QString& line, const QStringList& names) {
    return Redaction().apply(line, names);
}

std::optional<QString> Feedback::recentLog(const QStringList& names) {
    // RecentLogCollector calls this off the main thread by default, so both the store and the
    // clock are read there.
    return recentLog(platform::LogStore::shared().recent(), names, Scheduler::shared().wallNow());
}

std::optional<QString> Feedback::recentLog(const QList<platform::LogEntry>& entries, const QStringList& names,
                                           const QDateTime& now, const QLocale& locale,
                                           const QTimeZone& zone) {
    // An entry exactly as old as the window is still kept.
    const QDateTime since = now.addMSecs(qint64(-logWindow * 1000));
    const QString subsystem = QString::fromLatin1(platform::bundleIdentifier);
    const Redaction redaction;
    QStringList lines;
    for (const platform::LogEntry& entry : entries) {
        if (entry.subsystem != subsystem || entry.time < since) continue;
        // The line is composed first and redacted as a whole, so the category is covered as well
        // as the message.
        lines.append(redaction.apply(logLine(entry, locale, zone), names));
    }
    if (lines.isEmpty()) return std::nullopt;
    // The newest lines that fit, with a line feed between two of them.
    qsizetype total = 0;
    // Walks back from the end, so entries must come oldest first. With a limit of 10 and three
    // lines of 4 characters, the last costs 4, the one before 4 plus a line feed, making 9, and
    // the next would make 14, so two are kept. Lengths are those after redaction.
    qsizetype first = lines.size();
    while (first > 0) {
        const qsizetype more = characterCount(lines[first - 1]) + (first < lines.size() ? 1 : 0);
        if (total + more > logCharacterLimit) break;
        total += more;
        --first;
    }
    // The last thing that happened matters most: a newest line too long alone keeps its start.
    if (first == lines.size()) return leftCharacters(lines.last(), logCharacterLimit - 1) + QChar(0x2026);
    return lines.mid(first).join(QLatin1Char('\n'));
}

} // namespace mufflin
