#include "model/Preferences.hpp"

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

// The store's string reading, so a stored number reads as its decimal text.
QString storedString(const QString& key) {
    return store().stringForKey(key).value_or(QString());
}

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
    return qBound(0.25, store().numberValue(QStringLiteral("scrollSpeed")).value_or(1.0), 4.0);
}

double Preferences::boostAmount() {
    return qBound(minBoostAmount, store().numberValue(QStringLiteral("boostAmount")).value_or(0.1),
                  maxBoostAmount);
}

EQ Preferences::eqGains() {
    const auto gain = [](const char* key, double fallback) {
        return qBound(-12.0, storedDouble(QLatin1String(key)).value_or(fallback), 12.0);
    };
    EQ eq;
    eq.bass = gain("eqBass", 6);
    eq.mids = gain("eqMids", 0);
    eq.treble = gain("eqTreble", 0);
    return eq;
}

std::optional<double> Preferences::storedDouble(const QString& key) {
    if (!store().contains(key)) return std::nullopt;
    return store().doubleForKey(key);
}

double Preferences::breakMinutes() {
    const double minutes = storedDouble(QStringLiteral("breakMinutes")).value_or(15);
    for (double accepted : {5.0, 10.0, 15.0, 30.0, 60.0})
        if (minutes == accepted) return minutes;
    return 15;
}

bool Preferences::ducksDuringSystemCalls() {
    if (!store().boolForKey(QStringLiteral("ducksDuringCalls"))) return false;
    return store().boolValue(QStringLiteral("ducksDuringSystemCalls")).value_or(true);
}

bool Preferences::storedBool(const QString& key) {
    return store().boolValue(key).value_or(true);
}

bool Preferences::hotKeysEnabled() {
    return storedBool(QStringLiteral("hotKeys"));
}

bool Preferences::scrollsOnIcon() {
    return storedBool(QStringLiteral("scrollsOnIcon"));
}

bool Preferences::middleClickMutes() {
    return store().boolValue(QStringLiteral("middleClickMutes")).value_or(true);
}

TrackpadEdge Preferences::edgeSlideSide() {
    return storedString(QStringLiteral("edgeSlideSide")) == QLatin1String("left") ? TrackpadEdge::left
                                                                                  : TrackpadEdge::right;
}

EdgeSlideTarget Preferences::edgeSlideTarget() {
    return storedString(QStringLiteral("edgeSlideTarget")) == QLatin1String("mac")
               ? EdgeSlideTarget::mac
               : EdgeSlideTarget::frontApp;
}

AppTheme Preferences::theme() {
    const auto theme = apptheme::fromRaw(storedString(QStringLiteral("theme")));
    if (!theme) return AppTheme::dark;
    // A stored glass theme shows the automatic look.
    if (*theme == AppTheme::liquidGlass) return AppTheme::automatic;
    return *theme;
}

MenuBarIcon Preferences::menuBarIcon() {
    return menubaricon::fromRaw(storedString(QStringLiteral("menuBarIcon"))).value_or(MenuBarIcon::wave);
}

PanelBackground Preferences::effectivePanelBackground() {
    if (theme() == AppTheme::marshmallow) return PanelBackground::marshmallow;
    return panelbackground::fromRaw(storedString(QStringLiteral("panelBackground")))
        .value_or(PanelBackground::frosted);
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
