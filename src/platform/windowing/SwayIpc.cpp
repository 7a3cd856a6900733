#include "platform/windowing/SwayIpc.hpp"

#include "platform/Log.hpp"
#include "platform/windowing/WindowHints.hpp"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QWindow>

#include <algorithm>
#include <cstring>

namespace mufflin::platform {

namespace {

constexpr char magic[] = "i3-ipc";
constexpr int magicSize = 6;
constexpr int headerSize = magicSize + 8;
// How long a reading of the work areas stands.
constexpr Seconds areasLifetime = 1;

const Logger& swayLog() {
    static const Logger logger(QStringLiteral("Windows"));
    return logger;
}

Seconds now() {
    return Scheduler::isInstalled() ? Scheduler::shared().now() : 0;
}

} // namespace

SwayIpc* SwayIpc::session() {
    static SwayIpc* const shared = []() -> SwayIpc* {
        // Windows that show on no screen have nothing to ask sway.
        const QString path = qEnvironmentVariable("SWAYSOCK");
        if (path.isEmpty() || !qGuiApp || QGuiApplication::platformName() == QLatin1String("offscreen"))
            return nullptr;
        auto* ipc = new SwayIpc(path);
        if (!ipc->isConnected()) {
            delete ipc;
            return nullptr;
        }
        swayLog().info(QStringLiteral("Running under sway: the panel floats where Mufflin places it, and "
                                      "the bars' zones are kept clear"));
        return ipc;
    }();
    return shared;
}

SwayIpc::SwayIpc(const QString& socketPath, int answerWaitMs)
    : path_(socketPath), answerWaitMs_(answerWaitMs), socket_(std::make_unique<QLocalSocket>()) {
    // A late answer is passed over as it arrives, so the next request goes out at once.
    QObject::connect(socket_.get(), &QLocalSocket::readyRead, socket_.get(),
                     [this] { passOverLateAnswers(); });
    QObject::connect(socket_.get(), &QLocalSocket::disconnected, socket_.get(), [] {
        swayLog().error(
            QStringLiteral("Lost the connection to sway's IPC socket; the next request makes it again"));
    });
    connectWhenDue();
}

SwayIpc::~SwayIpc() {
    // Closing is no loss.
    socket_->disconnect();
}

bool SwayIpc::isConnected() const {
    return socket_->state() == QLocalSocket::ConnectedState;
}

bool SwayIpc::isAnswering() const {
    return isConnected() && owed_ == 0;
}

bool SwayIpc::connectWhenDue() {
    if (isConnected()) return true;
    const Seconds time = now();
    if (nextAttempt_ && time < *nextAttempt_) return false;
    // Should this connection bring no answer, the next waits longer.
    nextAttempt_ = time + retryDelay_;
    retryDelay_ = std::min(retryDelay_ * 2, lastRetryDelay);
    owed_ = 0;
    socket_->abort();
    socket_->connectToServer(path_);
    return socket_->waitForConnected(answerWaitMs_);
}

void SwayIpc::answered() {
    nextAttempt_.reset();
    retryDelay_ = firstRetryDelay;
}

QByteArray SwayIpc::frame(Message type, const QByteArray& payload) {
    QByteArray message(magic, magicSize);
    const quint32 header[2] = {quint32(payload.size()), quint32(type)};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    return message;
}

std::optional<QByteArray> SwayIpc::takeMessage() {
    if (socket_->bytesAvailable() < headerSize) return std::nullopt;
    const QByteArray header = socket_->peek(headerSize);
    if (std::memcmp(header.constData(), magic, magicSize) != 0) {
        // Nothing after a message that is not sway's can be read as an answer.
        swayLog().error(QStringLiteral("sway's IPC socket sent what is not its protocol"));
        socket_->abort();
        return std::nullopt;
    }
    quint32 length = 0;
    std::memcpy(&length, header.constData() + magicSize, sizeof length);
    if (socket_->bytesAvailable() < headerSize + qint64(length)) return std::nullopt;
    socket_->skip(headerSize);
    return socket_->read(length);
}

void SwayIpc::passOverLateAnswers() {
    if (owed_ == 0) return;
    while (owed_ > 0 && takeMessage())
        --owed_;
    if (owed_ == 0) {
        swayLog().notice(QStringLiteral("sway answers on its IPC socket again"));
        answered();
    }
}

std::optional<QJsonDocument> SwayIpc::request(Message type, const QByteArray& payload) {
    if (!connectWhenDue()) return std::nullopt;
    if (owed_ > 0) {
        socket_->waitForReadyRead(0);
        passOverLateAnswers();
        // Still owing: asking again would only wait again.
        if (owed_ > 0) return std::nullopt;
    }
    socket_->write(frame(type, payload));
    socket_->flush();
    // Only requests travel on this socket, and sway answers them in order: owing none, the next
    // message is this one's answer.
    const QDeadlineTimer deadline(answerWaitMs_);
    std::optional<QByteArray> body = takeMessage();
    while (!body && isConnected() && !deadline.hasExpired() &&
           socket_->waitForReadyRead(int(deadline.remainingTime())))
        body = takeMessage();
    if (body) {
        answered();
        return QJsonDocument::fromJson(*body);
    }
    if (!isConnected()) return std::nullopt;
    ++owed_;
    swayLog().error(
        QStringLiteral("sway did not answer on its IPC socket within %1 ms; it is asked again once "
                       "it has")
            .arg(answerWaitMs_));
    return std::nullopt;
}

std::vector<QRect> SwayIpc::visibleAreas(const QJsonDocument& workspaces) {
    std::vector<QRect> areas;
    for (const QJsonValue& value : workspaces.array()) {
        const QJsonObject workspace = value.toObject();
        if (!workspace.value(QLatin1String("visible")).toBool()) continue;
        const QJsonObject rect = workspace.value(QLatin1String("rect")).toObject();
        const QRect area(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                         rect.value(QLatin1String("width")).toInt(),
                         rect.value(QLatin1String("height")).toInt());
        if (!area.isEmpty()) areas.push_back(area);
    }
    return areas;
}

std::vector<QRect> SwayIpc::workAreas() {
    const Seconds now = Scheduler::isInstalled() ? Scheduler::shared().now() : 0;
    if (areasRead_ && now - *areasRead_ < areasLifetime && now >= *areasRead_) return areas_;
    if (const auto answer = request(Message::getWorkspaces, {})) areas_ = visibleAreas(*answer);
    areasRead_ = now;
    return areas_;
}

QString SwayIpc::criteria(bool x11, quint64 x11Id, qint64 pid, const QString& title) {
    if (x11) return QStringLiteral("[id=%1]").arg(x11Id);
    // The title is a pattern between quotes. sway ends the value at a quote without a backslash
    // before it, drops that backslash, and leaves every other to the pattern. Escaped as a
    // pattern, every character but a letter, a digit and _ has a backslash before it: a quote
    // comes through as a quote, a backslash as an escaped backslash.
    return QStringLiteral("[pid=%1 title=\"^%2$\"]").arg(pid).arg(QRegularExpression::escape(title));
}

bool SwayIpc::succeeded(const QJsonDocument& answer) {
    const QJsonArray results = answer.array();
    if (results.isEmpty()) return false;
    for (const QJsonValue& result : results)
        if (!result.toObject().value(QLatin1String("success")).toBool()) return false;
    return true;
}

QString SwayIpc::criteriaFor(const QWindow& window) {
    return criteria(isX11(), window.winId(), QCoreApplication::applicationPid(), window.title());
}

bool SwayIpc::place(const QString& criteria, const QRect& frame) {
    const QString command =
        criteria +
        QStringLiteral(" floating enable, border none, resize set %1 %2, move absolute position %3 %4")
            .arg(frame.width())
            .arg(frame.height())
            .arg(frame.x())
            .arg(frame.y());
    const auto answer = request(Message::runCommand, command.toUtf8());
    return answer && succeeded(*answer);
}

} // namespace mufflin::platform
