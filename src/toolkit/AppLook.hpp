#pragma once
// AppLook: the application's light-or-dark look, shared by every window. Start-up sets the
// application's appearance from the stored theme (light and marshmallow force the light
// look, dark the dark one, auto and liquidGlass leave it to the system) and re-applies it
// on every change of the settings store it is handed, touching it only when the theme's
// appearance really changes. colorScheme is what the views draw in: the forced look, or the
// system's one (SystemAppearance) while none is forced; it follows the system's switches at
// once. colorSchemeInForce is what the native menus and alerts draw in: light under
// marshmallow, else colorScheme.
//
// One shared instance made on first use (a test installs its own); main thread only.

#include "model/Preferences.hpp"
#include "platform/Installed.hpp"
#include "toolkit/Palette.hpp"

#include <QObject>
#include <QPointer>

#include <optional>

namespace mufflin {

namespace platform {
class SystemAppearance;
class UserDefaults;
} // namespace platform

class AppLook : public QObject, public platform::Installed<AppLook> {
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY colorSchemeChanged)

public:
    // The appearance the application is given: none follows the system.
    enum class Appearance { light, dark };
    using ForcedAppearance = std::optional<Appearance>;

    // The theme's appearance: light and marshmallow light, dark dark, the others none.
    static ForcedAppearance appearanceFor(AppTheme theme);
    // The look the views of a window draw in: marshmallow is always light; the other
    // themes take the application's look.
    static ColorScheme colorSchemeFor(AppTheme themeInForce, ColorScheme applicationLook);

    // The installed instance; the first use without one makes the process-wide one, which
    // follows the SystemAppearance installed at that moment.
    static AppLook& shared();

    explicit AppLook(QObject* parent = nullptr);
    ~AppLook() override;

    ColorScheme colorScheme() const { return colorScheme_; }
    bool isDark() const { return colorScheme_ == ColorScheme::dark; }
    // The theme last applied (dark, the stored default, until one is).
    AppTheme theme() const { return theme_; }
    ColorScheme colorSchemeInForce() const { return colorSchemeFor(theme_, colorScheme_); }
    ForcedAppearance appearance() const { return appearance_; }

    // Sets the application's appearance, unconditionally (start-up).
    void setAppearance(ForcedAppearance appearance);
    // Takes the theme and sets its appearance only when it differs from the one in force;
    // true when it did. Called on every change of the settings.
    bool applyTheme(AppTheme theme);
    // Start-up, right after the preference migrations: the stored theme's appearance now,
    // unconditionally, then applyTheme on every change of `store`, which outlives the look.
    void followStoredTheme(platform::UserDefaults& store);

signals:
    // The application's appearance was set to a different value.
    void appearanceChanged();
    void colorSchemeChanged();

private slots:
    // On a change of the stored settings: a new "theme" is applied.
    void applyStoredTheme(const QStringList& keys);

private:
    void update();

    ForcedAppearance appearance_;
    AppTheme theme_ = AppTheme::dark;
    ColorScheme colorScheme_ = ColorScheme::light;
    QPointer<platform::SystemAppearance> system_;
    QPointer<platform::UserDefaults> store_;
};

using ScopedAppLook = platform::ScopedInstall<AppLook>;

} // namespace mufflin
