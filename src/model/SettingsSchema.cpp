/*
 * Turns the constant setting descriptions into one run-time table and reads stored values against
 * it. The entry overloads flatten each description into a SettingKey, keys() builds the table and
 * key() finds a row by name. current() and coerced() fetch the raw value, from the store given or
 * the installed one, and pass it to read or readCoerced, which put the fallback in place of what
 * does not count. The typed accessors only convert that result.
 */
#include "model/SettingsSchema.hpp"

#include "platform/UserDefaults.hpp"

#include <algorithm>
#include <cmath>

namespace mufflin {
namespace {

using Kind = SettingKey::Kind;

SettingKey entry(const settings::Flag& s) {
    // The two zeros are fillers: neither reading rule looks at bounds for a boolean.
    return {settings::name(s), Kind::boolean, s.fallback, 0, 0, {}, {}};
}

SettingKey entry(const settings::Number& s) {
    return {settings::name(s),
            Kind::number,
            s.fallback,
            s.min,
            s.max,
            {s.accepted.begin(), s.accepted.end()},
            {}};
}

SettingKey entry(const settings::Whole& s) {
    return {settings::name(s), Kind::integer, s.fallback, double(s.min), double(s.max), {}, {}};
}

template <class E> SettingKey entry(const settings::Choice<E>& s) {
    QStringList choices;
    for (const auto& [value, raw] : s.values)
        choices << QLatin1String(raw);
    // The fallback is kept in raw form, like the choices, so a choice reads as a raw value whether
    // stored or defaulted.
    return {settings::name(s), Kind::choice, platform::rawValueIn(s.values, s.fallback), 0, 0, {},
            std::move(choices)};
}

// A number within the key's accepted values or bounds; `number` is finite or coerced.
QVariant bounded(const SettingKey& key, double number) {
    // A list of accepted values replaces the bounds and needs an exact match: 20 for breakMinutes
    // gives the default 15, not a neighbour. Without a list the number is clamped, so 20 for
    // eqBass gives 12.
    if (!key.accepted.empty())
        return std::find(key.accepted.begin(), key.accepted.end(), number) != key.accepted.end()
                   ? QVariant(number)
                   : key.fallback;
    return qBound(key.min, number, key.max);
}

// For the readers that are not handed a store: the views QML makes.
QVariant stored(const QString& name) {
    // With no store installed every key looks absent, so the views get the defaults.
    if (!platform::UserDefaults::isInstalled()) return {};
    return platform::UserDefaults::standard().object(name);
}

} // namespace

// Each check that fails breaks out of the switch to the one return of the fallback at the end.
QVariant SettingKey::read(const QVariant& stored) const {
    switch (kind) {
    case Kind::boolean:
        if (stored.typeId() == QMetaType::Bool) return stored.toBool();
        break;
    case Kind::number:
    case Kind::integer: {
        const int type = stored.typeId();
        // Only these two stored types count as numbers; a bool or a numeric string reads as the
        // fallback.
        if (type != QMetaType::Double && type != QMetaType::LongLong) break;
        const double number = stored.toDouble();
        if (!std::isfinite(number)) break;
        if (kind == Kind::integer) {
            // Out of range means the fallback here, not the nearest bound: -1 for panelTip gives
            // 3, not 0. The check also keeps the cast to int in range.
            if (number != std::floor(number) || number < min || number > max) break;
            return int(number);
        }
        return bounded(*this, number);
    }
    case Kind::choice:
        if (stored.typeId() == QMetaType::QString && choices.contains(stored.toString()))
            return stored.toString();
        break;
    }
    return fallback;
}

QVariant SettingKey::readCoerced(const QVariant& stored) const {
    if (!stored.isValid()) return fallback;
    switch (kind) {
    case Kind::boolean:
        return platform::UserDefaults::coercedBool(stored);
    case Kind::number:
        return bounded(*this, platform::UserDefaults::coercedDouble(stored));
    // These kinds have no coercion of their own and fall to the typed rule, so a whole number
    // stored as a string gives the fallback.
    case Kind::integer:
    case Kind::choice:
        break;
    }
    return read(stored);
}

namespace settings {

const std::vector<SettingKey>& keys() {
    // Built on the first call and never changed, so the pointers key() returns stay valid. A new
    // setting needs a row here: without one, current() gets an invalid value, which converts to
    // false or 0 instead of the setting's fallback.
    static const std::vector<SettingKey> table{
        entry(theme),
        entry(panelBackground),
        entry(accent),
        entry(popoverLayout),
        entry(menuBarIcon),
        entry(scrollSpeed),
        entry(scrollsOnIcon),
        entry(middleClickMutes),
        entry(hotKeys),
        entry(edgeSlide),
        entry(edgeSlideSide),
        entry(edgeSlideTarget),
        entry(edgeSlideWidth),
        entry(keepsPanelOpen),
        entry(showsDiagnostics),
        entry(panelTip),
        entry(ducksDuringCalls),
        entry(duckLevel),
        entry(ducksDuringSystemCalls),
        entry(ducksDuringScreenSharing),
        entry(lowersVolumeAfterBreak),
        entry(breakMinutes),
        entry(breakVolume),
        entry(keepsAppLevelsPerOutput),
        entry(acceptedBoostTerms),
        entry(boostAmount),
        entry(eqBass),
        entry(eqMids),
        entry(eqTreble),
        entry(hasSeenWelcome),
        entry(hasOpenedSettings),
        entry(gettingStartedHidden),
        entry(startedChangingApp),
        entry(startedPinningApp),
        entry(settingsPage),
    };
    return table;
}

const SettingKey* key(QAnyStringView name) {
    for (const SettingKey& k : keys())
        if (QAnyStringView::equal(k.name, name)) return &k;
    return nullptr;
}

QVariant current(const QString& name) {
    const SettingKey* k = key(name);
    return k ? k->read(stored(name)) : QVariant();
}

bool current(const Flag& s) {
    return current(name(s)).toBool();
}

double current(const Number& s) {
    return current(name(s)).toDouble();
}

int current(const Whole& s) {
    return current(name(s)).toInt();
}

bool coerced(const Flag& s) {
    // Uses the row without a check, so s must be listed in keys(); the other coerced() overloads
    // rely on the same.
    return key(name(s))->readCoerced(stored(name(s))).toBool();
}

double coerced(const Number& s) {
    return key(name(s))->readCoerced(stored(name(s))).toDouble();
}

QVariant current(const QString& name, const platform::UserDefaults& store) {
    const SettingKey* k = key(name);
    // Reads only the caller's store, so this works with no standard store installed.
    return k ? k->read(store.object(name)) : QVariant();
}

bool current(const Flag& s, const platform::UserDefaults& store) {
    return current(name(s), store).toBool();
}

double current(const Number& s, const platform::UserDefaults& store) {
    return current(name(s), store).toDouble();
}

int current(const Whole& s, const platform::UserDefaults& store) {
    return current(name(s), store).toInt();
}

bool coerced(const Flag& s, const platform::UserDefaults& store) {
    return key(name(s))->readCoerced(store.object(name(s))).toBool();
}

double coerced(const Number& s, const platform::UserDefaults& store) {
    return key(name(s))->readCoerced(store.object(name(s))).toDouble();
}

} // namespace settings

} // namespace mufflin
