// The feedback form and the Help page's desk: when Send is allowed, what the form shows,
// the message it builds, and a send against a small HTTP server of the test's own.
#include "feedback/FeedbackForm.hpp"
#include "feedback/HelpDesk.hpp"
#include "feedback/SupportMail.hpp"
#include "feedback/SystemDescription.hpp"
#include "feedback/UrlOpener.hpp"

#include "support/TestPlatform.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

using namespace mufflin;

namespace {

// Answers every request with one status and body, or holds them while `holds` is true.
class TinyServer {
public:
    TinyServer() {
        // Port 0 lets the system pick a free port, which url() reads back, so test runs side by
        // side do not collide.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces, so bytes pile up per socket until the blank
                    // line and the announced body length are both there.
                    received[socket] += socket->readAll();
                    const QByteArray& data = received[socket];
                    const qsizetype end = data.indexOf("\r\n\r\n");
                    if (end < 0) return;
                    // 15 is the length of "content-length:". From "Content-Length: 20" the rest is
                    // " 20", trimmed to 20, and the request is complete at end + 4 + 20 bytes, the
                    // 4 being the line ends that close the headers. Lower case is used because
                    // header names ignore case.
                    const qsizetype at = data.toLower().indexOf("content-length:");
                    const qsizetype length =
                        data.mid(at + 15, data.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                    if (data.size() < end + 4 + length) return;
                    ++requests;
                    if (holds)
                        held.append(socket);
                    else
                        answer(socket);
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    // Status and body are read now and not when the request came in, so a held request gets
    // whatever the test has set by then. disconnectFromHost() closes only after the pending bytes
    // are written.
    void answer(QTcpSocket* socket) {
        socket->write(
            "HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Type: application/json\r\n" +
            "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }
    void answerHeld() {
        // The list is emptied before the answers go out, and a socket that was destroyed while
        // held shows as null through its QPointer.
        for (const QPointer<QTcpSocket>& socket : std::exchange(held, {}))
            if (socket) answer(socket);
    }

    int status = 200;
    QByteArray body = R"({"ok":true})";
    bool holds = false;
    int requests = 0;

private:
    QTcpServer server_;
    QMap<QTcpSocket*, QByteArray> received;
    QList<QPointer<QTcpSocket>> held;
};

// Declaration order matters: feedback needs the server's port, and form needs feedback.
// Destruction runs backwards, so the form goes first and the platform last.
struct FeedbackFormTest : ::testing::Test {
    test::TestPlatform platform;
    TinyServer server;
    Feedback feedback{server.url()};
    RecordingUrlOpener opener;
    ScopedUrlOpener installedOpener{opener};
    std::unique_ptr<FeedbackForm> form = make(Feedback::Kind::bug);

    std::unique_ptr<FeedbackForm> make(Feedback::Kind kind) {
        auto made = std::make_unique<FeedbackForm>(kind, feedback);
        // The log comes from the test, not from the program's ring.
        made->logCollector().readLog = [](const QStringList&) {
            return std::optional<QString>("12:00:00 [Audio] info Ready");
        };
        return made;
    }
    // Runs the real event loop (the transfer) and the virtual scheduler until done holds.
    template <class Condition> bool pumpUntil(Condition done) {
        // processEvents() below waits until something happens, and the virtual scheduler would not
        // wake it. The 20 ms tick does, so the condition and the deadline are looked at again.
        QTimer wake;
        wake.start(20);
        // Ten seconds of real time, after which the result is false. The virtual clock is not
        // advanced here, so pauses counted in virtual seconds stay exact however long a transfer
        // takes.
        const QDeadlineTimer deadline(10000);
        for (;;) {
            platform.runPending();
            if (done()) return true;
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
    }
    // True means that the send has ended, well or badly; the caller has to check for Sent or
    // Failed.
    bool sendAndSettle(FeedbackForm& f) {
        f.send();
        return pumpUntil([&] { return f.state() != FeedbackForm::State::Sending; });
    }
};

} // namespace

TEST_F(FeedbackFormTest, SendsOnlyWhenEveryConditionHolds) {
    EXPECT_FALSE(form->canSend()); // empty
    form->setText(QStringLiteral(" \n\t "));
    EXPECT_FALSE(form->canSend()); // white space only (the placeholder is hidden all the same)
    form->setText(QStringLiteral("It crackles"));
    EXPECT_TRUE(form->canSend());

    form->setEmail(QStringLiteral("not an address"));
    EXPECT_FALSE(form->canSend());
    EXPECT_EQ(form->emailCaption(), "That email address doesn't look right.");
    form->setEmail(QStringLiteral("  \t "));
    EXPECT_TRUE(form->isEmailValid()); // only spaces: empty
    EXPECT_EQ(form->emailCaption(), "Optional. Only so we can reply to you.");
    // Well formed, so its length of 250 + 5 is what makes it invalid.
    form->setEmail(QString(250, u'a') + QStringLiteral("@b.co")); // 255 characters
    EXPECT_FALSE(form->canSend());
    form->setEmail(QStringLiteral(" ada@example.org\t"));
    EXPECT_TRUE(form->canSend());

    // While the log is gathered, whatever the kind.
    form->logCollector().readLog = [](const QStringList&) { return std::optional<QString>(); };
    // Starts the gathering, so readLog has to be replaced before it. The reader returns no text,
    // yet the gathering still ends and lets the form send.
    form->setIncludesLog(true);
    EXPECT_TRUE(form->isCollectingLog());
    // A help message takes no log, but a gathering already under way still blocks Send.
    form->setKind(Feedback::Kind::help);
    EXPECT_FALSE(form->canSend());
    platform.runPending();
    pumpUntil([&] { return !form->isCollectingLog(); });
    EXPECT_TRUE(form->canSend());

    // Too long, and the pause after a send, are the other two (below).
    form->setText(QString(5001, u'x'));
    EXPECT_FALSE(form->canSend());
}

TEST_F(FeedbackFormTest, TheCounterShowsFrom4501AndWarnsPast5000) {
    // The counter groups digits by locale; without this the comma in "4,501" would depend on the
    // machine. The setting holds for the whole process, so tests that run later have it too.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Row {
        qsizetype length;
        const char* text;
        bool warning;
        bool canSend;
    };
    const Row rows[] = {{4500, "", false, true},
                        {4501, "4,501 of 5,000 characters", false, true},
                        {5000, "5,000 of 5,000 characters", false, true},
                        {5001, "5,001 of 5,000 characters", true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        // White space at the ends does not count.
        form->setText(QStringLiteral("\n  ") + QString(row.length, u'x') + QStringLiteral("  \n"));
        EXPECT_EQ(form->counterText(), row.text);
        EXPECT_EQ(form->counterIsWarning(), row.warning);
        EXPECT_EQ(form->canSend(), row.canSend);
    }
}

TEST_F(FeedbackFormTest, TheLogGoesWithBugReportsOnlyAndComesBackWithTheKind) {
    form->setText(QStringLiteral("  It crackles \n"));
    EXPECT_EQ(form->logPreview(), "Mufflin has nothing in its log from the last 5 minutes.");
    form->setIncludesLog(true);
    pumpUntil([&] { return !form->isCollectingLog(); });
    EXPECT_EQ(form->logPreview(), "12:00:00 [Audio] info Ready");
    EXPECT_TRUE(form->logScrolls());

    Feedback::Message message = form->makeMessage();
    EXPECT_EQ(message.text, "It crackles");
    EXPECT_EQ(message.log, std::optional<QString>("12:00:00 [Audio] info Ready"));
    EXPECT_EQ(message.system, std::optional<QString>(systemDescription()));

    // The gathered text is kept while another kind hides it, so switching back gives it again at
    // once, with no new gathering to wait for.
    form->setKind(Feedback::Kind::feature);
    EXPECT_FALSE(form->offersLog());
    EXPECT_EQ(form->makeMessage().log, std::nullopt);
    form->setKind(Feedback::Kind::bug);
    EXPECT_EQ(form->makeMessage().log, std::optional<QString>("12:00:00 [Audio] info Ready"));

    form->setIncludesSystem(false);
    EXPECT_EQ(form->makeMessage().system, std::nullopt);
}

TEST_F(FeedbackFormTest, ASendShowsTheThanksAndThePauseCountsDownToOneSecond) {
    form->setText(QStringLiteral("It crackles"));
    form->setEmail(QStringLiteral(" ada@example.org "));
    int dismissed = 0;
    QObject::connect(form.get(), &FeedbackForm::dismissed, [&] { ++dismissed; });
    // Return sends, and in the thank-you view it is Done.
    form->confirm();
    ASSERT_TRUE(pumpUntil([&] { return form->state() != FeedbackForm::State::Sending; }));
    EXPECT_EQ(form->state(), FeedbackForm::State::Sent);
    EXPECT_EQ(form->sentText(), "Thank you for writing. Any reply will go to ada@example.org.");
    EXPECT_TRUE(feedback.lastSent().has_value());
    EXPECT_EQ(dismissed, 0);
    form->confirm();
    EXPECT_EQ(dismissed, 1);

    // A new form 10 s later waits the rest of the pause.
    platform.advance(10);
    // The time of the last send lives in feedback, which both forms share, so the pause holds for
    // a form that has sent nothing. It lasts 30 s, and 30 - 10 leaves 20.
    auto next = make(Feedback::Kind::other);
    next->setText(QStringLiteral("Thanks"));
    EXPECT_EQ(next->wait(), 20);
    EXPECT_EQ(next->waitText(), "You can send another message in 20 seconds.");
    EXPECT_FALSE(next->canSend());
    // 20 - 19.2 leaves 0.8 s, shown rounded up as 1 and in the singular. One second more passes
    // the end, and Send is free again.
    platform.advance(19.2);
    EXPECT_EQ(next->waitText(), "You can send another message in 1 second.");
    platform.advance(1);
    EXPECT_EQ(next->waitText(), "");
    EXPECT_TRUE(next->canSend());
    EXPECT_EQ(next->sentText(), "Thank you for writing. It's in the Mufflin inbox now.");
}

TEST_F(FeedbackFormTest, EveryFailureHasItsTextAndTryAgainCanSucceed) {
    form->setText(QStringLiteral("It crackles"));
    struct Row {
        int status;
        QByteArray body;
        QString text;
    };
    // A message from the server is shown as it is. An empty one, or a body that is not JSON, gives
    // the general text instead.
    const Row rows[] = {
        {429, R"({"ok":false,"message":"Slow down a little."})", "Slow down a little."},
        // Markup from the server is only text: the view shows it as plain text.
        {400, R"({"ok":false,"message":"<b>Bad</b> request"})", "<b>Bad</b> request"},
        {400, R"({"ok":false,"message":""})",
         "Your message wasn't sent. Try again, or send it with your mail app."},
        {503, "down", "Your message wasn't sent. Try again, or send it with your mail app."},
    };
    // The same form sends each time, which works only because a failed send starts no pause and
    // keeps the text.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        server.status = row.status;
        server.body = row.body;
        ASSERT_TRUE(sendAndSettle(*form));
        EXPECT_EQ(form->state(), FeedbackForm::State::Failed);
        EXPECT_EQ(form->failureText(), row.text);
        EXPECT_EQ(form->sendTitle(), "Try Again");
        EXPECT_EQ(form->text(), "It crackles");
    }

    // Nothing is expected to listen on port 1, so the connection itself fails and the text names
    // the host instead of quoting a server.
    Feedback nowhere{QUrl(QStringLiteral("http://127.0.0.1:1"))};
    FeedbackForm lost(Feedback::Kind::help, nowhere);
    lost.setText(QStringLiteral("Hello"));
    ASSERT_TRUE(sendAndSettle(lost));
    EXPECT_EQ(lost.failureText(),
              "Your message wasn't sent because Mufflin couldn't reach 127.0.0.1. Try again, "
              "or send it with your mail app.");

    // The mail carries the same message, and the form stays as it is.
    form->openInMail();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0],
              supportMailUrl(Feedback::Kind::bug, Feedback::composeText(form->makeMessage())));
    EXPECT_EQ(form->state(), FeedbackForm::State::Failed);

    server.status = 200;
    server.body = R"({"ok":true})";
    ASSERT_TRUE(sendAndSettle(*form));
    EXPECT_EQ(form->state(), FeedbackForm::State::Sent);
}

TEST_F(FeedbackFormTest, AFormClosedWhileSendingStillStartsThePause) {
    HelpDesk desk(feedback);
    desk.showForm(QStringLiteral("help"));
    QPointer<FeedbackForm> open = desk.form();
    ASSERT_TRUE(open);
    open->setText(QStringLiteral("Hello"));
    // Has to be set before send(), or the answer could arrive before the form is closed.
    server.holds = true;
    open->send();
    // The request must have reached the server first; closing earlier could test a send that never
    // left.
    pumpUntil([&] { return server.requests == 1; });
    open->dismiss(); // Cancel is disabled while sending
    EXPECT_EQ(desk.form(), open.data());

    desk.closeForm();
    EXPECT_EQ(desk.form(), nullptr);
    // Runs the deferred deletion now, so the form is truly gone before the answer comes and
    // feedback alone has to take it in.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(open.isNull());
    server.answerHeld();
    ASSERT_TRUE(pumpUntil([&] { return feedback.lastSent().has_value(); }));
    // The full 30 s, since the virtual clock has not moved after the answer.
    EXPECT_EQ(feedback.secondsUntilNextSend(), 30);
}

TEST_F(FeedbackFormTest, TheDeskOpensAFreshFormPerKindAndCopiesOnePlainTextItem) {
    HelpDesk desk(feedback);
    desk.showForm(QStringLiteral("bug"));
    ASSERT_NE(desk.form(), nullptr);
    EXPECT_TRUE(desk.form()->offersLog());
    desk.form()->setText(QStringLiteral("draft"));
    desk.form()->dismiss();
    EXPECT_EQ(desk.form(), nullptr);
    // Dismissing threw the draft away, so the same kind opens empty.
    desk.showForm(QStringLiteral("bug"));
    EXPECT_EQ(desk.form()->text(), "");
    desk.showForm(QStringLiteral("feature"));
    EXPECT_EQ(desk.form()->kind(), Feedback::Kind::feature);
    // An unknown kind is ignored, and the open form stays.
    desk.showForm(QStringLiteral("nonsense"));
    EXPECT_EQ(desk.form()->kind(), Feedback::Kind::feature);

    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    // Old text goes in first, so a copy that did nothing would be noticed. Copying twice shows
    // that the second copy replaces the first and does not add to it.
    clipboard->setText(QStringLiteral("before"));
    desk.copySystemDetails();
    desk.copySystemDetails();
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->formats(), QStringList{"text/plain"});
    EXPECT_EQ(clipboard->text(), systemDescription());
}
