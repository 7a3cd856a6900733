/*
 * Mirrors the login item's status in two flags; a switch goes to the login items first and the
 * flags are then read back, never set from the request.
 */
#include "platform/login/LaunchAtLogin.hpp"

#include "platform/Observed.hpp"

#include <memory>

namespace mufflin::platform {
namespace {
std::unique_ptr<LaunchAtLogin> sharedLaunchAtLogin;
} // namespace

LaunchAtLogin& LaunchAtLogin::shared() {
    if (!sharedLaunchAtLogin) sharedLaunchAtLogin = std::make_unique<LaunchAtLogin>(LoginItems::shared());
    return *sharedLaunchAtLogin;
}

// References from shared() dangle after this; the next shared() call builds a new object over the
// login items installed then.
void LaunchAtLogin::releaseShared() {
    sharedLaunchAtLogin.reset();
}

LaunchAtLogin::LaunchAtLogin(LoginItems& items, QObject* parent) : QObject(parent), items_(items) {
    refresh();
}

void LaunchAtLogin::refresh() {
    using Status = LoginItems::Status;
    const Status status = items_.status();
    // Any status but these two leaves both flags false.
    assignObserved(this, isEnabled_, status == Status::enabled, &LaunchAtLogin::isEnabledChanged);
    assignObserved(this, needsApproval_, status == Status::requiresApproval,
                   &LaunchAtLogin::needsApprovalChanged);
}

void LaunchAtLogin::setEnabled(bool on) {
    if (on)
        items_.registerItem();
    else
        items_.unregisterItem();
    refresh();
}

void LaunchAtLogin::openLoginItems() {
    items_.openSettings();
}

} // namespace mufflin::platform
