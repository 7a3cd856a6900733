#pragma once
// WelcomePresenter: what the welcome view shows and does. The permission step's face
// follows the permission it is handed: "Allow…" while unknown, a spinner while the system
// asks, "Allowed" once allowed, and "Check Again" once refused. "Allow…" asks with the default
// output (none when the default is not among the known devices) for up to 60 s; coming back
// to the program while refused checks again for up to 1 s, which picks up an answer the
// user gave meanwhile without asking again. Those requests are not kept: one that ends
// after the window has gone only updates the permission.
//
// "Get Started" turns opening at login on or off as the box says (a failure is not shown;
// the login item reads its real state back), then starts: the window closes.
//
// Made by the welcome window for the life of its view; main thread.

#include "audio/OutputDevice.hpp"
#include "welcome/PermissionFace.hpp"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace mufflin {

class AudioPermission;
class OutputDeviceMonitor;

namespace platform {
class LaunchAtLogin;
}

class WelcomePresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(mufflin::permissionface::Face permissionFace READ permissionFace NOTIFY permissionFaceChanged)
    Q_PROPERTY(bool opensAtLogin READ opensAtLogin WRITE setOpensAtLogin NOTIFY opensAtLoginChanged)

public:
    using PermissionFace = permissionface::Face;
    static constexpr double requestTimeout = 60;
    static constexpr double recheckTimeout = 1;

    // Without a login item the shared one is taken when "Get Started" is pressed.
    WelcomePresenter(OutputDeviceMonitor& devices, AudioPermission& permission,
                     platform::LaunchAtLogin* login, std::function<void()> start, QObject* parent = nullptr);

    PermissionFace permissionFace() const;
    bool opensAtLogin() const { return opensAtLogin_; }
    void setOpensAtLogin(bool on);

    // "Allow…".
    Q_INVOKABLE void requestPermission();
    // "Check Again", and the program becoming active: only while refused.
    Q_INVOKABLE void recheck();
    Q_INVOKABLE void getStarted();

    // Starts one permission request and lets it run on its own; the default asks the
    // permission. Tests see the output and time-out here.
    std::function<void(std::optional<OutputDevice> output, double timeout)> startRequest;

signals:
    void permissionFaceChanged();
    void opensAtLoginChanged();

private:
    void ask(double timeout);

    QPointer<OutputDeviceMonitor> devices_;
    QPointer<AudioPermission> permission_;
    QPointer<platform::LaunchAtLogin> login_;
    std::function<void()> start_;
    // Always ticked when the window opens, whatever the login item says now.
    bool opensAtLogin_ = true;
};

} // namespace mufflin
