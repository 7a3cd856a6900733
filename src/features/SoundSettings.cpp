/*
 * Turns boost and equaliser settings into a line of text and into JSON and back, and builds a
 * global set from older stored keys. Writing leaves an absent optional part out. Reading takes a
 * missing or null optional part as absent, but refuses the whole value when a required field has
 * the wrong type or a nested part does not decode. A KnownOutput nests its own SoundSettings, so
 * one bad field in there rejects the output too.
 */
#include "features/SoundSettings.hpp"

#include "model/Preferences.hpp"
#include "model/SettingsSchema.hpp"
#include "platform/UserDefaults.hpp"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace mufflin {

QString SoundSettings::summary() const {
    QStringList parts;
    if (isLouder) {
        // std::round takes halves away from zero; the bound keeps a wild value printable.
        const double percent = std::round(boostAmount * 100);
        // NaN becomes 0 here because std::clamp would pass it on, and converting it to an integer
        // is undefined. An amount of 0.125 gives 12.5, which rounds to 13 and reads "Louder +13%".
        const qint64 shown = std::isnan(percent) ? 0 : qint64(std::clamp(percent, -1e15, 1e15));
        parts << QStringLiteral("Louder +%1%").arg(shown);
    }
    if (isEQOn) {
        const auto preset = eqpreset::matching(eq);
        parts << QStringLiteral("EQ ") + (preset ? eqpreset::title(*preset) : QStringLiteral("Custom"));
    }
    if (parts.isEmpty()) return QStringLiteral("No boost or EQ");
    return parts.join(QStringLiteral(" \u00B7 "));
}

QJsonObject SoundSettings::toJson() const {
    QJsonObject o{
        {QStringLiteral("isLouder"), isLouder},
        {QStringLiteral("boostAmount"), boostAmount},
        {QStringLiteral("isEQOn"), isEQOn},
        {QStringLiteral("eq"), eq.toJson()},
    };
    // Tests for presence, not for content: an empty map is still written, which keeps it apart
    // from none.
    if (appLevels) o.insert(QStringLiteral("appLevels"), json::fromMap(*appLevels));
    return o;
}

std::optional<SoundSettings> SoundSettings::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    const QJsonValue louder = o.value(QLatin1String("isLouder")),
                     amount = o.value(QLatin1String("boostAmount")), eqOn = o.value(QLatin1String("isEQOn"));
    if (!louder.isBool() || !amount.isDouble() || !eqOn.isBool()) return std::nullopt;
    const auto eq = EQ::fromJson(o.value(QLatin1String("eq")));
    if (!eq) return std::nullopt;

    SoundSettings s;
    s.isLouder = louder.toBool();
    s.boostAmount = qBound(settings::boostAmount.min, amount.toDouble(), settings::boostAmount.max);
    s.isEQOn = eqOn.toBool();
    s.eq = *eq;
    const QJsonValue levels = o.value(QLatin1String("appLevels"));
    if (!levels.isUndefined() && !levels.isNull()) {
        s.appLevels = json::strictMap<AppVolume>(levels);
        // Levels that are present but do not decode fail the settings as a whole; going on with
        // none would look like settings that keep no levels.
        if (!s.appLevels) return std::nullopt;
    }
    return s;
}

QJsonObject KnownOutput::toJson() const {
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("symbolName"), symbolName},
    };
    if (own) o.insert(QStringLiteral("own"), own->toJson());
    return o;
}

std::optional<KnownOutput> KnownOutput::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    const QJsonValue id = o.value(QLatin1String("id")), name = o.value(QLatin1String("name")),
                     symbol = o.value(QLatin1String("symbolName"));
    if (!id.isString() || !name.isString() || !symbol.isString()) return std::nullopt;
    KnownOutput output{id.toString(), name.toString(), symbol.toString(), std::nullopt};
    const QJsonValue own = o.value(QLatin1String("own"));
    if (!own.isUndefined() && !own.isNull()) {
        output.own = SoundSettings::fromJson(own);
        // Without this return, an output with unreadable settings would come back as one that
        // follows the global settings.
        if (!output.own) return std::nullopt;
    }
    return output;
}

// The flag is hashed beside the key because the global target and an output with an empty key both
// yield an empty string here, yet compare unequal.
size_t qHash(const SoundTarget& target, size_t seed) noexcept {
    return qHashMulti(seed, target.isGlobal(), target.outputKey().value_or(QString()));
}

SoundSettings legacyGlobalSettings(platform::UserDefaults& store) {
    const Preferences preferences(store);
    SoundSettings s;
    s.isLouder = store.boolForKey(QLatin1String(Preferences::legacyLouderKey));
    s.boostAmount = preferences.boostAmount();
    s.isEQOn = store.boolForKey(QLatin1String(Preferences::legacyEQOnKey));
    s.eq = preferences.eqGains();
    return s;
}

} // namespace mufflin
