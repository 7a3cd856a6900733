#include "model/Preferences.hpp"

#include "model/SettingsSchema.hpp"
#include "platform/RawValues.hpp"
#include "platform/UserDefaults.hpp"

#include <QtGlobal>

namespace mufflin {

namespace {

platform::UserDefaults& store() {
    return platform::UserDefaults::standard();
}

using platform::fromRawIn;
using platform::rawValueIn;
using platform::RawValues;

constexpr RawValues<AppTheme, 5> themes{{{AppTheme::automatic, "auto"},
                                         {AppTheme::light, "light"},
                                         {AppTheme::dark, "dark"},
                                         {AppTheme::liquidGlass, "liquidGlass"},
                                         {AppTheme::marshmallow, "marshmallow"}}};
constexpr RawValues<PanelBackground, 5> backgrounds{{{PanelBackground::frosted, "frosted"},
                                                     {PanelBackground::solid, "solid"},
                                                     {PanelBackground::tinted, "tinted"},
                                                     {PanelBackground::clear, "clear"},
                                                     {PanelBackground::marshmallow, "marshmallow"}}};
constexpr RawValues<MenuBarIcon, 3> icons{
    {{MenuBarIcon::wave, "wave"}, {MenuBarIcon::faders, "faders"}, {MenuBarIcon::speaker, "speaker"}}};
constexpr RawValues<PopoverLayout, 2> layouts{
    {{PopoverLayout::cards, "cards"}, {PopoverLayout::mixer, "mixer"}}};
constexpr RawValues<TrackpadEdge, 2> edges{{{TrackpadEdge::left, "left"}, {TrackpadEdge::right, "right"}}};
constexpr RawValues<EdgeSlideTarget, 2> slideTargets{
    {{EdgeSlideTarget::frontApp, "frontApp"}, {EdgeSlideTarget::mac, "mac"}}};

} // namespace

QString apptheme::rawValue(AppTheme theme) {
    return rawValueIn(themes, theme);
}
std::optional<AppTheme> apptheme::fromRaw(const QString& raw) {
    return fromRawIn(themes, raw);
}
bool apptheme::setsPanelBackground(AppTheme theme) {
    return theme == AppTheme::liquidGlass || theme == AppTheme::marshmallow;
}

QString panelbackground::rawValue(PanelBackground background) {
    return rawValueIn(backgrounds, background);
}
std::optional<PanelBackground> panelbackground::fromRaw(const QString& raw) {
    return fromRawIn(backgrounds, raw);
}

QString menubaricon::rawValue(MenuBarIcon icon) {
    return rawValueIn(icons, icon);
}
std::optional<MenuBarIcon> menubaricon::fromRaw(const QString& raw) {
    return fromRawIn(icons, raw);
}

QString popoverlayout::rawValue(PopoverLayout layout) {
    return rawValueIn(layouts, layout);
}
std::optional<PopoverLayout> popoverlayout::fromRaw(const QString& raw) {
    return fromRawIn(layouts, raw);
}

QString trackpadedge::rawValue(TrackpadEdge edge) {
    return rawValueIn(edges, edge);
}
std::optional<TrackpadEdge> trackpadedge::fromRaw(const QString& raw) {
    return fromRawIn(edges, raw);
}

QString edgeslidetarget::rawValue(EdgeSlideTarget target) {
    return rawValueIn(slideTargets, target);
}
std::optional<EdgeSlideTarget> edgeslidetarget::fromRaw(const QString& raw) {
    return fromRawIn(slideTargets, raw);
}

const QString& Preferences::panelPreviewNotification() {
    static const QString name = QStringLiteral("MufflinPanelPreview");
    return name;
}

double Preferences::scrollSpeed() {
    return settings::current(settings::scrollSpeed);
}

double Preferences::boostAmount() {
    return settings::current(settings::boostAmount);
}

EQ Preferences::eqGains() {
    EQ eq;
    eq.bass = settings::coerced(settings::eqBass);
    eq.mids = settings::coerced(settings::eqMids);
    eq.treble = settings::coerced(settings::eqTreble);
    return eq;
}

std::optional<double> Preferences::storedDouble(const QString& key) {
    if (!store().contains(key)) return std::nullopt;
    return store().doubleForKey(key);
}

double Preferences::breakMinutes() {
    return settings::coerced(settings::breakMinutes);
}

bool Preferences::ducksDuringSystemCalls() {
    if (!settings::coerced(settings::ducksDuringCalls)) return false;
    return settings::current(settings::ducksDuringSystemCalls);
}

bool Preferences::storedBool(const QString& key) {
    return store().boolValue(key).value_or(true);
}

bool Preferences::hotKeysEnabled() {
    return settings::current(settings::hotKeys);
}

bool Preferences::scrollsOnIcon() {
    return settings::current(settings::scrollsOnIcon);
}

bool Preferences::middleClickMutes() {
    return settings::current(settings::middleClickMutes);
}

TrackpadEdge Preferences::edgeSlideSide() {
    return *trackpadedge::fromRaw(settings::current(settings::edgeSlideSide));
}

EdgeSlideTarget Preferences::edgeSlideTarget() {
    return *edgeslidetarget::fromRaw(settings::current(settings::edgeSlideTarget));
}

AppTheme Preferences::theme() {
    const AppTheme theme = *apptheme::fromRaw(settings::current(settings::theme));
    // A stored glass theme shows the automatic look.
    if (theme == AppTheme::liquidGlass) return AppTheme::automatic;
    return theme;
}

MenuBarIcon Preferences::menuBarIcon() {
    return *menubaricon::fromRaw(settings::current(settings::menuBarIcon));
}

PanelBackground Preferences::effectivePanelBackground() {
    if (theme() == AppTheme::marshmallow) return PanelBackground::marshmallow;
    return *panelbackground::fromRaw(settings::current(settings::panelBackground));
}

void Preferences::migrateBoost() {
    const QString key = QStringLiteral("maxBoost");
    const auto amount = store().numberValue(key);
    if (!amount) return; // a mistyped value is left for the user to see
    if (*amount > 0.001) {
        store().set(QStringLiteral("boostAmount"), *amount);
        store().set(QStringLiteral("macBoost"), true);
    }
    store().remove(key);
}

void Preferences::migrateEQ() {
    const QString bass = QStringLiteral("bassBoost");
    if (store().contains(bass)) {
        // Copied unchanged; the clamp applies when it is read.
        store().set(QStringLiteral("eqBass"), store().doubleForKey(bass));
        store().set(QStringLiteral("eqMids"), 0.0);
        store().set(QStringLiteral("eqTreble"), 0.0);
        store().remove(bass);
    }
    const QString macBass = QStringLiteral("macBassBoost");
    if (store().contains(macBass)) {
        store().set(QStringLiteral("macEQ"), store().boolForKey(macBass));
        store().remove(macBass);
    }
}

void Preferences::migratePanelBackground() {
    const QString key = QStringLiteral("panelBackground");
    if (store().stringValue(key) != QStringLiteral("clear")) return;
    store().remove(key);
    store().set(QStringLiteral("theme"), QStringLiteral("liquidGlass"));
}

} // namespace mufflin
