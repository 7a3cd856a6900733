#include "platform/update/UpdateController.hpp"

#include "platform/Log.hpp"

#include <memory>

namespace mufflin::platform {

namespace {
std::unique_ptr<UpdateController> sharedInstance;
} // namespace

UpdateController& UpdateController::shared() {
    if (!sharedInstance) sharedInstance = std::make_unique<UpdateController>();
    return *sharedInstance;
}

void UpdateController::releaseShared() {
    sharedInstance.reset();
}

void UpdateController::start() {
    if (started_) return;
    started_ = true;
    Logger(QStringLiteral("Update")).info(QStringLiteral("Updater started; it checks nothing in this build"));
}

} // namespace mufflin::platform
