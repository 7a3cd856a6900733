/*
 * Decides when the panel's two notices show and carries out their buttons. The permission and the
 * volume model are followed separately: a signal from either leads to its own update method, which
 * works out the notice anew and emits only if the result differs from the stored one. The buttons
 * change no notice themselves; they call the permission or the model, whose signals bring the
 * result back.
 */
#include "panel/PanelNotices.hpp"

#include "audio/AudioPermission.hpp"
#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"
#include "toolkit/ViewServices.hpp"

namespace mufflin {

QString PanelNoticesPresenter::stuckTextFor(const QString& appName) {
    return QStringLiteral("Mufflin can't change ") + platform::shownName(appName) +
           QStringLiteral(" right now. Close some apps, then try again.");
}

PanelNoticesPresenter::PanelNoticesPresenter(QObject* parent) : QObject(parent) {}

PanelNoticesPresenter::PanelNoticesPresenter(AudioPermission& permission, QObject* parent) : QObject(parent) {
    follow(permission);
}

// QML calls this after construction and before it sets properties, so the permission is followed
// before a controller arrives.
void PanelNoticesPresenter::classBegin() {
    follow(ViewServices::of(*this).permission());
}

void PanelNoticesPresenter::follow(AudioPermission& permission) {
    permission_ = &permission;
    connect(&permission, &AudioPermission::stateChanged, this, &PanelNoticesPresenter::updatePermission);
    updatePermission();
}

VolumeController* PanelNoticesPresenter::controller() const {
    return controller_;
}

void PanelNoticesPresenter::setController(VolumeController* controller) {
    if (controller_ == controller) return;
    // Only the stored connection is cut, which leaves the permission's connection to this object
    // in place.
    disconnect(stuckConnection_);
    controller_ = controller;
    if (controller_)
        stuckConnection_ = connect(controller_.data(), &VolumeController::stuckAppNameChanged, this,
                                   &PanelNoticesPresenter::updateStuck);
    emit controllerChanged();
    updateStuck();
}

void PanelNoticesPresenter::checkPermission() {
    if (permission_) permission_->refreshFromCopy();
}

void PanelNoticesPresenter::retry() {
    if (controller_) controller_->retryStuckTaps();
}

void PanelNoticesPresenter::updatePermission() {
    const bool shows = permission_ && permission_->state() == AudioPermission::State::missing;
    if (shows == showsPermission_) return;
    showsPermission_ = shows;
    emit showsPermissionChanged();
}

// The text doubles as the visibility flag: no controller or no stuck app gives an empty string.
void PanelNoticesPresenter::updateStuck() {
    const QString text =
        controller_ && controller_->stuckAppName() ? stuckTextFor(*controller_->stuckAppName()) : QString();
    if (text == stuckText_) return;
    stuckText_ = text;
    emit stuckTextChanged();
}

} // namespace mufflin
