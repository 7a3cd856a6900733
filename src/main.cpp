#include "app/AppDelegate.hpp"
#include "app/StatusItemController.hpp"
#include "audio/AudioPermission.hpp"
#include "platform/Log.hpp"
#include "platform/QtScheduler.hpp"
#include "platform/TerminationSignals.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/World.hpp"
#include "platform/input/X11InputState.hpp"
#include "platform/power/LogindPowerEvents.hpp"

#include <QApplication>
#include <QDBusConnection>

using namespace mufflin;

namespace {

// Native Wayland cannot place the panel or grab global shortcuts: ask for X11 (XWayland).
void preferX11() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace

int main(int argc, char** argv) {
    runPermissionPreflightMode(argc, argv);
    preferX11();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mufflin"));
    QApplication::setQuitOnLastWindowClosed(false);

    // The scheduler first: the defaults store posts and saves through it until it goes.
    platform::QtScheduler scheduler;
    platform::ScopedScheduler installedScheduler(scheduler);
    auto defaults = platform::UserDefaults::openFile(platform::UserDefaults::defaultFilePath());
    platform::ScopedUserDefaults installedDefaults(*defaults);
    // SIGTERM and SIGINT quit the event loop, so the store flushes on the way out.
    platform::TerminationSignals terminationSignals;

    // Input and sleep come from the real session where there is one, else from the scene's
    // simulated world (nobody touching anything, no sleep).
    auto x11Input = platform::X11InputState::open();
    platform::SimulatedInputState simulatedInput;
    platform::ScopedInputState installedInput(x11Input ? static_cast<platform::InputState&>(*x11Input)
                                                       : simulatedInput);
    auto logind = platform::LogindPowerEvents::connectTo(QDBusConnection::systemBus());
    platform::SimulatedPowerEvents simulatedPower;
    platform::PowerEvents& power = logind ? static_cast<platform::PowerEvents&>(*logind) : simulatedPower;
    platform::ScopedPowerEvents installedPower(power);
    // Timers pause while asleep; waking re-arms them on the clock that kept counting.
    QObject::connect(&power, &platform::PowerEvents::didWake, &app,
                     [&scheduler] { scheduler.rearmAfterWake(); });

    // The desktop's own sound and apps, or a simulated machine (which may bring settings).
    const auto world = platform::chooseWorld(*defaults);
    if (!world) return 1;

    int status = 0;
    {
        AppDelegate delegate;
        delegate.statusItemFactory = [](VolumeController& controller, std::function<void()> openSettings) {
            return std::make_unique<StatusItemController>(controller, std::move(openSettings),
                                                          StatusItemController::Desktop::forSession());
        };
        delegate.applicationStartUp();
        status = app.exec();
        // Quitting ends the process's taps and aggregate devices all at once, as the
        // audio server does when a process ends, before the model lets go of them one by one.
        world->endProgramIO();
    }
    // Background work ends and every task still waiting goes while the scheduler and what
    // those tasks refer to are still there.
    scheduler.shutDown();
    return status;
}
