#pragma once
// LaunchAtLogin: whether Mufflin opens at login, as the desktop's login items (LoginItems)
// say, and the switch, as an object the views bind to. isEnabled is true exactly while the
// item is enabled, needsApproval while the desktop waits for the user to allow it (never,
// with the desktop's autostart entries). Both follow the desktop only when made and on
// refresh(), each notifying only when it changes; the pages refresh when they appear, so
// a change made in the desktop's own settings shows then.
//
// One shared instance over the installed login items, made on first use (the Advanced
// page, the welcome window and the getting-started list share it); tests make their own.
// Main thread.

#include "platform/login/LoginItems.hpp"

#include <QObject>

namespace mufflin::platform {

class LaunchAtLogin : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool needsApproval READ needsApproval NOTIFY needsApprovalChanged)

public:
    static LaunchAtLogin& shared();
    // Drops the shared instance (tests).
    static void releaseShared();

    explicit LaunchAtLogin(LoginItems& items, QObject* parent = nullptr);

    bool isEnabled() const { return isEnabled_; }
    bool needsApproval() const { return needsApproval_; }

    // Reads the status again.
    Q_INVOKABLE void refresh();
    // Adds (on) or removes the login item; a failure is not reported here, the refresh
    // that follows shows the state that holds.
    Q_INVOKABLE void setEnabled(bool on);
    // Where the desktop lets the user allow or manage login items.
    Q_INVOKABLE void openLoginItems();

signals:
    void isEnabledChanged();
    void needsApprovalChanged();

private:
    LoginItems& items_;
    bool isEnabled_ = false;
    bool needsApproval_ = false;
};

} // namespace mufflin::platform
