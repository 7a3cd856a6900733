// The feedback sender against a small HTTP server of the test's own on 127.0.0.1: the
// request, every outcome, the time-out on the virtual clock, and the pause after a send.
#include "feedback/Feedback.hpp"

#include "feedback/SteeredScheduler.hpp"
#include "platform/BuildInfo.hpp"
#include "support/QtPrinting.hpp"
#include "support/TestPlatform.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace mufflin {

void PrintTo(const Feedback::SendError& error, std::ostream* os) {
    static const char* const cases[] = {"refused", "unreachable", "failed"};
    *os << cases[int(error.what)] << " \"" << error.message.toStdString() << '"';
}

namespace {

using Case = Feedback::SendError::Case;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// Answers each request with `status` and `body`, or not at all while `answers` is false.
class LoopbackServer {
public:
    LoopbackServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // Answers the requests held while `answers` was false.
    void answerWaiting() {
        for (const QPointer<QTcpSocket>& socket : std::exchange(waiting_, {}))
            if (socket) answer(socket);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    quint16 port() const { return server_.serverPort(); }
    void close() { server_.close(); }

    int status = 200;
    QByteArray body = R"({"ok":true})";
    bool answers = true;
    // When set, the answer is these bytes as they are, not an HTTP response.
    QByteArray raw;
    // When set, the connection closes without an answer.
    bool hangsUp = false;
    QList<ReceivedRequest> requests;

private:
    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        ReceivedRequest request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer.size() < headerEnd + 4 + length) return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffers_.remove(socket);
        requests.append(request);
        if (answers)
            answer(socket);
        else
            waiting_.append(socket);
    }

    void answer(QTcpSocket* socket) {
        if (!raw.isEmpty() || hangsUp) {
            socket->write(raw);
            socket->disconnectFromHost();
            return;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status) +
                      " Answer\r\nContent-Type: application/json\r\nSet-Cookie: visit=1\r\n"
                      "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QList<QPointer<QTcpSocket>> waiting_;
};

struct SendOutcome {
    bool done = false;
    Feedback::SendResult result;
};

Task runSend(Feedback* feedback, Feedback::Message message, std::shared_ptr<SendOutcome> outcome) {
    auto sending = feedback->send(std::move(message));
    outcome->result = co_await sending;
    outcome->done = true;
}

Feedback::Message message(QString text = QStringLiteral("It crackles"), QString email = {}) {
    return Feedback::Message{Feedback::Kind::bug, std::move(text), std::move(email), std::nullopt,
                             std::nullopt};
}

class FeedbackSendTest : public ::testing::Test {
protected:
    // Runs the real event loop (the transfer) and the virtual scheduler (the awaiting task)
    // until `condition` holds; gives up after 10 s of real time.
    template <class Condition> bool pumpUntil(Condition condition) {
        QTimer wake;
        wake.start(20);
        const QDeadlineTimer deadline(10000);
        for (;;) {
            platform.runPending();
            if (condition()) return true;
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }

    std::shared_ptr<SendOutcome> start(Feedback::Message m) {
        auto outcome = std::make_shared<SendOutcome>();
        tasks.push_back(runSend(&feedback, std::move(m), outcome));
        return outcome;
    }

    Feedback::SendResult sendAndWait(Feedback::Message m = message()) {
        auto outcome = start(std::move(m));
        EXPECT_TRUE(pumpUntil([&] { return outcome->done; }));
        return outcome->result;
    }

    static QJsonObject json(const ReceivedRequest& request) {
        return QJsonDocument::fromJson(request.body).object();
    }

    test::TestPlatform platform;
    LoopbackServer server;
    Feedback feedback{server.url()};
    std::vector<Task> tasks;
};

TEST_F(FeedbackSendTest, PostsTheMessageAsJsonWithItsHeaders) {
    ASSERT_FALSE(sendAndWait(Feedback::Message{Feedback::Kind::feature, QStringLiteral("  More bass\n"),
                                               QString(), QStringLiteral("Mufflin 0.1.0 (1)"),
                                               QStringLiteral("09:00:00 [Outputs] notice Ready")}));
    ASSERT_FALSE(sendAndWait(message(QStringLiteral("Hi"), QStringLiteral(" "))));
    ASSERT_FALSE(sendAndWait(message(QStringLiteral("Hi"), QStringLiteral("ada@example.org"))));
    ASSERT_EQ(server.requests.size(), 3);

    const ReceivedRequest& first = server.requests[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.path, "/api/feedback");
    EXPECT_EQ(first.headers.value("content-type"), "application/json");
    EXPECT_EQ(first.headers.value("user-agent"),
              "Mufflin/" + platform::BuildInfo::main().shortVersion.toUtf8());
    // No "email" key for an empty address; the text goes unchanged.
    EXPECT_EQ(json(first), (QJsonObject{{"kind", "feature"},
                                        {"message", "  More bass\n"},
                                        {"website", ""},
                                        {"system", "Mufflin 0.1.0 (1)"},
                                        {"log", "09:00:00 [Outputs] notice Ready"}}));
    // An address of one space is not empty, so it goes.
    EXPECT_EQ(json(server.requests[1]),
              (QJsonObject{{"kind", "bug"}, {"message", "Hi"}, {"website", ""}, {"email", " "}}));
    EXPECT_EQ(json(server.requests[2]).value("email").toString(), "ada@example.org");
    // Each send starts afresh: the cookie the server set is never sent back.
    for (const ReceivedRequest& request : server.requests) {
        EXPECT_FALSE(request.headers.contains("cookie"));
        EXPECT_FALSE(request.headers.contains("authorization"));
    }
}

TEST_F(FeedbackSendTest, MapsEveryAnswerToSuccessOrAnError) {
    const Feedback::SendError failed{Case::failed, {}};
    struct Row {
        int status;
        QByteArray body;
        Feedback::SendResult expected;
    };
    const Row rows[] = {
        {200, R"({"ok":true,"id":7})", std::nullopt},
        {200, R"({"ok":false})", failed},
        {200, "", failed},
        {200, "<html>Thanks</html>", failed}, // a malformed answer
        {200, R"({"ok":"yes"})", failed},
        {201, R"({"ok":true})", failed},
        {302, R"({"ok":true})", failed},
        {429, R"({"ok":false,"message":"Slow down"})", Feedback::SendError{Case::refused, "Slow down"}},
        {400, R"({"ok":false,"message":""})", Feedback::SendError{Case::refused, ""}},
        {429, "<html>Too many</html>", failed},
        {404, R"({"ok":false})", failed},
        {503, R"({"ok":false,"message":"Down for a moment"})", failed},
        {500, "", failed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        SCOPED_TRACE(row.body.toStdString());
        server.status = row.status;
        server.body = row.body;
        EXPECT_EQ(sendAndWait(), row.expected);
    }
}

TEST_F(FeedbackSendTest, AnAnswerThatIsNoHttpResponseFails) {
    for (const QByteArray& raw : {QByteArray("SSH-2.0-OpenSSH_9.2\r\n"), QByteArray("{\"ok\":true}\r\n\r\n"),
                                  QByteArray("HTTP/1.1 abc\r\n\r\n")}) {
        SCOPED_TRACE(raw.toStdString());
        server.raw = raw;
        EXPECT_EQ(sendAndWait(), (Feedback::SendError{Case::failed, {}}));
    }
    // Nor is a connection closed without a word after the message went out.
    server.raw.clear();
    server.hangsUp = true;
    EXPECT_EQ(sendAndWait(), (Feedback::SendError{Case::failed, {}}));
    EXPECT_EQ(feedback.secondsUntilNextSend(), 0);
}

TEST_F(FeedbackSendTest, ARefusedConnectionIsUnreachable) {
    LoopbackServer closed;
    const QUrl url = closed.url();
    closed.close();
    Feedback elsewhere{url};
    auto outcome = std::make_shared<SendOutcome>();
    Task task = runSend(&elsewhere, message(), outcome);
    ASSERT_TRUE(pumpUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->result, (Feedback::SendError{Case::unreachable, {}}));
}

TEST_F(FeedbackSendTest, AServerThatNeverAnswersIsUnreachableAfterTwelveSeconds) {
    server.answers = false;
    auto outcome = start(message());
    ASSERT_TRUE(pumpUntil([&] { return !server.requests.isEmpty(); }));
    platform.advance(11.9);
    EXPECT_FALSE(outcome->done);
    platform.advance(0.1);
    ASSERT_TRUE(pumpUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->result, (Feedback::SendError{Case::unreachable, {}}));
    EXPECT_EQ(feedback.secondsUntilNextSend(), 0);
}

TEST_F(FeedbackSendTest, OnlyHttpsServersAreAccepted) {
    struct Row {
        const char* server;
        const char* endpoint; // empty: refused
    };
    const Row rows[] = {
        {"https://feedback.example.org", "https://feedback.example.org/api/feedback"},
        {"https://feedback.example.org:8443/", "https://feedback.example.org:8443/api/feedback"},
        {"http://127.0.0.1:9", "http://127.0.0.1:9/api/feedback"}, // the tests' own, in a test build
        {"http://feedback.example.org", ""},
        {"http://localhost:9", ""},
        {"https://ada:secret@feedback.example.org", ""},
        {"https://feedback.example.org/other", ""},
        {"ftp://feedback.example.org", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.server);
        EXPECT_EQ(Feedback(QUrl(row.server)).endpoint().toString(), row.endpoint);
    }
    // The build's own server, whatever its host, is reached over TLS at the fixed path.
    const QUrl built = Feedback::shared().endpoint();
    EXPECT_EQ(built.scheme(), "https");
    EXPECT_EQ(built.path(), "/api/feedback");
    EXPECT_EQ(Feedback::shared().host(), built.host());
    Feedback::releaseShared();

    // A refused server fails at once, without a connection.
    Feedback plain{QUrl(QStringLiteral("http://localhost:%1").arg(server.port()))};
    auto outcome = std::make_shared<SendOutcome>();
    Task task = runSend(&plain, message(), outcome);
    platform.runPending();
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(outcome->result, (Feedback::SendError{Case::failed, {}}));
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(FeedbackSendTest, ASuccessStartsAPauseThatCountsDownEachSecond) {
    EXPECT_EQ(feedback.secondsUntilNextSend(), 0);
    QSignalSpy changed(&feedback, &Feedback::secondsUntilNextSendChanged);
    QList<int> seen;
    QObject::connect(&feedback, &Feedback::secondsUntilNextSendChanged, &feedback,
                     [&] { seen.append(feedback.secondsUntilNextSend()); });

    ASSERT_FALSE(sendAndWait());
    EXPECT_EQ(feedback.lastSent(), platform.scheduler.now());
    EXPECT_EQ(feedback.secondsUntilNextSend(), 30);
    platform.advance(0.5);
    EXPECT_EQ(feedback.secondsUntilNextSend(), 30);
    platform.advance(28.7); // 29.2 s after the send
    EXPECT_EQ(feedback.secondsUntilNextSend(), 1);
    platform.advance(0.8);
    EXPECT_EQ(feedback.secondsUntilNextSend(), 0);
    platform.advance(60);
    QList<int> expected;
    for (int wait = 30; wait >= 0; --wait)
        expected.append(wait);
    EXPECT_EQ(seen, expected);

    // A failed send leaves the pause alone.
    server.status = 503;
    ASSERT_TRUE(sendAndWait());
    EXPECT_EQ(feedback.secondsUntilNextSend(), 0);
}

TEST_F(FeedbackSendTest, ThePauseIgnoresTheWallClock) {
    test::SteeredScheduler steered(platform.scheduler);
    platform::ScopedScheduler installed(steered);
    ASSERT_FALSE(sendAndWait());
    // The user sets the clock back two hours: the pause still ends 30 s after the send.
    steered.wallShift = -2 * 3600;
    platform.advance(10);
    EXPECT_EQ(feedback.secondsUntilNextSend(), 20);
    platform.advance(20);
    EXPECT_EQ(feedback.secondsUntilNextSend(), 0);
}

TEST_F(FeedbackSendTest, ASendOutlivesTheTaskAndTheSenderThatStartedIt) {
    server.answers = false;
    // The form closes while its message is on the way: the answer still starts the pause.
    auto outcome = std::make_shared<SendOutcome>();
    {
        Task formTask = runSend(&feedback, message(), outcome);
        ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == 1; }));
    }
    server.answerWaiting();
    ASSERT_TRUE(pumpUntil([&] { return outcome->done; }));
    EXPECT_FALSE(outcome->result);
    EXPECT_EQ(feedback.secondsUntilNextSend(), 30);

    // The sender itself goes mid-send (the program quits): the answer touches nothing.
    auto gone = std::make_unique<Feedback>(server.url());
    auto late = std::make_shared<SendOutcome>();
    Task task = runSend(gone.get(), message(), late);
    ASSERT_TRUE(pumpUntil([&] { return server.requests.size() == 2; }));
    gone.reset();
    server.answerWaiting();
    ASSERT_TRUE(pumpUntil([&] { return late->done; }));
    EXPECT_FALSE(late->result);
}

TEST(FeedbackFailureText, NamesWhatWentWrong) {
    const Feedback feedback{QUrl("https://feedback.example.org")};
    const QString failed = "Your message wasn't sent. Try again, or send it with your mail app.";
    EXPECT_EQ(feedback.failureText({Case::refused, "Please write in English."}), "Please write in English.");
    // A refusal without words gets the form's own text, not a blank warning.
    EXPECT_EQ(feedback.failureText({Case::refused, ""}), failed);
    EXPECT_EQ(feedback.failureText({Case::refused, " \n"}), failed);
    EXPECT_EQ(feedback.failureText({Case::unreachable, {}}),
              "Your message wasn't sent because Mufflin couldn't reach feedback.example.org. "
              "Try again, or send it with your mail app.");
    EXPECT_EQ(feedback.failureText({Case::failed, {}}), failed);
}

} // namespace
} // namespace mufflin
