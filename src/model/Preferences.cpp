#include "model/Preferences.hpp"

#include "model/SettingsSchema.hpp"
#include "platform/RawValues.hpp"
#include "platform/UserDefaults.hpp"

#include <QtGlobal>

namespace mufflin {

namespace {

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
constexpr RawValues<TrayIconStyle, 3> icons{
    {{TrayIconStyle::wave, "wave"}, {TrayIconStyle::faders, "faders"}, {TrayIconStyle::speaker, "speaker"}}};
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

QString trayiconstyle::rawValue(TrayIconStyle icon) {
    return rawValueIn(icons, icon);
}
std::optional<TrayIconStyle> trayiconstyle::fromRaw(const QString& raw) {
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

double Preferences::scrollSpeed() const {
    return settings::current(settings::scrollSpeed, store_);
}

double Preferences::boostAmount() const {
    return settings::current(settings::boostAmount, store_);
}

EQ Preferences::eqGains() const {
    EQ eq;
    eq.bass = settings::coerced(settings::eqBass, store_);
    eq.mids = settings::coerced(settings::eqMids, store_);
    eq.treble = settings::coerced(settings::eqTreble, store_);
    return eq;
}

std::optional<double> Preferences::storedDouble(const QString& key) const {
    if (!store_.contains(key)) return std::nullopt;
    return store_.doubleForKey(key);
}

double Preferences::breakMinutes() const {
    return settings::coerced(settings::breakMinutes, store_);
}

bool Preferences::ducksDuringSystemCalls() const {
    if (!settings::coerced(settings::ducksDuringCalls, store_)) return false;
    return settings::current(settings::ducksDuringSystemCalls, store_);
}

bool Preferences::storedBool(const QString& key) const {
    return store_.boolValue(key).value_or(true);
}

bool Preferences::hotKeysEnabled() const {
    return settings::current(settings::hotKeys, store_);
}

bool Preferences::scrollsOnIcon() const {
    return settings::current(settings::scrollsOnIcon, store_);
}

bool Preferences::middleClickMutes() const {
    return settings::current(settings::middleClickMutes, store_);
}

TrackpadEdge Preferences::edgeSlideSide() const {
    return *trackpadedge::fromRaw(settings::current(settings::edgeSlideSide, store_));
}

EdgeSlideTarget Preferences::edgeSlideTarget() const {
    return *edgeslidetarget::fromRaw(settings::current(settings::edgeSlideTarget, store_));
}

AppTheme Preferences::theme() const {
    const AppTheme theme = *apptheme::fromRaw(settings::current(settings::theme, store_));
    // A stored glass theme shows the automatic look.
    if (theme == AppTheme::liquidGlass) return AppTheme::automatic;
    return theme;
}

TrayIconStyle Preferences::trayIconStyle() const {
    return *trayiconstyle::fromRaw(settings::current(settings::menuBarIcon, store_));
}

PanelBackground Preferences::effectivePanelBackground() const {
    if (theme() == AppTheme::marshmallow) return PanelBackground::marshmallow;
    return *panelbackground::fromRaw(settings::current(settings::panelBackground, store_));
}

void Preferences::migrateBoost() {
    const QString key = QStringLiteral("maxBoost");
    const auto amount = store_.numberValue(key);
    if (!amount) return; // a mistyped value is left for the user to see
    if (*amount > 0.001) {
        store_.set(QStringLiteral("boostAmount"), *amount);
        store_.set(QStringLiteral("macBoost"), true);
    }
    store_.remove(key);
}

void Preferences::migrateEQ() {
    const QString bass = QStringLiteral("bassBoost");
    if (store_.contains(bass)) {
        // Copied unchanged; the clamp applies when it is read.
        store_.set(QStringLiteral("eqBass"), store_.doubleForKey(bass));
        store_.set(QStringLiteral("eqMids"), 0.0);
        store_.set(QStringLiteral("eqTreble"), 0.0);
        store_.remove(bass);
    }
    const QString macBass = QStringLiteral("macBassBoost");
    if (store_.contains(macBass)) {
        store_.set(QStringLiteral("macEQ"), store_.boolForKey(macBass));
        store_.remove(macBass);
    }
}

void Preferences::migratePanelBackground() {
    const QString key = QStringLiteral("panelBackground");
    if (store_.stringValue(key) != QStringLiteral("clear")) return;
    store_.remove(key);
    store_.set(QStringLiteral("theme"), QStringLiteral("liquidGlass"));
}

} // namespace mufflin
