#include "platform/instance/SingleInstance.hpp"

#include "platform/Log.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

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

} // namespace

SingleInstance::~SingleInstance() {
    if (ownsBusName_) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QLatin1String(objectPath));
        bus.unregisterService(QLatin1String(serviceName));
    }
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
        if (instance->lock_->error() != QLockFile::LockFailedError) {
            singleInstanceLog().error(
                QStringLiteral("Could not make the lock file %1; starting all the same").arg(lockPath()));
        } else {
            askFirstCopy();
            return nullptr;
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

} // namespace mufflin::platform
