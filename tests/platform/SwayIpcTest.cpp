// What Mufflin asks of sway on its IPC socket, against a sway of the test's own: a local server
// that reads each framed request and answers it as sway does, and that can stall, drop its
// connections, go and come back.
#include "platform/windowing/SwayIpc.hpp"

#include "platform/VirtualScheduler.hpp"
#include "support/WaitFor.hpp"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

namespace mufflin::platform {
namespace {

using test::waitFor;

constexpr char twoOutputs[] = R"([
  {"name": "1", "visible": true, "output": "DP-1", "rect": {"x": 0, "y": 30, "width": 1920, "height": 1050}},
  {"name": "2", "visible": false, "output": "DP-1", "rect": {"x": 0, "y": 30, "width": 1920, "height": 1050}},
  {"name": "3", "visible": true, "output": "DP-2", "rect": {"x": 1920, "y": 0, "width": 1280, "height": 770}}
])";
constexpr char placed[] = R"([{"success": true}, {"success": true}, {"success": true}, {"success": true}])";

// How sway answers: the workspaces to GET_WORKSPACES, success to every command.
QByteArray swayAnswer(quint32 type, const QByteArray&) {
    return type == quint32(SwayIpc::Message::getWorkspaces) ? QByteArray(twoOutputs) : QByteArray(placed);
}

// The server on a thread of its own, as a request holds the asking thread until it is answered.
// Every request is recorded and answered by `answer`, the answer's header and payload written in
// two pieces, as a busy socket may deliver them; a stalled sway keeps its answers until released.
class FakeSway {
public:
    using Answer = std::function<QByteArray(quint32 type, const QByteArray& payload)>;
    FakeSway() {
        path = folder_.filePath("sway-ipc.sock");
        thread_.start();
        server_ = new QLocalServer;
        server_->moveToThread(&thread_);
        QObject::connect(server_, &QLocalServer::newConnection, server_, [this] { accept(); });
        listen();
    }
    ~FakeSway() {
        stop();
        server_->deleteLater();
        thread_.quit();
        thread_.wait();
    }
    QString path;

    // The types of the requests so far, and the last one's payload.
    QList<quint32> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    QByteArray lastPayload() {
        std::lock_guard lock(mutex_);
        return lastPayload_;
    }
    int connections() {
        std::lock_guard lock(mutex_);
        return connections_;
    }
    void answerWith(Answer answer) {
        onThread([&] { answer_ = std::move(answer); });
    }
    // Answers wait until release(), which sends them in order.
    void stall() {
        onThread([this] { stalled_ = true; });
    }
    void release() {
        onThread([this] {
            stalled_ = false;
            for (const auto& [client, reply] : std::exchange(held_, {}))
                send(client, reply);
        });
    }
    // Closes every connection and goes on listening.
    void dropConnections() {
        onThread([this] {
            for (QLocalSocket* client : server_->findChildren<QLocalSocket*>())
                delete client;
            held_.clear();
        });
    }
    // sway is gone: no socket to connect to.
    void stop() {
        dropConnections();
        onThread([this] { server_->close(); });
    }
    void listen() {
        onThread([this] {
            QLocalServer::removeServer(path);
            server_->listen(path);
        });
    }

private:
    void onThread(const std::function<void()>& work) {
        QMetaObject::invokeMethod(server_, work, Qt::BlockingQueuedConnection);
    }
    void accept() {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            {
                std::lock_guard lock(mutex_);
                ++connections_;
            }
            QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] { serve(client); });
        }
    }
    void serve(QLocalSocket* client) {
        while (client->bytesAvailable() >= 14) {
            const QByteArray header = client->peek(14);
            quint32 length = 0;
            quint32 type = 0;
            std::memcpy(&length, header.constData() + 6, 4);
            std::memcpy(&type, header.constData() + 10, 4);
            if (client->bytesAvailable() < 14 + qint64(length)) return;
            client->skip(14);
            const QByteArray payload = client->read(length);
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(type);
                lastPayload_ = payload;
            }
            const QByteArray reply = SwayIpc::frame(SwayIpc::Message(type), answer_(type, payload));
            if (stalled_)
                held_.push_back({client, reply});
            else
                send(client, reply);
        }
    }
    static void send(QLocalSocket* client, const QByteArray& reply) {
        client->write(reply.left(10));
        client->flush();
        client->write(reply.mid(10));
        client->flush();
    }

    Answer answer_ = swayAnswer; // server thread
    QTemporaryDir folder_;
    QThread thread_;
    QLocalServer* server_ = nullptr;
    bool stalled_ = false;                             // server thread
    QList<std::pair<QLocalSocket*, QByteArray>> held_; // server thread
    std::mutex mutex_;
    QList<quint32> requests_;
    QByteArray lastPayload_;
    int connections_ = 0;
};

// Runs the client's event loop until it has noticed that its connection is gone.
bool noticesTheLoss(const SwayIpc& ipc) {
    return waitFor([&] { return !ipc.isConnected(); }, [] { QCoreApplication::processEvents(); });
}

const std::vector<QRect> twoAreas{QRect(0, 30, 1920, 1050), QRect(1920, 0, 1280, 770)};

// A patient client where sway answers.
constexpr int answersInTime = test::kPatienceMs;

class SwayIpcTest : public testing::Test {
protected:
    // Floats a window: a request with a plain answer.
    static bool place(SwayIpc& ipc) { return ipc.place("[id=7]", QRect(0, 0, 10, 10)); }

    VirtualScheduler scheduler;
    ScopedScheduler installed{scheduler};
    FakeSway sway;
};

TEST_F(SwayIpcTest, TheWorkAreasAreTheVisibleWorkspacesWithoutTheBars) {
    SwayIpc ipc(sway.path, answersInTime);
    ASSERT_TRUE(ipc.isConnected());
    EXPECT_EQ(ipc.workAreas(), twoAreas);
    EXPECT_EQ(sway.requests(), QList<quint32>{quint32(SwayIpc::Message::getWorkspaces)});
}

TEST_F(SwayIpcTest, AWindowIsFloatedWithoutABorderAtItsFrameAndARefusalIsAFailure) {
    std::atomic<bool> known = false;
    sway.answerWith([&](quint32, const QByteArray&) {
        return known ? QByteArray(placed)
                     : QByteArray(R"([{"success": false, "error": "No matching node."}])");
    });
    SwayIpc ipc(sway.path, answersInTime);
    EXPECT_FALSE(ipc.place("[id=7]", QRect(1500, 36, 368, 660)));
    known = true;
    EXPECT_TRUE(ipc.place("[id=7]", QRect(1500, 36, 368, 660)));
    EXPECT_EQ(sway.requests().value(1), quint32(SwayIpc::Message::runCommand));
    EXPECT_EQ(sway.lastPayload(),
              "[id=7] floating enable, border none, resize set 368 660, move absolute position 1500 36");
}

// The value as sway's criteria read it: up to the first quote without a backslash before it,
// less the backslash before each quote.
QString titlePatternSwayReads(const QString& criteria) {
    const qsizetype start = criteria.indexOf(QLatin1String("title=\"")) + 7;
    qsizetype end = start;
    while (end < criteria.size() && !(criteria[end] == u'"' && criteria[end - 1] != u'\\'))
        ++end;
    return criteria.mid(start, end - start).replace(QLatin1String("\\\""), QLatin1String("\""));
}

TEST(SwayIpcCriteria, AWindowIsNamedByItsX11IdElseByThePidAndItsExactTitleQuotedOnce) {
    EXPECT_EQ(SwayIpc::criteria(true, 4194310, 77, "Mufflin"), "[id=4194310]");
    const struct {
        QString title;
        QString criteria;
    } cases[] = {
        {"Mufflin", R"([pid=77 title="^Mufflin$"])"},
        {"A (b)", R"([pid=77 title="^A\ \(b\)$"])"},
        {R"(Say "hi")", R"([pid=77 title="^Say\ \"hi\"$"])"},
        {R"(C:\temp)", R"([pid=77 title="^C\:\\temp$"])"},
        {R"(ends \")", R"([pid=77 title="^ends\ \\\"$"])"},
        {R"(ends \)", R"([pid=77 title="^ends\ \\$"])"},
    };
    for (const auto& [title, expected] : cases) {
        const QString criteria = SwayIpc::criteria(false, 0, 77, title);
        EXPECT_EQ(criteria, expected) << title.toStdString();
        // What sway reads is a pattern for that title alone.
        const QRegularExpression pattern(titlePatternSwayReads(criteria));
        EXPECT_TRUE(pattern.isValid()) << title.toStdString();
        EXPECT_TRUE(pattern.match(title).hasMatch()) << title.toStdString();
        EXPECT_FALSE(pattern.match(title + "x").hasMatch()) << title.toStdString();
    }
}

TEST_F(SwayIpcTest, ASwayThatIsNotThereLeavesNoWorkAreas) {
    sway.stop();
    SwayIpc ipc(sway.path);
    EXPECT_FALSE(ipc.isConnected());
    EXPECT_TRUE(ipc.workAreas().empty());
}

// A lost connection is made again by the next request. A sway that is gone is asked again
// after a back-off that grows until it answers.
TEST_F(SwayIpcTest, ALostConnectionIsMadeAgainByTheNextRequestAndAGoneSwayAfterABackOff) {
    SwayIpc ipc(sway.path, answersInTime);
    ASSERT_TRUE(place(ipc));
    sway.dropConnections();
    ASSERT_TRUE(noticesTheLoss(ipc));
    EXPECT_TRUE(place(ipc));
    EXPECT_EQ(sway.connections(), 2);

    // The first request after the loss connects at once, and finds no sway; so does the next
    // once a second has passed; the one after that waits two.
    sway.stop();
    ASSERT_TRUE(noticesTheLoss(ipc));
    EXPECT_FALSE(place(ipc));
    scheduler.advance(SwayIpc::firstRetryDelay);
    EXPECT_FALSE(place(ipc));
    sway.listen();
    for (const Seconds step : {0.0, 1.0, 0.75}) {
        scheduler.advance(step);
        EXPECT_FALSE(place(ipc)) << "a request after " << step << " s more";
        EXPECT_EQ(sway.connections(), 2) << "a request after " << step << " s more";
    }
    scheduler.advance(0.25);
    EXPECT_TRUE(place(ipc));
    EXPECT_EQ(sway.connections(), 3);

    // An answer ends the back-off.
    sway.dropConnections();
    ASSERT_TRUE(noticesTheLoss(ipc));
    EXPECT_TRUE(place(ipc));
    EXPECT_EQ(sway.connections(), 4);
}

// A stalled sway holds the asking thread for one wait. The answer it owes comes before any
// other, so nothing is asked until it has come, and it is never read as a later request's.
TEST_F(SwayIpcTest, AnAnswerThatComesTooLateIsPassedOverAndNeverTakenForALaterOne) {
    // The program's own wait, which a stalled sway runs out and an answering one does not.
    SwayIpc ipc(sway.path);
    const auto workspaces = quint32(SwayIpc::Message::getWorkspaces);
    const auto command = quint32(SwayIpc::Message::runCommand);

    // Passed over by the client's event loop, as it arrives.
    sway.stall();
    EXPECT_TRUE(ipc.workAreas().empty());
    EXPECT_FALSE(ipc.isAnswering());
    EXPECT_FALSE(place(ipc));
    EXPECT_EQ(sway.requests(), QList<quint32>{workspaces}) << "asked again while it owes an answer";
    sway.release();
    EXPECT_TRUE(waitFor([&] { return ipc.isAnswering(); }, [] { QCoreApplication::processEvents(); }));
    EXPECT_TRUE(place(ipc)) << "the late workspaces taken for the command's answer";

    // Passed over by the next request, before the event loop has run.
    sway.stall();
    scheduler.advance(1);
    EXPECT_TRUE(ipc.workAreas().empty());
    sway.release();
    EXPECT_TRUE(place(ipc));
    EXPECT_EQ(sway.requests(), (QList<quint32>{workspaces, command, workspaces, command}));
    scheduler.advance(1);
    EXPECT_EQ(ipc.workAreas(), twoAreas);
    EXPECT_EQ(sway.connections(), 1);
}

} // namespace
} // namespace mufflin::platform
