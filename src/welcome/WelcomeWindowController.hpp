#pragma once
// WelcomeWindowController: shows the first-run welcome window once and reports when it
// has gone. The application makes it at start-up, while "hasSeenWelcome" is not set,
// with the output monitor, the computer's services (the welcome asks the permission) and a
// finish action, and shows it at once. Showing marks the
// welcome as seen and asks the panel to show its first-run tips from the first one, before
// the user does anything, so quitting with the window open does not bring it back.
// `finish` runs exactly once, on the turn of the main loop after the window began to
// close, however it closes (its close button, or the view's start action); the app
// delegate may let go of the controller in it.
//
// The window: titled "Welcome to Mufflin", closable, 420 × 500, centred; its content is
// WelcomeView with a WelcomePresenter, whose start action closes the window. Main thread.

#include "model/SystemServices.hpp"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <memory>

class QQuickView;
class QQuickWindow;

namespace mufflin {

class OutputDeviceMonitor;
class WelcomePresenter;

namespace platform {
class LaunchAtLogin;
class UserDefaults;
} // namespace platform

class WelcomeWindowController : public QObject {
    Q_OBJECT

public:
    static constexpr QSize contentSize{420, 500};
    static constexpr char title[] = "Welcome to Mufflin";

    // The login item is the shared one unless one is given (tests).
    WelcomeWindowController(platform::UserDefaults& store, OutputDeviceMonitor& devices,
                            const SystemServices& services, std::function<void()> finish,
                            platform::LaunchAtLogin* login = nullptr, QObject* parent = nullptr);
    ~WelcomeWindowController() override;

    void show();

public slots:
    // The view's start action: closes the window, which finishes.
    void closeWindow();

public:
    QQuickWindow* window() const;
    // Null before show() and after the window has gone.
    WelcomePresenter* presenter() const { return presenter_.get(); }
    bool hasFinished() const { return hasFinished_; }

signals:
    // Before the window is shown, for whatever brings the program forward.
    void willShow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finishOnce();

    platform::UserDefaults& store_;

    OutputDeviceMonitor& devices_;
    SystemServices services_;
    std::function<void()> finish_;
    platform::LaunchAtLogin* login_;
    std::unique_ptr<WelcomePresenter> presenter_;
    std::unique_ptr<QQuickView> window_;
    // The window once it has closed, until a later turn (or this controller's end) lets it go.
    std::unique_ptr<QQuickView> closedWindow_;
    bool hasFinished_ = false;
};

} // namespace mufflin
