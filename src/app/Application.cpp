#include "app/Application.hpp"

#include "app/DockIcon.hpp"
#include "app/Updater.hpp"
#include "settings/SettingsWindowController.hpp"
#include "welcome/WelcomeWindowController.hpp"

#include "app/AudioWorldLog.hpp"
#include "app/PanelWindow.hpp"
#include "app/TrayController.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "features/SoundModel.hpp"
#include "model/HotKeys.hpp"
#include "model/SettingsSchema.hpp"
#include "model/VolumeController.hpp"
#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"
#include "toolkit/AppLook.hpp"

namespace mufflin {

namespace {

const platform::Logger& appDelegateLog() {
    static const platform::Logger logger(QStringLiteral("App"));
    return logger;
}

} // namespace

Application::Application(platform::UserDefaults& store, const SystemServices& services, QObject* parent)
    : QObject(parent), store_(store), services_(services) {}

Application::~Application() = default;

void Application::applicationStartUp() {
    if (started_) return;
    started_ = true;
    migratePreferences();
    followStoredTheme();
    startAudio();
    installDockIconObservers();
    startUpdater();
    makeSettingsWindowController();
    makeTrayController();
    welcomeOnFirstRun();
}

// Before anything reads a preference, so the theme read next already sees a migrated
// "panelBackground".
void Application::migratePreferences() {
    Preferences preferences(store_);
    preferences.migrateBoost();
    preferences.migrateEQ();
    preferences.migratePanelBackground();
}

// The stored theme's appearance now, whatever it was, then again on every real change;
// each change of the application's appearance is noted in the log.
void Application::followStoredTheme() {
    AppLook& look = AppLook::shared();
    connect(&look, &AppLook::appearanceChanged, this, [&look] {
        const auto appearance = look.appearance();
        const QString name = !appearance                                ? QStringLiteral("system")
                             : *appearance == AppLook::Appearance::dark ? QStringLiteral("dark")
                                                                        : QStringLiteral("light");
        appDelegateLog().info(QStringLiteral("Appearance: %1").arg(name));
    });
    look.followStoredTheme(store_);
}

// Each monitor installs its listeners and reads its state once; the volume controller
// takes both over, and the features are built beside it.
void Application::startAudio() {
    auto processes = std::make_unique<AudioProcessMonitor>(services_.applications);
    auto devices = std::make_unique<OutputDeviceMonitor>(store_);
    soundModel_ = std::make_unique<SoundModel>(store_, services_, std::move(processes), std::move(devices));
    volumeController_ = &soundModel_->controller();
    worldLog_ = std::make_unique<AudioWorldLog>(*volumeController_);
}

void Application::installDockIconObservers() {
    dockIcon_ = std::make_unique<DockIcon>();
    dockIcon_->installObservers();
}

void Application::startUpdater() {
    updateController_ = std::make_unique<platform::UpdateController>(store_);
    updater_ = std::make_unique<Updater>(*updateController_);
    if (bundle.hasUpdatePublicKey())
        updateController_->start();
    else
        appDelegateLog().info(QStringLiteral("No update key in this build: the updater stays unstarted"));
}

// No window until one is asked for.
void Application::makeSettingsWindowController() {
    settings_ = std::make_unique<SettingsWindowController>(store_, *soundModel_, *updateController_);
    settings_->bundle = bundle;
}

// The tray icon: made with the volume controller and the action that opens the settings,
// it puts the icon in the tray, builds the panel and wires the input.
void Application::makeTrayController() {
    if (!statusItemFactory) return;
    QPointer<Application> self(this);
    statusItem_ = statusItemFactory(*soundModel_, store_, [self] {
        if (self) self->openSettings();
    });
    if (!statusItem_) return;
    TrayController* item = statusItem_.get();
    statusItem.keepsPanelOpen = [item] { return item->panel().keepsOpen(); };
    statusItem.closePanel = [item](const QString& reason) { item->closePanel(reason); };
    statusItem.introduceIcon = [item] { item->introduceIcon(); };
}

void Application::welcomeOnFirstRun() {
    if (settings::coerced(settings::hasSeenWelcome, store_)) return;
    showWelcome(volumeController_->devices());
}

void Application::openSettings() {
    if (!settings_) return;
    if (statusItem.closePanel && !(statusItem.keepsPanelOpen && statusItem.keepsPanelOpen()))
        statusItem.closePanel(QStringLiteral("opening settings"));
    settings_->show();
}

void Application::showWelcome(OutputDeviceMonitor& devices) {
    welcome_ = std::make_unique<WelcomeWindowController>(store_, devices, services_,
                                                         [self = QPointer<Application>(this)] {
                                                             if (self) self->welcomeDidFinish();
                                                         });
    welcome_->show();
}

void Application::welcomeDidFinish() {
    welcome_.reset();
    introduction_ = introduceIconLater(this);
}

Task Application::introduceIconLater(QPointer<Application> self) {
    const bool waited = co_await sleepFor(introductionDelay);
    if (!waited || !self) co_return;
    if (self->statusItem.introduceIcon) self->statusItem.introduceIcon();
}

void Application::openPanel() {
    appDelegateLog().notice(QStringLiteral("Another launch asked to open the panel"));
    if (statusItem_) statusItem_->showPanel();
}

void Application::pressShortcut(const QString& action) {
    const auto known = HotKeys::actionNamed(action);
    if (!known) {
        appDelegateLog().notice(
            QStringLiteral("Another launch asked for a shortcut Mufflin does not know: %1").arg(action));
        return;
    }
    // A key the desktop binds may be pressed often: the log says so only when asked for more.
    appDelegateLog().info(QStringLiteral("Another launch pressed the shortcut %1").arg(action));
    if (statusItem_) statusItem_->handleHotKey(HotKeys::Target::action(*known));
}

} // namespace mufflin
