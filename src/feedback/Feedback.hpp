#pragma once
// Feedback: a message to the makers' feedback server and everything that goes with it: the
// message's types, the request and how its outcome maps to success or a SendError, the
// 30-second pause after a successful send with its countdown, the e-mail test of the form,
// the text handed to the mail app instead, and (FeedbackLog.cpp) the program's recent log
// with names, addresses and keys taken out.
//
// One long-lived instance, shared(), made on first use with the server fixed in the build,
// keeps the time of the last successful send (in memory only), so a form closed while its
// message is still on the way still starts the pause. The feedback form calls it and binds
// to secondsUntilNextSend; tests make their own instance pointed at a server of theirs.
// Main thread; the transfer itself runs on Qt's network threads, and recentLog() and
// redact() run on any thread.

#include "platform/Log.hpp"
#include "platform/Task.hpp"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <array>
#include <optional>

namespace mufflin {

class Feedback : public QObject {
    Q_OBJECT
    Q_PROPERTY(int secondsUntilNextSend READ secondsUntilNextSend NOTIFY secondsUntilNextSendChanged)
    Q_PROPERTY(QString host READ host CONSTANT)

public:
    // In the order the form lists them; the names are the raw values the server receives.
    enum class Kind { bug, feature, help, other };
    Q_ENUM(Kind)
    static constexpr std::array<Kind, 4> allKinds{Kind::bug, Kind::feature, Kind::help, Kind::other};
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(const QString& raw);

    struct Message {
        Kind kind = Kind::bug;
        QString text;                  // as typed
        QString email;                 // possibly empty
        std::optional<QString> system; // the system description, when the user chose it
        std::optional<QString> log;    // the redacted recent log, when the user chose it

        friend bool operator==(const Message&, const Message&) = default;
    };

    struct SendError {
        enum class Case { refused, unreachable, failed };
        Case what = Case::failed;
        QString message; // the server's own words, for refused

        friend bool operator==(const SendError&, const SendError&) = default;
    };
    // None when the message arrived.
    using SendResult = std::optional<SendError>;

    // What the server answers: {"ok": Boolean, "message": optional string}; other keys are
    // ignored. None for a body of any other form.
    struct Reply {
        bool ok = false;
        std::optional<QString> message;
        static std::optional<Reply> decode(const QByteArray& body);
    };

    static constexpr Seconds pauseAfterSend = 30;
    static constexpr Seconds requestTimeout = 12;
    // The log's ring keeps just this much.
    static constexpr Seconds logWindow = platform::LogStore::keptSeconds;
    static constexpr qsizetype logCharacterLimit = 16384;
    static constexpr qsizetype longestEmail = 254;

    // The instance with the build's server; made on first use.
    static Feedback& shared();
    // Drops the shared instance, so the next shared() makes a fresh one (tests, shutdown).
    static void releaseShared();

    // `server` is the origin messages go to ("https://host[:port]"); the path is always
    // "/api/feedback". Only https is accepted (and, in a build with tests, plain http to
    // 127.0.0.1); any other server makes every send fail without a connection.
    explicit Feedback(const QUrl& server, QObject* parent = nullptr);
    ~Feedback() override;

    // The URL messages are posted to; empty when the server is not accepted.
    QUrl endpoint() const { return endpoint_; }
    // The server's host name, as the form names it when it cannot be reached.
    QString host() const { return host_; }

    // Posts one message. Completes with none on success and with the error otherwise; a
    // success also starts the pause. The send runs to its end even when the task awaiting
    // it is cancelled, so the pause always follows a message that arrived.
    Async<SendResult> send(Message message);

    // When the last message arrived, on the scheduler's continuous clock (setting the wall
    // clock back must not stretch the pause); none before the first.
    std::optional<Seconds> lastSent() const { return lastSent_; }
    // Whole seconds left of the pause: 30 right after a send, 1 after 29.2 s, 0 from 30 s on
    // and when nothing was sent. The signal fires each time the number steps down.
    int secondsUntilNextSend() const;

    // What the form shows for a failed send: the server's words for a refusal (its own text
    // when the server gave none), its own texts otherwise.
    QString failureText(const SendError& error) const;

    // Characters as the user sees them (grapheme clusters), as the form counts them.
    static qsizetype characterCount(const QString& text);
    // At most 254 characters, and as a whole: characters that are neither white space nor
    // "@", "@", such characters, ".", such characters.
    static bool looksLikeEmail(const QString& text);
    // The body of the support mail: the text; then "---" and the system description; then
    // "--- Recent Mufflin log" and the log; parts joined by an empty line.
    static QString composeText(const Message& message);
    // "Mufflin/" and the short version ("?" when there is none).
    static QByteArray userAgent();
    // The JSON object posted: "kind", "message", "website" (empty), and "email", "system"
    // and "log" when present ("email" only when not empty).
    static QByteArray requestBody(const Message& message);
    // How one answer ends a send: the server was not reached when the transfer failed (no
    // connection, time-out, TLS); else no HTTP answer is a failure, and the status and the
    // reply decide. `status` is the HTTP status, none when no HTTP answer came.
    static SendResult outcome(std::optional<int> status, bool transferFailed, const QByteArray& body);

    // --- The recent log (FeedbackLog.cpp) ---

    // Who the log might name: the account, the full name and the computer.
    struct Identity {
        QString accountName;
        QString fullName;
        QString computerName; // the pretty host name where the desktop sets one
        QString hostName;
        // This user on this machine. Main thread.
        static Identity current();
    };
    // The strings redact() replaces: the account name, the full name, the computer's and
    // the host's names, and each word of the full name; only those longer than 2
    // characters, longest first (equal lengths keep that order), so a whole name goes before
    // its pieces. Main thread.
    static QStringList namesToHide();
    static QStringList namesToHide(const Identity& identity);
    // The program's own entries of the last 5 minutes from the log's ring, one redacted line
    // each, oldest first: the newest lines that fit in 16384 characters (as the user sees
    // them, with a line feed between two lines); a newest line too long alone is cut to fit,
    // ending in "…". None when there is no entry. Any thread.
    static std::optional<QString> recentLog(const QStringList& names);
    static std::optional<QString> recentLog(const QList<platform::LogEntry>& entries,
                                            const QStringList& names, const QDateTime& now,
                                            const QLocale& locale = QLocale(),
                                            const QTimeZone& zone = QTimeZone::systemTimeZone());
    // "time [category] level message", the time as the locale writes hours, minutes and
    // seconds (two digits each, no day period).
    static QString logLine(const platform::LogEntry& entry, const QLocale& locale, const QTimeZone& zone);
    // "debug", "info", "notice" (the default level), "error".
    static QString levelWord(platform::LogLevel level);
    // One line with the names (literally, in any case), e-mail addresses, identifiers, MAC
    // and IP addresses, home and volume folders, possessive names, long tokens and long
    // numbers replaced by placeholders. Any thread.
    static QString redact(const QString& line, const QStringList& names);

signals:
    void secondsUntilNextSendChanged();

private:
    void noteSent();
    void publishWait();
    Task countDown();

    QUrl endpoint_;
    QString host_;
    std::optional<Seconds> lastSent_;
    int publishedWait_ = 0;
    Task countdown_;
};

} // namespace mufflin
