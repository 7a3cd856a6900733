#pragma once
// Application: the application's start-up object and the owner of its long-lived objects.
// main() makes one once the application object and the platform stand-ins exist and calls
// applicationStartUp(); it lives, on the main thread, until the event loop is over.
//
// Start-up runs its steps in this order, each finished before the next begins: the
// preference migrations; the stored theme applied to the application's appearance, and an
// observer of every settings change that applies it again only when it really changes; the
// process monitor, the output monitor and the SoundModel that builds the VolumeController
// on both and the presets, output profiles and quiet break beside it (kept for the life
// of the program, with the startup log, AudioWorldLog, observing it); the Dock-icon
// observers; the updater (made over the store and kept for the life of the program),
// started only when the bundle has an update key; the settings window controller; the tray
// icon (TrayController, made by the factory main gives it: tests of the model alone give
// none, and get no tray icon or panel); and on a first run the welcome window. The shell
// objects that later work brings plug into their named steps below; until then a step says
// what it would do.
//
// The application's look (AppLook) owns the theme-to-appearance rule and the observer; start-up
// only starts it at its place in the order.
//
// The tray icon lends the delegate three things through TrayControllerHooks, connected
// where the tray icon is made (makeTrayController, from the factory main gives; tests of the
// model alone give none, and get no tray icon or panel): whether its panel stays open,
// closing the panel, and its introduction after the welcome window. Without them those
// steps do nothing.

#include "model/Preferences.hpp"
#include "model/SystemServices.hpp"
#include "platform/BuildInfo.hpp"
#include "platform/Task.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace mufflin {

class AudioWorldLog;
class DockIcon;
class OutputDeviceMonitor;
class SettingsWindowController;
class SoundModel;
class TrayController;
class Updater;
class VolumeController;
class WelcomeWindowController;

namespace platform {
class UpdateController;
class UserDefaults;
} // namespace platform

class Application final : public QObject {
    Q_OBJECT

public:
    // Makes the tray icon for the model and the settings store, with the action that opens
    // the settings window.
    using TrayControllerFactory = std::function<std::unique_ptr<TrayController>(
        SoundModel&, platform::UserDefaults&, std::function<void()> openSettings)>;

    // How long after the welcome window goes the tray icon introduces itself.
    static constexpr Seconds introductionDelay = 0.3;

    struct TrayControllerHooks {
        // The panel stays open ("keepsPanelOpen", or a preview).
        std::function<bool()> keepsPanelOpen;
        // Closes the panel, saying why in the log.
        std::function<void(const QString& reason)> closePanel;
        // The pointer bubble, or the panel, shows where the icon is.
        std::function<void()> introduceIcon;
    };

    // The settings store is the one every long-lived object is handed, and the services are
    // what the model asks of the computer; both outlive them.
    Application(platform::UserDefaults& store, const SystemServices& services, QObject* parent = nullptr);
    ~Application() override;

    TrayControllerHooks statusItem;
    // The bundle's information; the update key decides whether the updater starts.
    platform::BuildInfo bundle = platform::BuildInfo::main();
    // Set before start-up.
    TrayControllerFactory statusItemFactory;

    // Builds the long-lived objects, once.
    void applicationStartUp();

    // The volume model and its features; null before start-up.
    VolumeController* volumeController() const { return volumeController_; }
    SoundModel* soundModel() const { return soundModel_.get(); }
    // The tray icon; null before start-up or without a factory.
    TrayController* statusItemController() const { return statusItem_.get(); }
    // Null before start-up.
    SettingsWindowController* settings() const { return settings_.get(); }
    DockIcon* dockIcon() const { return dockIcon_.get(); }
    // Null before start-up.
    Updater* updater() const { return updater_.get(); }
    // Set while the first-run welcome window is up.
    WelcomeWindowController* welcome() const { return welcome_.get(); }
    bool isShowingWelcome() const { return welcome_ != nullptr; }

    // The panel's settings button: the panel closes unless it stays open, then the
    // settings window comes up.
    void openSettings();
    // A later launch asked for the panel.
    void openPanel();
    // A launch with a command asked for a shortcut's action, by its name ("louder"): it
    // runs as the shortcut's press would, whether or not the shortcuts are on.
    void pressShortcut(const QString& action);
    // First run: the welcome window, made with the model's output monitor.
    void showWelcome(OutputDeviceMonitor& devices);
    // The welcome window went away: the tray icon introduces itself a moment later.
    void welcomeDidFinish();

private:
    // The steps of start-up, in their order.
    void migratePreferences();
    void followStoredTheme();
    void startAudio();
    void installDockIconObservers();
    void startUpdater();
    void makeSettingsWindowController();
    void makeTrayController();
    void welcomeOnFirstRun();

    static Task introduceIconLater(QPointer<Application> self);

    platform::UserDefaults& store_;
    SystemServices services_;
    bool started_ = false;
    // Declaration order: the log goes before the model it observes; the windows before it.
    // The model with the features built on it (presets, output profiles, quiet break).
    std::unique_ptr<SoundModel> soundModel_;
    VolumeController* volumeController_ = nullptr;
    std::unique_ptr<AudioWorldLog> worldLog_;
    std::unique_ptr<DockIcon> dockIcon_;
    // The controller first: the updater, its delegate, lets go of it when it goes.
    std::unique_ptr<platform::UpdateController> updateController_;
    std::unique_ptr<Updater> updater_;
    std::unique_ptr<SettingsWindowController> settings_;
    std::unique_ptr<WelcomeWindowController> welcome_;
    Task introduction_;
    // Last, so it goes first: it observes the model.
    std::unique_ptr<TrayController> statusItem_;
};

} // namespace mufflin
