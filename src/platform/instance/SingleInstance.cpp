#include "platform/instance/SingleInstance.hpp"

#include "platform/Log.hpp"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace mufflin::platform {

namespace {

const Logger& singleInstanceLog() {
    static const Logger logger(QStringLiteral("App"));
    return logger;
}

// Asks the copy that owns the bus name to open its panel and waits for its answer: a few
// seconds, since a copy still starting on a loaded machine may be slow to reply.
void askFirstCopy() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        singleInstanceLog().notice(QStringLiteral("Mufflin is already running"));
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(SingleInstance::serviceName), QLatin1String(SingleInstance::objectPath),
        QLatin1String(SingleInstance::serviceName), QStringLiteral("OpenPanel"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        singleInstanceLog().notice(
            QStringLiteral("Mufflin is already running; it did not answer: %1").arg(reply.errorMessage()));
    else
        singleInstanceLog().notice(QStringLiteral("Mufflin is already running; asked it to open its panel"));
}

enum class NameClaim { held, taken, failed };

// A socket bound to a name in the abstract namespace, which no file system needs to take and
// which goes with its process however it ends. Named after the lock file, so it is claimed
// over the same span as the lock: one runtime folder, one copy.
NameClaim holdAbstractName(int& socket, QString* problem) {
    const QByteArray digest =
        QCryptographicHash::hash(SingleInstance::lockPath().toUtf8(), QCryptographicHash::Sha256).toHex();
    const QByteArray name = QByteArray(SingleInstance::serviceName) + '/' + digest;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The leading zero byte puts the name in the abstract namespace.
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        return NameClaim::failed;
    }
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), length) == 0) return NameClaim::held;
    const int error = errno;
    ::close(socket);
    socket = -1;
    if (error == EADDRINUSE) return NameClaim::taken;
    *problem = QString::fromLocal8Bit(std::strerror(error));
    return NameClaim::failed;
}

} // namespace

SingleInstance::~SingleInstance() {
    if (ownsBusName_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QLatin1String(objectPath));
        bus.unregisterService(QLatin1String(serviceName));
    }
    if (nameSocket_ >= 0) ::close(nameSocket_);
}

QString SingleInstance::lockPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QLatin1String(serviceName) + QStringLiteral(".lock"));
}

std::unique_ptr<SingleInstance> SingleInstance::claim() {
    std::unique_ptr<SingleInstance> instance(new SingleInstance);
    // The lock decides, bus or not: a copy that left it behind when killed is found stale
    // by its pid.
    instance->lock_ = std::make_unique<QLockFile>(lockPath());
    instance->lock_->setStaleLockTime(0);
    if (!instance->lock_->tryLock(0)) {
        if (instance->lock_->error() == QLockFile::LockFailedError) {
            askFirstCopy();
            return nullptr;
        }
        // A runtime folder that takes no file (read-only): a name of the copy's own keeps a
        // later one out instead, bus or not.
        QString problem;
        switch (holdAbstractName(instance->nameSocket_, &problem)) {
        case NameClaim::taken:
            askFirstCopy();
            return nullptr;
        case NameClaim::held:
            singleInstanceLog().info(
                QStringLiteral("Could not make the lock file %1; a socket name keeps other copies out")
                    .arg(lockPath()));
            break;
        case NameClaim::failed:
            singleInstanceLog().error(QStringLiteral("Could not make the lock file %1 nor hold a socket name "
                                                     "(%2); starting all the same, beside any other copy")
                                          .arg(lockPath(), problem));
            break;
        }
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return instance;
    // The name is not queued for: a copy that already has it is the first.
    const auto registered = bus.interface()->registerService(QLatin1String(serviceName),
                                                             QDBusConnectionInterface::DontQueueService,
                                                             QDBusConnectionInterface::DontAllowReplacement);
    if (!registered.isValid() || registered.value() != QDBusConnectionInterface::ServiceRegistered) {
        askFirstCopy();
        return nullptr;
    }
    instance->ownsBusName_ = true;
    bus.registerObject(QLatin1String(objectPath), instance.get(), QDBusConnection::ExportScriptableSlots);
    return instance;
}

void SingleInstance::OpenPanel() {
    emit openPanelRequested();
}

void SingleInstance::PressShortcut(const QString& action) {
    emit shortcutRequested(action);
}

std::optional<QString> SingleInstance::pressShortcut(const QString& action) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return QStringLiteral("Mufflin can't be reached without a session bus");
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(serviceName), QLatin1String(objectPath),
                                       QLatin1String(serviceName), QStringLiteral("PressShortcut"));
    call << action;
    // As long as a copy still starting may take to answer; no copy at all is known at once.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ErrorMessage) return std::nullopt;
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QStringLiteral("Mufflin is not running");
    return QStringLiteral("Mufflin did not answer: %1").arg(reply.errorMessage());
}

} // namespace mufflin::platform
