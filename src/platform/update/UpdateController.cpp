#include "platform/update/UpdateController.hpp"

#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"

#include <memory>

namespace mufflin::platform {

namespace {
// Made on first use, so whatever first asks for it (the app's updater) is made after it and
// goes before it at exit.
std::unique_ptr<UpdateController>& sharedUpdateController() {
    static std::unique_ptr<UpdateController> instance;
    return instance;
}

const Logger& updateControllerLog() {
    static const Logger logger(QStringLiteral("Update"));
    return logger;
}

bool storedFlag(const char* key, bool fallback) {
    if (!UserDefaults::isInstalled()) return fallback;
    return UserDefaults::standard().boolValue(QLatin1String(key)).value_or(fallback);
}

} // namespace

UpdateController& UpdateController::shared() {
    std::unique_ptr<UpdateController>& instance = sharedUpdateController();
    if (!instance) instance = std::make_unique<UpdateController>();
    return *instance;
}

void UpdateController::releaseShared() {
    sharedUpdateController().reset();
}

void UpdateController::start() {
    if (started_) return;
    started_ = true;
    updateControllerLog().info(QStringLiteral("Updater started; it checks nothing in this build"));
}

bool UpdateController::automaticallyChecksForUpdates() const {
    return UserDefaults::isInstalled() ? storedFlag(checksKey, true) : checks_;
}

void UpdateController::setAutomaticallyChecksForUpdates(bool checks) {
    checks_ = checks;
    if (UserDefaults::isInstalled()) UserDefaults::standard().set(QLatin1String(checksKey), checks);
}

bool UpdateController::automaticallyDownloadsUpdates() const {
    return UserDefaults::isInstalled() ? storedFlag(installsKey, false) : downloads_;
}

void UpdateController::setAutomaticallyDownloadsUpdates(bool downloads) {
    downloads_ = downloads;
    if (UserDefaults::isInstalled()) UserDefaults::standard().set(QLatin1String(installsKey), downloads);
}

void UpdateController::checkForUpdates() {
    ++userChecks_;
    updateControllerLog().notice(started_ ? QStringLiteral("Checked for updates: this build installs none")
                                          : QStringLiteral("This build does not update itself"));
}

} // namespace mufflin::platform
