#include "feedback/Feedback.hpp"

#include "platform/BuildInfo.hpp"
#include "platform/RawValues.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <memory>

namespace mufflin {

namespace {

constexpr platform::RawValues<Feedback::Kind, 4> kindNames{{{Feedback::Kind::bug, "bug"},
                                                            {Feedback::Kind::feature, "feature"},
                                                            {Feedback::Kind::help, "help"},
                                                            {Feedback::Kind::other, "other"}}};

std::unique_ptr<Feedback>& sharedFeedback() {
    static std::unique_ptr<Feedback> instance;
    return instance;
}

bool isAcceptedServer(const QUrl& server) {
    if (!server.isValid() || server.host().isEmpty() || !server.userInfo().isEmpty() || server.hasQuery() ||
        server.hasFragment() || (!server.path().isEmpty() && server.path() != QLatin1String("/")))
        return false;
    if (server.scheme() == QLatin1String("https")) return true;
#ifdef MUFFLIN_LOOPBACK_FEEDBACK
    // The tests' own server: plain HTTP that never leaves the machine.
    if (server.scheme() == QLatin1String("http") && server.host() == QLatin1String("127.0.0.1")) return true;
#endif
    return false;
}

// Waits for a reply to finish, aborting it once `timeout` has passed on the scheduler's
// clock. Cancelling the awaiting task does not cut the transfer short: a message on its
// way still arrives and still counts.
struct ReplyFinished {
    QNetworkReply* reply;
    Seconds timeout;

    bool await_ready() const noexcept { return reply->isFinished(); }
    template <detail::TaskPromise P> void await_suspend(std::coroutine_handle<P> handle) {
        auto suspension = std::make_shared<detail::Suspension>(handle.promise().context, handle);
        QPointer<QNetworkReply> watched(reply);
        const auto timer = Scheduler::shared().callAfter(timeout, [watched] {
            if (watched) watched->abort();
        });
        // Resumed from the scheduler's queue, never inside the reply's own signal, since the
        // rest of the send destroys the reply and its manager.
        QObject::connect(
            reply, &QNetworkReply::finished, reply,
            [suspension, timer] {
                if (!Scheduler::isInstalled()) return;
                Scheduler::shared().cancelCall(timer);
                Scheduler::shared().post([suspension] { suspension->resume(); });
            },
            Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace

QString Feedback::rawValue(Kind kind) {
    return platform::rawValueIn(kindNames, kind);
}

std::optional<Feedback::Kind> Feedback::kindFromRawValue(const QString& raw) {
    return platform::fromRawIn(kindNames, raw);
}

std::optional<Feedback::Reply> Feedback::Reply::decode(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue ok = object.value(QLatin1String("ok"));
    if (!ok.isBool()) return std::nullopt;
    Reply reply{ok.toBool(), std::nullopt};
    const QJsonValue message = object.value(QLatin1String("message"));
    if (message.isString())
        reply.message = message.toString();
    else if (!message.isUndefined() && !message.isNull())
        return std::nullopt;
    return reply;
}

Feedback& Feedback::shared() {
    auto& instance = sharedFeedback();
    if (!instance) instance = std::make_unique<Feedback>(QUrl(QStringLiteral(MUFFLIN_FEEDBACK_SERVER)));
    return *instance;
}

void Feedback::releaseShared() {
    sharedFeedback().reset();
}

Feedback::Feedback(const QUrl& server, QObject* parent) : QObject(parent), host_(server.host()) {
    if (isAcceptedServer(server)) {
        endpoint_ = server;
        endpoint_.setPath(QStringLiteral("/api/feedback"));
    }
}

Feedback::~Feedback() {
    // The shared instance goes with the process's statics, after the scheduler: a countdown
    // still running then is let go rather than cancelled through a scheduler that is gone.
    if (!Scheduler::isInstalled()) countdown_.detach();
}

Async<Feedback::SendResult> Feedback::send(Message message) {
    if (endpoint_.isEmpty()) co_return SendError{SendError::Case::failed, {}};

    // Outlives the manager, whose reply sets it.
    bool requestSent = false;
    // A manager of its own per send: nothing of one message (cookies, credentials, cached
    // answers, open connections) outlives it.
    auto manager = std::make_unique<QNetworkAccessManager>();
    // A redirect would be an answer of its own, and the body must not follow it elsewhere.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(endpoint_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QNetworkReply* reply = manager->post(request, requestBody(message));

    QPointer<Feedback> self(this);
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&requestSent] { requestSent = true; });
    ReplyFinished finished{reply, requestTimeout};
    co_await finished;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 200 are the connection's and the proxy's (refused, closed, timed out,
    // TLS); the others name an HTTP status, which decides by itself. A connection closed
    // after the message went out is the server's doing: whatever it sent, if anything, was no
    // HTTP response (the transfer reports both as the connection closing).
    const int error = int(reply->error());
    const bool closedByServer = error == QNetworkReply::RemoteHostClosedError && requestSent;
    const bool transferFailed = error > 0 && error < 200 && !closedByServer;
    const SendResult result = outcome(status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt,
                                      transferFailed, reply->readAll());
    if (!result && self) self->noteSent();
    co_return result;
}

Feedback::SendResult Feedback::outcome(std::optional<int> status, bool transferFailed,
                                       const QByteArray& body) {
    if (transferFailed) return SendError{SendError::Case::unreachable, {}};
    if (!status) return SendError{SendError::Case::failed, {}};
    const std::optional<Reply> reply = Reply::decode(body);
    if (*status == 200 && reply && reply->ok) return std::nullopt;
    if (*status >= 400 && *status <= 499 && reply && reply->message)
        return SendError{SendError::Case::refused, *reply->message};
    return SendError{SendError::Case::failed, {}};
}

int Feedback::secondsUntilNextSend() const {
    if (!lastSent_) return 0;
    const Seconds elapsed = Scheduler::shared().now() - *lastSent_;
    return std::max(0, int(std::ceil(pauseAfterSend - elapsed)));
}

void Feedback::noteSent() {
    lastSent_ = Scheduler::shared().now();
    publishWait();
    countdown_ = countDown();
}

void Feedback::publishWait() {
    const int wait = secondsUntilNextSend();
    if (wait == publishedWait_) return;
    publishedWait_ = wait;
    emit secondsUntilNextSendChanged();
}

Task Feedback::countDown() {
    for (;;) {
        publishWait();
        const int wait = secondsUntilNextSend();
        if (wait <= 0 || !lastSent_) co_return;
        // The number steps down when the elapsed time reaches the next whole second.
        const Seconds step = *lastSent_ + pauseAfterSend - (wait - 1) - Scheduler::shared().now();
        const bool slept = co_await sleepFor(std::max(step, 0.001));
        if (!slept) co_return;
    }
}

QString Feedback::failureText(const SendError& error) const {
    const QString failed =
        QStringLiteral("Your message wasn't sent. Try again, or send it with your mail app.");
    switch (error.what) {
    case SendError::Case::refused:
        // A refusal without words would leave the form with an empty warning.
        return error.message.trimmed().isEmpty() ? failed : error.message;
    case SendError::Case::unreachable:
        return QStringLiteral("Your message wasn't sent because Mufflin couldn't reach %1. "
                              "Try again, or send it with your mail app.")
            .arg(host_);
    case SendError::Case::failed:
        break;
    }
    return failed;
}

qsizetype Feedback::characterCount(const QString& text) {
    if (text.isEmpty()) return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool Feedback::looksLikeEmail(const QString& text) {
    if (characterCount(text) > longestEmail) return false;
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([^\s@]+@[^\s@]+\.[^\s@]+)")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

QString Feedback::composeText(const Message& message) {
    QStringList parts{message.text};
    if (message.system) parts.append(QStringLiteral("---\n") + *message.system);
    if (message.log) parts.append(QStringLiteral("--- Recent Mufflin log\n") + *message.log);
    return parts.join(QStringLiteral("\n\n"));
}

QByteArray Feedback::userAgent() {
    const QString version = platform::BuildInfo::main().shortVersion;
    return "Mufflin/" + (version.isEmpty() ? QByteArrayLiteral("?") : version.toUtf8());
}

QByteArray Feedback::requestBody(const Message& message) {
    QJsonObject object{{QStringLiteral("kind"), rawValue(message.kind)},
                       {QStringLiteral("message"), message.text},
                       {QStringLiteral("website"), QString()}};
    if (!message.email.isEmpty()) object.insert(QStringLiteral("email"), message.email);
    if (message.system) object.insert(QStringLiteral("system"), *message.system);
    if (message.log) object.insert(QStringLiteral("log"), *message.log);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace mufflin
