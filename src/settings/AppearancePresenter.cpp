/*
 * Stands between the stored appearance settings and the page that shows them. The static lists
 * pair each choice's raw value with its title, and the select methods take such a raw value back,
 * check it, store it and call read(). read() is the single place where the cached values change
 * and changed() is emitted; the store's observer calls it too, so changes made elsewhere arrive
 * the same way. Choosing certain themes also switches on a preview of the panel, which ends with
 * the presenter.
 */
#include "settings/AppearancePresenter.hpp"

#include "model/SettingsSchema.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/UserDefaults.hpp"

namespace mufflin {
namespace {

// Made by the appearance page's QML with no presenter to hand it a store.
platform::UserDefaults& store() {
    return platform::UserDefaults::standard();
}

// The panel is reached by notification, so the presenter needs no pointer to it.
void postPreview(bool on) {
    platform::NotificationCenter::defaultCenter().post(Preferences::panelPreviewNotification(), on);
}

// The themes offered: the glass theme needs glass, which this desktop does not draw.
constexpr std::array<AppTheme, 4> offeredThemes{AppTheme::automatic, AppTheme::light, AppTheme::dark,
                                                AppTheme::marshmallow};

} // namespace

// The first read() fills the cache before anything can be connected to changed(). The observer
// then watches the four keys that read() looks at; a setting added to read() needs its key here as
// well.
AppearancePresenter::AppearancePresenter(QObject* parent) : QObject(parent) {
    read();
    store().observe(this,
                    {settings::name(settings::theme), settings::name(settings::accent),
                     settings::name(settings::popoverLayout), settings::name(settings::menuBarIcon)},
                    [this] { read(); });
}

// Sent whether or not a preview was started, so none outlasts the page.
AppearancePresenter::~AppearancePresenter() {
    postPreview(false);
}

// Built from the same array that selectTheme() checks against, so what is shown and what is
// accepted cannot drift apart.
QList<ChoiceTile> AppearancePresenter::themes() {
    QList<ChoiceTile> list;
    for (AppTheme theme : offeredThemes)
        list.append({apptheme::rawValue(theme), title(theme)});
    return list;
}

QList<ChoiceTile> AppearancePresenter::accents() {
    QList<ChoiceTile> list;
    for (Accent accent : accent::all)
        list.append({accent::rawValue(accent), title(accent)});
    return list;
}

QList<ChoiceTile> AppearancePresenter::layouts() {
    QList<ChoiceTile> list;
    for (PopoverLayout layout : popoverlayout::all)
        list.append({popoverlayout::rawValue(layout), title(layout)});
    return list;
}

QList<ChoiceTile> AppearancePresenter::trayIconStyles() {
    QList<ChoiceTile> list;
    for (TrayIconStyle icon : trayiconstyle::all)
        list.append({trayiconstyle::rawValue(icon), title(icon)});
    return list;
}

// There is no default case, so compilers can warn when a new theme lacks a title. The empty string
// at the end covers a value outside the enum. Liquid Glass has a title although themes() does not
// list it.
QString AppearancePresenter::title(AppTheme theme) {
    switch (theme) {
    case AppTheme::automatic:
        return QStringLiteral("Auto");
    case AppTheme::light:
        return QStringLiteral("Light");
    case AppTheme::dark:
        return QStringLiteral("Dark");
    case AppTheme::liquidGlass:
        return QStringLiteral("Liquid Glass");
    case AppTheme::marshmallow:
        return QStringLiteral("Marshmallow");
    }
    return {};
}

QString AppearancePresenter::title(Accent accent) {
    switch (accent) {
    case Accent::graphite:
        return QStringLiteral("Graphite");
    case Accent::violet:
        return QStringLiteral("Violet");
    case Accent::bubblegum:
        return QStringLiteral("Bubblegum");
    }
    return {};
}

// Any layout other than mixer is titled Cards, so a third layout would need a case of its own.
QString AppearancePresenter::title(PopoverLayout layout) {
    return layout == PopoverLayout::mixer ? QStringLiteral("Mixer") : QStringLiteral("Cards");
}

QString AppearancePresenter::title(TrayIconStyle icon) {
    switch (icon) {
    case TrayIconStyle::wave:
        return QStringLiteral("Mufflin wave");
    case TrayIconStyle::faders:
        return QStringLiteral("Faders");
    case TrayIconStyle::speaker:
        return QStringLiteral("Volume speaker");
    }
    return {};
}

// Liquid Glass shares the text of automatic.
QString AppearancePresenter::explanation(AppTheme theme) {
    switch (theme) {
    case AppTheme::automatic:
    case AppTheme::liquidGlass:
        return QStringLiteral("Follows your computer's light or dark setting.");
    case AppTheme::light:
        return QStringLiteral("Always light, whatever your computer is set to.");
    case AppTheme::dark:
        return QStringLiteral("Always dark, whatever your computer is set to.");
    case AppTheme::marshmallow:
        return QStringLiteral("Soft pink and white, like Mufflin's website. Always light, and lovely with "
                              "the Bubblegum accent.");
    }
    return {};
}

// Refuses two kinds of input without writing: text that names no theme, and a real theme that is
// not offered here, such as Liquid Glass.
void AppearancePresenter::selectTheme(const QString& raw) {
    const auto theme = apptheme::fromRaw(raw);
    if (!theme || std::find(offeredThemes.begin(), offeredThemes.end(), *theme) == offeredThemes.end())
        return;
    store().set(settings::name(settings::theme), raw);
    // Updates the cache before returning, without relying on when the observer runs. If the
    // observer calls read() as well, that call finds nothing different and emits nothing.
    read();
    // Comes after the store and the cache are up to date, so a panel that opens for the preview
    // can read the new theme. Picking the current theme again posts it too.
    if (apptheme::setsPanelBackground(*theme)) postPreview(true);
}

// Unknown text is dropped before it reaches the store. The same guard opens the two methods below.
void AppearancePresenter::selectAccent(const QString& raw) {
    if (!accent::fromRaw(raw)) return;
    store().set(settings::name(settings::accent), raw);
    read();
}

void AppearancePresenter::selectLayout(const QString& raw) {
    if (!popoverlayout::fromRaw(raw)) return;
    store().set(settings::name(settings::popoverLayout), raw);
    read();
}

// The tray icon is kept under the menuBarIcon key, which is also the one observed in the
// constructor.
void AppearancePresenter::selectTrayIconStyle(const QString& raw) {
    if (!trayiconstyle::fromRaw(raw)) return;
    store().set(settings::name(settings::menuBarIcon), raw);
    read();
}

// Compares all four values first and returns if none differs, which makes repeated calls harmless.
// Going from Graphite to Violet gives one changed(), however many times read() runs for it. The
// fields are all assigned before the signal, so a slot does not see a mix of old and new.
void AppearancePresenter::read() {
    const AppTheme theme = Preferences(store()).theme();
    const Accent accent = settings::current(settings::accent, store());
    const PopoverLayout layout = settings::current(settings::popoverLayout, store());
    const TrayIconStyle icon = Preferences(store()).trayIconStyle();
    if (theme == theme_ && accent == accent_ && layout == layout_ && icon == icon_) return;
    theme_ = theme;
    accent_ = accent;
    layout_ = layout;
    icon_ = icon;
    emit changed();
}

} // namespace mufflin
