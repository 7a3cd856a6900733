/*
 * Registers with the update controller for the updater's lifetime and defers the request to come
 * forward to a task.
 */
#include "app/Updater.hpp"

#include "platform/Log.hpp"

namespace mufflin {

Updater::Updater(platform::UpdateController& controller, QObject* parent)
    : QObject(parent), controller_(controller) {
    controller_.setDelegate(this);
}

Updater::~Updater() {
    // Clears the registration only if it is still this object's, so a delegate set later is kept
    // and no dangling pointer stays behind.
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
    // Checked before self is touched: a cancelled task may have outlived its updater.
    if (cancelled) co_return;
    platform::Logger(QStringLiteral("Update"))
        .notice(QStringLiteral("An update is ready: bringing Mufflin forward"));
    emit self->activationRequested();
}

} // namespace mufflin
