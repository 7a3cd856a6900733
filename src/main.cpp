// The program's entry. Before anything else exists it may only be the permission check's
// short-lived copy; otherwise it makes the one application object and reads its options
// (help, version, or a command for the copy that runs, each of which ends it there), makes
// sure it is the only copy in the user's session, installs the platform stand-ins and the
// world it runs in (the desktop or a scene), and hands over to Application until it quits.
#include "app/Application.hpp"
#include "app/MemoryRelease.hpp"
#include "app/TrayController.hpp"
#include "app/World.hpp"
#include "audio/AudioPermission.hpp"
#include "model/HotKeys.hpp"
#include "panel/PanelPresenter.hpp"
#include "platform/BuildInfo.hpp"
#include "platform/Installation.hpp"
#include "platform/Log.hpp"
#include "platform/Memory.hpp"
#include "platform/QtScheduler.hpp"
#include "platform/Task.hpp"
#include "platform/TerminationSignals.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/appearance/PortalAppearance.hpp"
#include "platform/input/X11InputState.hpp"
#include "platform/instance/SingleInstance.hpp"
#include "platform/login/LaunchAtLogin.hpp"
#include "platform/login/LoginItems.hpp"
#include "platform/power/LogindPowerEvents.hpp"
#include "platform/system/Applications.hpp"
#include "platform/windowing/WindowSystem.hpp"
#include "simulated/SimulatedAudioServer.hpp"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QQuickWindow>

#include <cstdio>
#include <optional>
#include <vector>

using namespace mufflin;

namespace {

// X11 wherever there is an X server (XWayland included, even when QT_QPA_PLATFORM asks for
// Wayland), native Wayland without one, no windows at all without any display. Qt gives a
// window of Mufflin's no role of its own under native Wayland when it is marked so: its
// LayerSurface gives it the layer shell's. Gives back what QT_QPA_PLATFORM held (none when
// it was unset) and what the log is to say of the choice, once the program really starts.
std::pair<std::optional<QByteArray>, QString> choosePlatform() {
    std::optional<QByteArray> asked;
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) asked = qgetenv("QT_QPA_PLATFORM");
    const auto choice =
        platform::chooseWindowSystem(asked.value_or(QByteArray()), !qEnvironmentVariableIsEmpty("DISPLAY"),
                                     !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    qputenv("QT_QPA_PLATFORM", choice.platform);
    qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
    return {asked, choice.notice};
}

// Qt has read the platform by now; a program Mufflin opens (a folder, the mail app) chooses
// its own, as the user set it up.
void restorePlatformForOthers(const std::optional<QByteArray>& asked) {
    if (asked)
        qputenv("QT_QPA_PLATFORM", *asked);
    else
        qunsetenv("QT_QPA_PLATFORM");
}

// The views are flat shapes, text and images, with no shader effects: Qt Quick's software
// renderer draws them in well under half the memory of the OpenGL scene graph (which,
// without a GPU, runs on Mesa's software rasteriser and redraws the whole window for every
// frame) and repaints only what changed. QT_QUICK_BACKEND (or the older QMLSCENE_DEVICE)
// picks another.
void chooseSceneGraph() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QMLSCENE_DEVICE")) return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

// With MUFFLIN_TEST_OUTPUT_METER set on a simulated world, the loudest sample each output
// carries is logged four times a second, so the end-to-end tests can hear the program's
// effect from outside.
Task meterOutputs() {
    const platform::Logger log(QStringLiteral("Meter"));
    for (;;) {
        const bool waited = co_await sleepFor(0.25);
        if (!waited) co_return;
        auto* server =
            dynamic_cast<platform::hal::SimulatedAudioServer*>(platform::hal::AudioServer::installed());
        if (!server) co_return;
        for (const auto& device : server->devices()) {
            if (device.outputStreams == 0 || device.privateTo != 0) continue;
            const auto sound = server->sink(device.objectId);
            float peak = 0;
            for (std::uint32_t channel = 0; channel < sound.channels; ++channel)
                peak = std::max(peak, sound.peak(channel));
            log.notice(QStringLiteral("Output %1 peak %2").arg(device.uid).arg(double(peak), 0, 'f', 3));
        }
    }
}

// A line on standard error that names the program, as the option parser writes its own.
void complain(const QString& message) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(message));
}

[[noreturn]] void refuse(const QString& message) {
    complain(message);
    std::exit(1);
}

// The options, as desktop programs take them besides Qt's own: --help and --version print
// and end here, and so does anything the program does not take, with a line on standard
// error and status 1. A command (--louder, ...) is the shortcut's action the caller wants of
// the copy that runs; none is a plain start.
std::optional<HotKeys::Action> readOptions(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A volume of its own for every app."));
    parser.addHelpOption();
    parser.addVersionOption();
    std::vector<std::pair<HotKeys::Action, QString>> commands;
    for (HotKeys::Action action : HotKeys::allActions) {
        const auto option = HotKeys::commandOption(action);
        if (!option) continue;
        parser.addOption(QCommandLineOption(*option, HotKeys::title(action) +
                                                         QStringLiteral(", in the Mufflin that runs.")));
        commands.emplace_back(action, *option);
    }
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        refuse(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
    std::optional<HotKeys::Action> command;
    for (const auto& [action, option] : commands) {
        if (!parser.isSet(option)) continue;
        if (command) refuse(QStringLiteral("One command at a time."));
        command = action;
    }
    return command;
}

// A copy started with a command hands it to the copy that runs and ends; it never starts
// the program, nor claims its place.
int pressShortcut(HotKeys::Action action) {
    const auto problem = platform::SingleInstance::pressShortcut(HotKeys::name(action));
    if (!problem) return 0;
    complain(*problem);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // The permission check's copy prints its answer and ends here, having made nothing.
    runPermissionPreflightMode(argc, argv);
    platform::keepHeapCompact();
    const auto [askedPlatform, platformNotice] = choosePlatform();
    chooseSceneGraph();
    QApplication app(argc, argv);
    restorePlatformForOthers(askedPlatform);
    // Until the options are read the program is named as it was started ("mufflin"), as
    // the option parser's lines name it.
    QApplication::setApplicationVersion(platform::BuildInfo::main().shortVersion);
    if (const auto command = readOptions(app)) return pressShortcut(*command);
    QApplication::setApplicationName(QStringLiteral("Mufflin"));
    if (!platformNotice.isEmpty()) platform::Logger(QStringLiteral("App")).notice(platformNotice);
    // Every window is the desktop entry's: its Wayland app_id is the entry's name, and its X11
    // class ("Mufflin", from the application's name) is the entry's StartupWMClass, so a shell
    // shows Mufflin's name and icon for it.
    QGuiApplication::setDesktopFileName(QLatin1String(platform::bundleIdentifier));
    QApplication::setQuitOnLastWindowClosed(false);
    // SIGTERM and SIGINT quit the event loop from here on, so the program always leaves
    // through the end of main, where the store writes what is pending; one that comes
    // during start-up takes effect as soon as the loop runs.
    platform::TerminationSignals terminationSignals;
    platform::Logger(QStringLiteral("App"))
        .info(QStringLiteral("Windows on %1").arg(QApplication::platformName()));

    // A second copy asks the first to open its panel and ends, before it touches settings
    // or audio.
    const auto instance = platform::SingleInstance::claim();
    if (!instance) return 0;

    // The scheduler first: the defaults store posts and saves through it until it goes.
    platform::QtScheduler scheduler;
    platform::ScopedScheduler installedScheduler(scheduler);
    auto defaults = platform::UserDefaults::openFile(platform::UserDefaults::defaultFilePath());
    platform::ScopedUserDefaults installedDefaults(*defaults);

    // Input and sleep come from the real session where there is one, else from the scene's
    // simulated world (nobody touching anything, no sleep).
    auto x11Input = platform::X11InputState::open();
    platform::SimulatedInputState simulatedInput;
    platform::InputState& input = x11Input ? static_cast<platform::InputState&>(*x11Input) : simulatedInput;
    platform::ScopedInputState installedInput(input);
    auto logind = platform::LogindPowerEvents::connectTo(QDBusConnection::systemBus());
    platform::SimulatedPowerEvents simulatedPower;
    platform::PowerEvents& power = logind ? static_cast<platform::PowerEvents&>(*logind) : simulatedPower;
    platform::ScopedPowerEvents installedPower(power);
    // Timers pause while asleep; waking re-arms them on the clock that kept counting.
    QObject::connect(&power, &platform::PowerEvents::didWake, &app,
                     [&scheduler] { scheduler.rearmAfterWake(); });

    // The system's light or dark look, before any window's look is first made.
    const auto systemAppearance = platform::sessionAppearance(QDBusConnection::sessionBus());
    platform::ScopedSystemAppearance installedAppearance(*systemAppearance);

    // Opening at login: the desktop's autostart entry for the installed program, else for
    // this very executable; an entry switched on before the program was installed moves to it.
    platform::AutostartEntry autostart = platform::AutostartEntry::forThisProgram();
    if (platform::Installation::forThisProgram()) autostart.retarget();
    platform::ScopedLoginItems installedLoginItems(autostart);

    // The desktop's own sound and apps, or a simulated machine (which may bring settings).
    const auto world = chooseWorld(*defaults);
    if (!world) return 1;

    // What the model asks of the computer, from the services installed above and the world's.
    const SystemServices services{AudioPermission::shared(), platform::Applications::shared(), input, power};

    int status = 0;
    {
        Application delegate(*defaults, services);
        delegate.statusItemFactory = [](SoundModel& sound, platform::UserDefaults& store,
                                        std::function<void()> openSettings) {
            return std::make_unique<TrayController>(sound, store, std::move(openSettings),
                                                    TrayController::Desktop::forSession(),
                                                    PanelPresenter::rootViewFactory());
        };
        QObject::connect(instance.get(), &platform::SingleInstance::openPanelRequested, &delegate,
                         &Application::openPanel);
        QObject::connect(instance.get(), &platform::SingleInstance::shortcutRequested, &delegate,
                         &Application::pressShortcut);
        delegate.applicationStartUp();
        // A closed panel (or overlay) gives back what it took, unless it shows again first.
        const platform::Logger memoryLog(QStringLiteral("Memory"));
        MemoryRelease memoryRelease([&memoryLog](platform::RenderLoop loop) {
            QElapsedTimer timer;
            timer.start();
            const platform::ReleasedMemory released = platform::releaseIdlePages(loop);
            const auto mb = [](qint64 kb) { return QString::number(double(kb) / 1024, 'f', 1); };
            const QString files =
                loop == platform::RenderLoop::ownThread
                    ? QStringLiteral("no file pages (Qt Quick renders on a thread of its own)")
                    : QStringLiteral("%1 MB of file pages, %2 MB of them the program's own (the rest are "
                                     "shared with other programs)")
                          .arg(mb(released.droppedKb), mb(released.ownKb));
            memoryLog.info(QStringLiteral("Gave back idle memory in %1 ms: dropped %2, and trimmed the heap; "
                                          "resident %3 MB, down from %4 MB")
                               .arg(QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 1), files,
                                    mb(released.residentAfterKb), mb(released.residentBeforeKb)));
        });
        // The scene's own changes play from now on, against the running program.
        world->startTimeline();
        Task meter;
        if (qEnvironmentVariableIsSet("MUFFLIN_TEST_OUTPUT_METER")) meter = meterOutputs();
        // The end-to-end tests open the settings window this way; a person uses the panel.
        if (qEnvironmentVariableIsSet("MUFFLIN_TEST_OPEN_SETTINGS")) delegate.openSettings();
        status = app.exec();
        // Quitting ends the process's taps and aggregate devices all at once, as the
        // audio server does when a process ends, before the model lets go of them one by one.
        world->endProgramIO();
    }
    // The shared login item goes while what it uses is still there.
    platform::LaunchAtLogin::releaseShared();
    // Background work ends and every task still waiting goes while the scheduler and what
    // those tasks refer to are still there.
    scheduler.shutDown();
    return status;
}
