/*
 * Turns the permission's state into the face shown, and the view's actions into permission
 * requests and the final start. Both the button and the recheck go through ask, which picks the
 * output and calls startRequest; the answer comes back only through the permission's stateChanged
 * signal, so no result is stored here.
 */
#include "welcome/WelcomePresenter.hpp"

#include "audio/AudioPermission.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "platform/Task.hpp"
#include "platform/login/LaunchAtLogin.hpp"

#include <QGuiApplication>

namespace mufflin {
namespace {

// Runs to its end on its own; the permission keeps what it learns.
Task askForPermission(QPointer<AudioPermission> permission, std::optional<OutputDevice> output,
                      Seconds timeout) {
    // The parameters are taken by value because the coroutine can outlive its caller. The pointer
    // is null if the permission was destroyed first, and then nothing is asked.
    if (!permission) co_return;
    auto request = permission->request(std::move(output), timeout);
    co_await request;
}

} // namespace

WelcomePresenter::WelcomePresenter(OutputDeviceMonitor& devices, AudioPermission& permission,
                                   platform::LaunchAtLogin* login, std::function<void()> start,
                                   QObject* parent)
    : QObject(parent), devices_(&devices), permission_(&permission), login_(login), start_(std::move(start)) {
    // Captures the permission and not this, so a running request does not depend on the presenter.
    startRequest = [permission = QPointer<AudioPermission>(&permission)](std::optional<OutputDevice> output,
                                                                         double timeout) {
        askForPermission(permission, std::move(output), timeout).detach();
    };
    connect(&permission, &AudioPermission::stateChanged, this, &WelcomePresenter::permissionFaceChanged);
    // The cast yields null without a GUI application, and then no recheck follows activation.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) recheck();
        });
}

WelcomePresenter::PermissionFace WelcomePresenter::permissionFace() const {
    if (!permission_) return PermissionFace::Allow;
    switch (permission_->state()) {
    case AudioPermission::State::unknown:
        return PermissionFace::Allow;
    case AudioPermission::State::asking:
        return PermissionFace::Asking;
    case AudioPermission::State::allowed:
        return PermissionFace::Allowed;
    case AudioPermission::State::missing:
        return PermissionFace::Missing;
    }
    return PermissionFace::Allow;
}

void WelcomePresenter::setOpensAtLogin(bool on) {
    // Signals only real changes, so a two-way binding settles.
    if (on == opensAtLogin_) return;
    opensAtLogin_ = on;
    emit opensAtLoginChanged();
}

void WelcomePresenter::requestPermission() {
    ask(requestTimeout);
}

void WelcomePresenter::recheck() {
    // Activation while the state is unknown or asking starts nothing.
    if (permission_ && permission_->state() == AudioPermission::State::missing) ask(recheckTimeout);
}

void WelcomePresenter::ask(double timeout) {
    std::optional<OutputDevice> output;
    if (devices_)
        for (const OutputDevice& device : devices_->devices())
            if (device.id == devices_->defaultDeviceID()) output = device;
    if (startRequest) startRequest(std::move(output), timeout);
}

void WelcomePresenter::getStarted() {
    platform::LaunchAtLogin& login = login_ ? *login_ : platform::LaunchAtLogin::shared();
    // The login item is set before start_, since start_ may close the window and schedule this
    // presenter's deletion.
    login.setEnabled(opensAtLogin_);
    if (start_) start_();
}

} // namespace mufflin
