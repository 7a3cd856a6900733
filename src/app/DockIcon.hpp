#pragma once
// DockIcon: the rule that gives the program a place among the desktop's running
// applications (a task bar entry and app switching) only while one of its titled
// windows, the settings window or the welcome window, is on screen or minimised; with
// none, it runs as an accessory with its tray icon alone. The panel, the volume overlay
// and the pointer bubble never count: they are panels without a title bar.
//
// The check runs on a later turn of the main loop after a window of the program becomes
// the focus window, is shown, closes or is minimised; it changes the policy only when the
// wanted one differs, and activates the program when it becomes regular.
//
// On this desktop every titled window has its own entry in the task bar whatever the
// policy, so applyPolicy and activate are seams that change nothing visible; the state is
// kept so the rule holds where a desktop honours it. Made once by the application; main thread.

#include "platform/Task.hpp"

#include <QList>
#include <QObject>

#include <functional>

class QWindow;

namespace mufflin {

class DockIcon : public QObject {
    Q_OBJECT

public:
    enum class Policy { accessory, regular };

    // What the rule needs of one window.
    struct WindowState {
        bool isPanel = false; // a panel, overlay or bubble
        bool hasTitleBar = true;
        bool isVisible = false;
        bool isMinimised = false;
    };
    static WindowState stateOf(const QWindow& window);
    static Policy wantedPolicy(const QList<WindowState>& windows);

    explicit DockIcon(QObject* parent = nullptr);
    ~DockIcon() override;

    // The program's windows, in order (all top-level windows unless replaced).
    std::function<QList<WindowState>()> windows;
    // Set the policy, and bring the program forward.
    std::function<void(Policy)> applyPolicy;
    std::function<void()> activate;

    Policy policy() const { return policy_; }

    // Watches the program's windows from now on, for the life of this object.
    void installObservers();
    // The rule, now.
    void updateActivationPolicy();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleUpdate();

    Policy policy_ = Policy::accessory;
    bool observing_ = false;
};

} // namespace mufflin
