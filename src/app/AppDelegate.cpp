#include "app/AppDelegate.hpp"

#include "app/StartupLog.hpp"
#include "app/StatusItemController.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "model/VolumeController.hpp"
#include "panel/AppLook.hpp"
#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/update/UpdateController.hpp"

namespace mufflin {

namespace {

const platform::Logger& log() {
    static const platform::Logger logger(QStringLiteral("App"));
    return logger;
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationStartUp() {
    if (started_) return;
    started_ = true;
    migratePreferences();
    followStoredTheme();
    startAudio();
    installDockIconObservers();
    startUpdater();
    makeSettingsWindowController();
    makeStatusItem();
    welcomeOnFirstRun();
}

// Before anything reads a preference, so the theme read next already sees a migrated
// "panelBackground".
void AppDelegate::migratePreferences() {
    Preferences::migrateBoost();
    Preferences::migrateEQ();
    Preferences::migratePanelBackground();
}

// The stored theme's appearance now, whatever it was, then again on every real change;
// each change of the application's appearance is noted in the log.
void AppDelegate::followStoredTheme() {
    AppLook& look = AppLook::shared();
    connect(&look, &AppLook::appearanceChanged, this, [&look] {
        const auto appearance = look.appearance();
        const QString name = !appearance                                ? QStringLiteral("system")
                             : *appearance == AppLook::Appearance::dark ? QStringLiteral("dark")
                                                                        : QStringLiteral("light");
        log().info(QStringLiteral("Appearance: %1").arg(name));
    });
    look.followStoredTheme();
}

// Each monitor installs its listeners and reads its state once; the volume controller
// takes both over.
void AppDelegate::startAudio() {
    auto processes = std::make_unique<AudioProcessMonitor>();
    auto devices = std::make_unique<OutputDeviceMonitor>();
    volumeController_ = std::make_unique<VolumeController>(std::move(processes), std::move(devices));
    worldLog_ = std::make_unique<AudioWorldLog>(*volumeController_);
}

// The observers that give the program a Dock icon while one of its titled windows is open
// plug in here.
void AppDelegate::installDockIconObservers() {}

void AppDelegate::startUpdater() {
    auto& updater = platform::UpdateController::shared();
    if (bundle.hasUpdatePublicKey())
        updater.start();
    else
        log().info(QStringLiteral("No update key in this build: the updater stays unstarted"));
}

// The settings window controller, made with the volume controller, plugs in here; it makes
// no window until one is asked for.
void AppDelegate::makeSettingsWindowController() {}

// The status item: made with the volume controller and the action that opens the settings,
// it puts the icon in the tray, builds the panel and wires the input.
void AppDelegate::makeStatusItem() {
    if (!statusItemFactory) return;
    statusItem_ = statusItemFactory(*volumeController_, [] {
        // The settings window's controller opens it here.
    });
}

void AppDelegate::welcomeOnFirstRun() {
    if (platform::UserDefaults::standard().boolForKey(QStringLiteral("hasSeenWelcome"))) return;
    showWelcome(volumeController_->devices());
}

void AppDelegate::showWelcome(OutputDeviceMonitor&) {
    // The welcome window controller, made with the output monitor and welcomeDidFinish as
    // its finish action, comes here.
    isShowingWelcome_ = true;
    log().notice(QStringLiteral("First run: the welcome window would open now"));
}

void AppDelegate::welcomeDidFinish() {
    isShowingWelcome_ = false;
    introduction_ = introduceIconLater(this);
}

Task AppDelegate::introduceIconLater(QPointer<AppDelegate> self) {
    const bool waited = co_await sleepFor(introductionDelay);
    if (!waited || !self) co_return;
    if (self->statusItem_)
        self->statusItem_->introduceIcon();
    else
        log().notice(QStringLiteral("The status item would introduce itself now"));
}

void AppDelegate::openPanel() {
    log().notice(QStringLiteral("Another launch asked to open the panel"));
    if (statusItem_) statusItem_->showPanel();
}

} // namespace mufflin
