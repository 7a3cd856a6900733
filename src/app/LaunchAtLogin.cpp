/*
 * Mirrors the login item's status in two observed flags, which refresh alone updates, at
 * construction and after each setEnabled.
 */
#include "app/LaunchAtLogin.hpp"

#include "platform/Observed.hpp"

#include <memory>

namespace mufflin {
namespace {
std::unique_ptr<LaunchAtLogin> sharedLaunchAtLogin;
} // namespace

LaunchAtLogin& LaunchAtLogin::shared() {
    if (!sharedLaunchAtLogin)
        sharedLaunchAtLogin = std::make_unique<LaunchAtLogin>(platform::LoginItems::shared());
    return *sharedLaunchAtLogin;
}

// A reference from shared() dangles after this; the next shared() call builds a new object.
void LaunchAtLogin::releaseShared() {
    sharedLaunchAtLogin.reset();
}

LaunchAtLogin::LaunchAtLogin(platform::LoginItems& items, QObject* parent) : QObject(parent), items_(items) {
    refresh();
}

void LaunchAtLogin::refresh() {
    using Status = platform::LoginItems::Status;
    // One status sets both flags, so they are never both true; awaiting approval reads as not
    // enabled.
    const Status status = items_.status();
    platform::assignObserved(this, isEnabled_, status == Status::enabled, &LaunchAtLogin::isEnabledChanged);
    platform::assignObserved(this, needsApproval_, status == Status::requiresApproval,
                             &LaunchAtLogin::needsApprovalChanged);
}

void LaunchAtLogin::setEnabled(bool on) {
    if (on)
        items_.registerItem();
    else
        items_.unregisterItem();
    // Read back rather than assumed, so the flags show the resulting status, not the request.
    refresh();
}

void LaunchAtLogin::openLoginItems() {
    items_.openSettings();
}

} // namespace mufflin
