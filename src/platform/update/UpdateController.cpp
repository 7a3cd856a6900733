/*
 * Keeps the two update settings in the defaults store and otherwise only counts and logs. The
 * getters read the store on each call, so a value changed there shows at once. Starting sets a
 * flag that changes the wording logged for a check, not what the check does.
 */
#include "platform/update/UpdateController.hpp"

#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"

namespace mufflin::platform {

namespace {

const Logger& updateControllerLog() {
    static const Logger logger(QStringLiteral("Update"));
    return logger;
}

} // namespace

void UpdateController::start() {
    // A repeated call ends here, so the start is logged once.
    if (started_) return;
    started_ = true;
    updateControllerLog().info(QStringLiteral("Updater started; it checks nothing in this build"));
}

bool UpdateController::automaticallyChecksForUpdates() const {
    return store_.boolValue(QLatin1String(checksKey)).value_or(true);
}

void UpdateController::setAutomaticallyChecksForUpdates(bool checks) {
    store_.set(QLatin1String(checksKey), checks);
}

bool UpdateController::automaticallyDownloadsUpdates() const {
    return store_.boolValue(QLatin1String(installsKey)).value_or(false);
}

void UpdateController::setAutomaticallyDownloadsUpdates(bool downloads) {
    store_.set(QLatin1String(installsKey), downloads);
}

void UpdateController::checkForUpdates() {
    // Counted whether or not the updater was started.
    ++userChecks_;
    updateControllerLog().notice(started_ ? QStringLiteral("Checked for updates: this build installs none")
                                          : QStringLiteral("This build does not update itself"));
}

} // namespace mufflin::platform
