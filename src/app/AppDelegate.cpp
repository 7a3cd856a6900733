#include "app/AppDelegate.hpp"

#include "app/StartupLog.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "model/VolumeController.hpp"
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

std::optional<Appearance> appearanceFor(AppTheme theme) {
    switch (theme) {
    case AppTheme::light:
    case AppTheme::marshmallow:
        return Appearance::light;
    case AppTheme::dark:
        return Appearance::dark;
    case AppTheme::automatic:
    case AppTheme::liquidGlass:
        return std::nullopt;
    }
    return std::nullopt;
}

QString appearanceName(std::optional<Appearance> appearance) {
    if (!appearance) return QStringLiteral("system");
    return *appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationStartUp() {
    if (started_) return;
    started_ = true;
    migratePreferences();
    applyStoredTheme();
    observeTheme();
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

// At launch the appearance is set whatever it was.
void AppDelegate::applyStoredTheme() {
    setAppearance(appearanceFor(Preferences::theme()));
}

// Every settings change costs one comparison; only a real change of the appearance reaches
// the application. The delegate is the connection's context: it lives as long as the
// program.
void AppDelegate::observeTheme() {
    connect(&platform::UserDefaults::standard(), &platform::UserDefaults::didChange, this,
            &AppDelegate::applyTheme);
}

void AppDelegate::applyTheme() {
    const std::optional<Appearance> wanted = appearanceFor(Preferences::theme());
    if (wanted != appearance_) setAppearance(wanted);
}

void AppDelegate::setAppearance(std::optional<Appearance> appearance) {
    appearance_ = appearance;
    log().info(QStringLiteral("Appearance: %1").arg(appearanceName(appearance)));
    if (applyAppearance) applyAppearance(appearance);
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

// The status item plugs in here: made with the volume controller and the action that opens
// the settings, it puts the icon in the menu bar, builds the panel and wires the input.
void AppDelegate::makeStatusItem() {}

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
    // The status item's introduction (the pointer bubble, or the panel) comes here.
    log().notice(QStringLiteral("The status item would introduce itself now"));
}

void AppDelegate::openPanel() {
    // Until the status item exists there is no panel to open: say that it was asked.
    log().notice(QStringLiteral("Another launch asked to open the panel"));
}

} // namespace mufflin
