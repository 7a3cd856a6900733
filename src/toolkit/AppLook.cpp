/*
 * Turns a theme into a forced light or dark appearance, or none, and works out the colour scheme
 * from it. A new appearance goes through setAppearance, a switch of the system's look goes
 * straight to update, and update alone decides the scheme, signalling just when the result
 * differs.
 */
#include "toolkit/AppLook.hpp"

#include "model/SettingsSchema.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/appearance/SystemAppearance.hpp"

namespace mufflin {

AppLook::ForcedAppearance AppLook::appearanceFor(AppTheme theme) {
    switch (theme) {
    case AppTheme::light:
    case AppTheme::marshmallow:
        return Appearance::light;
    case AppTheme::dark:
        return Appearance::dark;
    case AppTheme::automatic:
    case AppTheme::liquidGlass:
        break;
    }
    return std::nullopt;
}

ColorScheme AppLook::colorSchemeFor(AppTheme themeInForce, ColorScheme applicationLook) {
    return themeInForce == AppTheme::marshmallow ? ColorScheme::light : applicationLook;
}

AppLook& AppLook::shared() {
    if (!installed()) install(new AppLook); // lives as long as the process
    return *installed();
}

AppLook::AppLook(QObject* parent) : QObject(parent) {
    // The system's look counts only while no appearance is forced; it is read each time.
    if (platform::SystemAppearance::isInstalled()) {
        system_ = &platform::SystemAppearance::shared();
        connect(system_, &platform::SystemAppearance::changed, this, &AppLook::update);
    }
    // The scheme starts as light, so without this call a dark system would count as light until
    // its next switch.
    update();
}

AppLook::~AppLook() = default;

void AppLook::setAppearance(ForcedAppearance appearance) {
    const bool changed = appearance != appearance_;
    appearance_ = appearance;
    // Comes before update, so a directly connected listener still reads the old colorScheme here.
    if (changed) emit appearanceChanged();
    update();
}

bool AppLook::applyTheme(AppTheme theme) {
    const ForcedAppearance wanted = appearanceFor(theme);
    // Compares appearances, not themes: going from light to marshmallow, or from automatic to
    // liquidGlass, gives the same value, returns false and emits nothing.
    if (wanted == appearance_) return false;
    setAppearance(wanted);
    return true;
}

// The application's look is the views' own, as installed as the settings they read.
void AppLook::followStoredTheme() {
    setAppearance(appearanceFor(Preferences(platform::UserDefaults::standard()).theme()));
    connect(&platform::UserDefaults::standard(), &platform::UserDefaults::didChange, this,
            &AppLook::applyStoredTheme, Qt::UniqueConnection);
}

void AppLook::applyStoredTheme(const QStringList& keys) {
    if (keys.contains(settings::name(settings::theme)))
        applyTheme(Preferences(platform::UserDefaults::standard()).theme());
}

void AppLook::update() {
    // Light stands when nothing is forced and no system appearance was installed at construction.
    ColorScheme scheme = ColorScheme::light;
    if (appearance_)
        scheme = *appearance_ == Appearance::dark ? ColorScheme::dark : ColorScheme::light;
    else if (system_)
        scheme = system_->isDark() ? ColorScheme::dark : ColorScheme::light;
    if (scheme == colorScheme_) return;
    colorScheme_ = scheme;
    emit colorSchemeChanged();
}

} // namespace mufflin
