/*
 * Reads settings straight from the store on every call and moves values from older keys to the
 * current ones. Most readers go through the schema in one of two ways, `settings::current` or
 * `settings::coerced`, while the two generic readers take a key from the caller. The migrations
 * write the same schema keys that the readers use, so they have to run first. Each one removes the
 * key or value that triggered it, which makes a second run do nothing.
 */
#include "model/Preferences.hpp"

#include "model/SettingsSchema.hpp"
#include "platform/UserDefaults.hpp"

#include <QtGlobal>

namespace mufflin {

// Judges the theme exactly as passed. `theme()` never returns liquidGlass, so for a value from
// there only marshmallow gives true.
bool apptheme::setsPanelBackground(AppTheme theme) {
    return theme == AppTheme::liquidGlass || theme == AppTheme::marshmallow;
}

const QString& Preferences::panelPreviewNotification() {
    static const QString name = QStringLiteral("MufflinPanelPreview");
    return name;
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
    // Lets the caller tell an absent key from a stored 0.
    if (!store_.contains(key)) return std::nullopt;
    return store_.doubleForKey(key);
}

double Preferences::breakMinutes() const {
    return settings::coerced(settings::breakMinutes, store_);
}

bool Preferences::ducksDuringSystemCalls() const {
    // The general switch wins: when it is off, a stored true for system calls has no effect.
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
    return settings::current(settings::edgeSlideSide, store_);
}

EdgeSlideTarget Preferences::edgeSlideTarget() const {
    return settings::current(settings::edgeSlideTarget, store_);
}

AppTheme Preferences::theme() const {
    const AppTheme theme = settings::current(settings::theme, store_);
    // A stored glass theme shows the automatic look.
    if (theme == AppTheme::liquidGlass) return AppTheme::automatic;
    return theme;
}

TrayIconStyle Preferences::trayIconStyle() const {
    return settings::current(settings::menuBarIcon, store_);
}

PanelBackground Preferences::effectivePanelBackground() const {
    // Asks `theme()`, not the raw key, so a stored liquidGlass counts as automatic here and the
    // stored background applies.
    if (theme() == AppTheme::marshmallow) return PanelBackground::marshmallow;
    return settings::current(settings::panelBackground, store_);
}

void Preferences::migrateBoost() {
    const QString key = QStringLiteral("maxBoost");
    const auto amount = store_.numberValue(key);
    if (!amount) return; // a mistyped value is left for the user to see
    // An old amount of 0.5 is carried over and turns the switch on; 0 writes neither key, and the
    // old key just goes.
    if (*amount > 0.001) {
        store_.set(settings::name(settings::boostAmount), *amount);
        store_.set(QLatin1String(legacyLouderKey), true);
    }
    store_.remove(key);
}

void Preferences::migrateEQ() {
    const QString bass = QStringLiteral("bassBoost");
    if (store_.contains(bass)) {
        // Copied unchanged; the clamp applies when it is read.
        store_.set(settings::name(settings::eqBass), store_.doubleForKey(bass));
        // The old setting had bass only, so the other bands start flat. This overwrites whatever
        // they hold, which is why the old key must go afterwards: a later run would flatten them
        // again.
        store_.set(settings::name(settings::eqMids), 0.0);
        store_.set(settings::name(settings::eqTreble), 0.0);
        store_.remove(bass);
    }
    // Moved independently of the bass amount, so either old key may exist without the other.
    const QString louderBass = QStringLiteral("macBassBoost");
    if (store_.contains(louderBass)) {
        store_.set(QLatin1String(legacyEQOnKey), store_.boolForKey(louderBass));
        store_.remove(louderBass);
    }
}

void Preferences::migratePanelBackground() {
    const QString key = settings::name(settings::panelBackground);
    // Only a stored clear background is converted; an absent key or any other value stays as it
    // is.
    if (store_.stringValue(key) != panelbackground::rawValue(PanelBackground::clear)) return;
    // With the key gone, the background reads as the schema's default until a new one is stored.
    store_.remove(key);
    store_.set(settings::name(settings::theme), apptheme::rawValue(AppTheme::liquidGlass));
}

} // namespace mufflin
