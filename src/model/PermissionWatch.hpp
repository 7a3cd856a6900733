#pragma once
// PermissionWatch: the volume model's waits on the System Audio Recording permission. Once
// the permission turns out to be missing, one wait looks it up again at once, then after 2,
// 4, 8, 16 and 32 s, then every minute, until it is allowed, and then asks for every level
// to be put back. While the permission is still unknown no tap starts under a held mouse
// button (starting one may bring up the system's question mid-drag): a second wait polls
// the buttons and asks for every level to be applied once they are up.
//
// Owned by VolumeController, which hands it the permission, the input state (the mouse
// buttons) and what putting the levels back means. Its tasks hold it weakly; its operations assert the main
// thread.

#include "platform/Log.hpp"
#include "platform/Task.hpp"

#include <QObject>
#include <QPointer>

#include <functional>

namespace mufflin {

class AudioPermission;

namespace platform {
class InputState;
}

class PermissionWatch final : public QObject {
    Q_OBJECT

public:
    static constexpr Seconds firstLookUpInterval = 2.0;
    static constexpr Seconds longestLookUpInterval = 60.0;
    static constexpr Seconds mouseUpPollInterval = 0.1;

    // `applyLevels` applies every listed app's level; both waits end in it.
    PermissionWatch(AudioPermission& permission, platform::InputState& input,
                    std::function<void()> applyLevels, QObject* parent = nullptr);
    ~PermissionWatch() override;

    // The permission wait runs.
    bool isAwaiting() const { return isAwaiting_; }
    bool isWaitingForMouseUp() const { return mouseUpWait_.isRunning(); }

    // Starts the permission wait unless one runs.
    void await();
    // Starts the wait for the mouse buttons to go up unless one runs.
    void waitForMouseUp();
    // Whether the user holds any mouse button now.
    bool isMouseButtonPressed() const;

    // The log category of the permission's story.
    static const platform::Logger& log();

signals:
    void isAwaitingChanged();

private:
    void setAwaiting(bool awaiting);
    static Task runPermissionWait(QPointer<PermissionWatch> self);
    static Task runMouseUpWait(QPointer<PermissionWatch> self);

    AudioPermission& permission_;
    platform::InputState& input_;
    std::function<void()> applyLevels_;
    bool isAwaiting_ = false;
    Task permissionWait_;
    Task mouseUpWait_;
};

} // namespace mufflin
