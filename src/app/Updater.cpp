#include "app/Updater.hpp"

#include "platform/Log.hpp"

#include <memory>

namespace mufflin {
namespace {
std::unique_ptr<Updater>& sharedUpdater() {
    static std::unique_ptr<Updater> instance;
    return instance;
}
} // namespace

Updater& Updater::shared() {
    // The controller's holder first: the updater reaches into it when it goes, so at exit it
    // must go after this one.
    platform::UpdateController& controller = platform::UpdateController::shared();
    std::unique_ptr<Updater>& instance = sharedUpdater();
    if (!instance) instance = std::make_unique<Updater>(controller);
    return *instance;
}

void Updater::releaseShared() {
    sharedUpdater().reset();
}

Updater::Updater(platform::UpdateController& controller) : controller_(controller) {
    controller_.setDelegate(this);
}

Updater::~Updater() {
    if (controller_.delegate() == this) controller_.setDelegate(nullptr);
}

QString Updater::feedURL() const {
    return QStringLiteral("https://%1/appcast.xml").arg(QStringLiteral(MUFFLIN_UPDATE_HOST));
}

void Updater::willShowUpdate(bool handledByInterface, bool userInitiated) {
    if (!handledByInterface || userInitiated) return;
    activation_ = activateLater(this);
}

Task Updater::activateLater(Updater* self) {
    // The task starts on a later turn; the framework's call has returned by then.
    const bool cancelled = co_await isCancelled();
    if (cancelled) co_return;
    platform::Logger(QStringLiteral("Update"))
        .notice(QStringLiteral("An update is ready: bringing Mufflin forward"));
    if (self->activateForUpdate) self->activateForUpdate();
}

} // namespace mufflin
