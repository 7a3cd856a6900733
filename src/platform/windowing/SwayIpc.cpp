#include "platform/windowing/SwayIpc.hpp"

#include "platform/Log.hpp"
#include "platform/windowing/WindowHints.hpp"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QWindow>
#include <QtEndian>

#include <cstring>

namespace mufflin::platform {

namespace {

constexpr char magic[] = "i3-ipc";
constexpr int magicSize = 6;
constexpr int headerSize = magicSize + 8;
// A local socket answers at once; a sway that hangs must not hang Mufflin with it.
constexpr int answerWaitMs = 500;
// How long a reading of the work areas stands.
constexpr Seconds areasLifetime = 1;

const Logger& swayLog() {
    static const Logger logger(QStringLiteral("Windows"));
    return logger;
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

SwayIpc::SwayIpc(const QString& socketPath) : socket_(std::make_unique<QLocalSocket>()) {
    socket_->connectToServer(socketPath);
    socket_->waitForConnected(answerWaitMs);
}

SwayIpc::~SwayIpc() = default;

bool SwayIpc::isConnected() const {
    return socket_->state() == QLocalSocket::ConnectedState;
}

QByteArray SwayIpc::frame(Message type, const QByteArray& payload) {
    QByteArray message(magic, magicSize);
    const quint32 header[2] = {quint32(payload.size()), quint32(type)};
    message.append(reinterpret_cast<const char*>(header), sizeof header);
    message.append(payload);
    return message;
}

std::optional<QJsonDocument> SwayIpc::request(Message type, const QByteArray& payload) {
    if (!isConnected()) return std::nullopt;
    socket_->write(frame(type, payload));
    socket_->flush();
    // Only requests travel on this socket, so the next message is the answer.
    const auto readExactly = [this](qint64 size) -> std::optional<QByteArray> {
        QByteArray data;
        while (data.size() < size) {
            if (socket_->bytesAvailable() == 0 && !socket_->waitForReadyRead(answerWaitMs))
                return std::nullopt;
            data.append(socket_->read(size - data.size()));
        }
        return data;
    };
    const auto header = readExactly(headerSize);
    if (!header || std::memcmp(header->constData(), magic, magicSize) != 0) {
        swayLog().error(QStringLiteral("sway did not answer on its IPC socket"));
        socket_->abort();
        return std::nullopt;
    }
    quint32 length = 0;
    std::memcpy(&length, header->constData() + magicSize, sizeof length);
    const auto body = readExactly(length);
    if (!body) {
        socket_->abort();
        return std::nullopt;
    }
    return QJsonDocument::fromJson(*body);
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
    QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    return QStringLiteral("[pid=%1 title=\"%2\"]")
        .arg(pid)
        .arg(pattern.replace(QLatin1Char('"'), QLatin1String("\\\"")));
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
