/*
 * Turns the volume model's records into their stored form and back: levels and outputs as JSON
 * objects, placements as strings, ids as UUID text. The readers return none for input of the wrong
 * shape instead of a half-filled record, so callers must check the result. It also hashes an
 * AudioApp.
 */
#include "model/AppRecords.hpp"

#include "platform/RawValues.hpp"

#include <cmath>
#include <limits>

namespace mufflin {

// Hashes the same fields that the defaulted equality compares, so equal apps get equal hashes. A
// field left out of the comparison must stay out of here too.
size_t qHash(const AudioApp& app, size_t seed) noexcept {
    return qHashMulti(seed, app.id, app.name, app.pid, app.processIDs, app.playingProcessIDs, app.isPlaying,
                      app.isUsingInput, app.isRegularApp);
}

namespace {
// These strings are the saved form, read in both directions. A new placement needs a row here, a
// larger table size and an entry in panelplacement::all.
constexpr platform::RawValues<PanelPlacement, 4> placements{{{PanelPlacement::automatic, "automatic"},
                                                             {PanelPlacement::pinned, "pinned"},
                                                             {PanelPlacement::quiet, "quiet"},
                                                             {PanelPlacement::hidden, "hidden"}}};
} // namespace

QString panelplacement::rawValue(PanelPlacement placement) {
    return platform::rawValueIn(placements, placement);
}

std::optional<PanelPlacement> panelplacement::fromRaw(const QString& raw) {
    return platform::fromRawIn(placements, raw);
}

std::optional<float> json::toFloat(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    // The test below is written as a negated "fits" so that NaN, which fails every comparison, is
    // refused as well. 1e39 is above the float maximum of about 3.4e38 and gives none.
    const double d = value.toDouble();
    // Narrowing a double beyond the float range is undefined; such a number is no Float.
    if (!(std::fabs(d) <= double(std::numeric_limits<float>::max()))) return std::nullopt;
    return float(d);
}

namespace {
// Absent and null read as the fallback; any other non-Boolean fails.
std::optional<bool> optionalBool(const QJsonObject& o, QLatin1String key, bool fallback) {
    // None means a wrong type, not a missing key: a missing key gives the fallback, while the
    // number 1 or the string "true" gives none.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return fallback;
    if (!v.isBool()) return std::nullopt;
    return v.toBool();
}
} // namespace

QJsonObject AppVolume::toJson() const {
    // fromJson looks up these same keys and treats a missing one as its default, so renaming a key
    // on one side would silently lose the saved value.
    return QJsonObject{
        {QStringLiteral("volume"), json::fromFloat(volume)},
        {QStringLiteral("isMuted"), isMuted},
        {QStringLiteral("isBoosted"), isBoosted},
        {QStringLiteral("placement"), panelplacement::rawValue(placement)},
        {QStringLiteral("isBassBoosted"), isEQOn},
    };
}

std::optional<AppVolume> AppVolume::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    // Starts from the defaults, so an empty object reads as full volume with no flag set and
    // automatic placement.
    AppVolume level;

    const QJsonValue volume = o.value(QLatin1String("volume"));
    if (!volume.isUndefined() && !volume.isNull()) {
        const auto value = json::toFloat(volume);
        if (!value) return std::nullopt;
        level.volume = *value;
    }
    const auto muted = optionalBool(o, QLatin1String("isMuted"), false);
    const auto boosted = optionalBool(o, QLatin1String("isBoosted"), false);
    // The equaliser kept the key of the bass boost it replaced.
    const auto eq = optionalBool(o, QLatin1String("isBassBoosted"), false);
    if (!muted || !boosted || !eq) return std::nullopt;
    level.isMuted = *muted;
    level.isBoosted = *boosted;
    level.isEQOn = *eq;

    // Unlike the flags, a placement of the wrong type does not fail the object; the default stays.
    const QJsonValue placement = o.value(QLatin1String("placement"));
    if (placement.isString())
        level.placement = panelplacement::fromRaw(placement.toString()).value_or(PanelPlacement::automatic);

    // A level above full is boost.
    if (level.volume > 1) {
        // Must come after the flags are copied, or a stored false would undo the boost: volume 1.5
        // with isBoosted false reads as volume 1, boosted.
        level.volume = 1;
        level.isBoosted = true;
    }
    return level;
}

QJsonObject AppOutput::toJson() const {
    return QJsonObject{{QStringLiteral("uid"), uid}, {QStringLiteral("name"), name}};
}

std::optional<AppOutput> AppOutput::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    const QJsonValue uid = o.value(QLatin1String("uid")), name = o.value(QLatin1String("name"));
    // A missing key is undefined and so fails here too; an empty string passes.
    if (!uid.isString() || !name.isString()) return std::nullopt;
    return AppOutput{uid.toString(), name.toString()};
}

namespace {

// Compares ASCII ranges, because QChar's own digit test also accepts the digits of other scripts.
bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text) {
    // Exactly 8-4-4-4-12 hex digits; QUuid alone would also take braces and give the nil
    // UUID for garbage.
    if (text.size() != 36) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The dashes follow 8, 12, 16 and 20 digits, and the last 12 digits fill positions 24 to
        // 35. Either letter case is accepted, though uuidText writes upper case.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != u'-' : !isHexDigit(text[i])) return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace mufflin
