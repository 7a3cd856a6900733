/*
 * Converts presets, with their triggers and icons, to and from stored JSON, and derives from them
 * what is shown and what remains after app ids are renamed. Reading is strict: a malformed part
 * makes its own reader return nothing, and the preset reader passes that failure up instead of
 * keeping a partial preset. Optional parts may be missing or null, but once present they must
 * decode. Fixed tables tie enumeration values to their stored words, so writing and reading cannot
 * drift apart.
 */
#include "features/Preset.hpp"

#include "platform/OutsideText.hpp"
#include "platform/RawValues.hpp"

#include <QStringList>

namespace mufflin {

namespace {

// A missing key reads as undefined and an explicit null as null; both count as an optional part
// left out.
bool isAbsent(const QJsonValue& v) {
    return v.isUndefined() || v.isNull();
}

} // namespace

namespace {
// These words are in saved presets, so changing one makes the triggers stored with it fail to
// decode. usingMicrophone is stored as "inCall".
constexpr platform::RawValues<Preset::Trigger::When, 3> conditions{
    {{Preset::Trigger::When::open, "open"},
     {Preset::Trigger::When::front, "front"},
     {Preset::Trigger::When::usingMicrophone, "inCall"}}};
} // namespace

QString Preset::Trigger::rawValue(When when) {
    return platform::rawValueIn(conditions, when);
}

std::optional<Preset::Trigger::When> Preset::Trigger::whenFromRaw(const QString& raw) {
    return platform::fromRawIn(conditions, raw);
}

QString Preset::Trigger::summary() const {
    const QString name = platform::shownName(appName);
    switch (when) {
    case When::open:
        return name + QStringLiteral(" is open");
    case When::front:
        return name + QStringLiteral(" is in front");
    case When::usingMicrophone:
        // An empty appID stands for any app, so there is no name to show.
        if (appID.isEmpty()) return QStringLiteral("An app is using the microphone");
        return name + QStringLiteral(" is using the microphone");
    }
    return {};
}

QJsonObject Preset::Trigger::toJson() const {
    return QJsonObject{
        {QStringLiteral("appID"), appID},
        {QStringLiteral("appName"), appName},
        {QStringLiteral("when"), rawValue(when)},
    };
}

std::optional<Preset::Trigger> Preset::Trigger::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    const QJsonValue appID = o.value(QLatin1String("appID")), appName = o.value(QLatin1String("appName"));
    if (!appID.isString() || !appName.isString()) return std::nullopt;
    Trigger trigger{appID.toString(), appName.toString(), When::open};

    const QJsonValue when = o.value(QLatin1String("when"));
    // A present "when" decides alone, and "whenFrontmost" is then not looked at. A wrong type or
    // an unknown word fails the trigger rather than falling back to open.
    if (!isAbsent(when)) {
        if (!when.isString()) return std::nullopt;
        const auto parsed = whenFromRaw(when.toString());
        if (!parsed) return std::nullopt;
        trigger.when = *parsed;
        return trigger;
    }
    // The older form: a Boolean for "in front", otherwise "open".
    const QJsonValue frontmost = o.value(QLatin1String("whenFrontmost"));
    // True gives front; false, null or a missing key leaves the open set above. Any other type
    // fails.
    if (!isAbsent(frontmost)) {
        if (!frontmost.isBool()) return std::nullopt;
        if (frontmost.toBool()) trigger.when = When::front;
    }
    return trigger;
}

namespace {
// The kind is also the key of the stored form.
constexpr platform::RawValues<Preset::Icon::Kind, 3> iconKinds{{{Preset::Icon::Kind::number, "number"},
                                                                {Preset::Icon::Kind::app, "app"},
                                                                {Preset::Icon::Kind::symbol, "symbol"}}};
} // namespace

QString Preset::Icon::kindName() const {
    return platform::rawValueIn(iconKinds, kind);
}

QJsonObject Preset::Icon::toJson() const {
    if (kind == Kind::number) return QJsonObject{{kindName(), QJsonObject()}};
    return QJsonObject{{kindName(), QJsonObject{{QStringLiteral("_0"), value}}}};
}

QString Preset::idText() const {
    return uuidText(id);
}

std::optional<Preset::Icon> Preset::Icon::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    const QLatin1String number("number"), app("app"), symbol("symbol");
    // Keys are counted by presence, whatever they hold: {} gives 0 and {"app": ..., "symbol": ...}
    // gives 2, and both fail. Keys other than these three are ignored.
    const int present = int(o.contains(number)) + int(o.contains(app)) + int(o.contains(symbol));
    if (present != 1) return std::nullopt;

    if (o.contains(number)) {
        // Written empty; what it holds does not matter, but it must be an object.
        if (!o.value(number).isObject()) return std::nullopt;
        return Icon::number();
    }
    // Exactly one key is present and it is not "number", so what is not app must be symbol.
    const bool isApp = o.contains(app);
    const QJsonValue payload = o.value(isApp ? app : symbol);
    if (!payload.isObject()) return std::nullopt;
    const QJsonValue text = payload.toObject().value(QLatin1String("_0"));
    if (!text.isString()) return std::nullopt;
    return isApp ? Icon::app(text.toString()) : Icon::symbol(text.toString());
}

Preset::Icon Preset::displayIcon() const {
    if (icon) return *icon;
    if (trigger) {
        // A trigger for any app has no app whose icon could be shown.
        if (trigger->appID.isEmpty()) return Icon::symbol(QStringLiteral("mic.fill"));
        return Icon::app(trigger->appID);
    }
    return Icon::number();
}

void Preset::changeLevel(const QString& appID, const std::function<void(AppVolume&)>& change) {
    auto it = levels.find(appID);
    if (it == levels.end()) return;
    // The callback works on a copy, which is written back through the iterator found before the
    // call, so the callback must not remove this app from levels.
    AppVolume level = it.value();
    change(level);
    *it = level;
}

Preset Preset::renamingApps(const QMap<QString, QString>& renames,
                            const std::function<QString(const QString&)>& appName) const {
    Preset copy = *this;
    // Renames act on the running copy, so they can chain. Keys come in ascending order: with a to
    // b and b to c, a level under a ends under c; with a to c and b to a, the one from b stops at
    // a.
    for (auto it = renames.cbegin(); it != renames.cend(); ++it) {
        const QString& from = it.key();
        const QString& to = it.value();
        if (copy.levels.contains(from)) {
            // Taken out before the new id is checked, so the old id goes even when an existing
            // entry under the new id wins. Renaming an id to itself puts the entry straight back.
            const AppVolume level = copy.levels.take(from);
            if (!copy.levels.contains(to)) copy.levels.insert(to, level);
        }
        if (copy.outputs.contains(from)) {
            const AppOutput output = copy.outputs.take(from);
            if (!copy.outputs.contains(to)) copy.outputs.insert(to, output);
        }
        if (copy.trigger && copy.trigger->appID == from) {
            copy.trigger->appID = to;
            copy.trigger->appName = appName(to);
        }
        // Only an app icon holds an app id; a symbol whose name happens to equal the old id is
        // left alone.
        if (copy.icon && copy.icon->kind == Icon::Kind::app && copy.icon->value == from)
            copy.icon = Icon::app(to);
    }
    return copy;
}

QJsonObject Preset::toJson() const {
    QJsonObject o{
        {QStringLiteral("id"), uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("levels"), json::fromMap(levels)},
        {QStringLiteral("outputs"), json::fromMap(outputs)},
    };
    if (trigger) o.insert(QStringLiteral("trigger"), trigger->toJson());
    if (icon) o.insert(QStringLiteral("icon"), icon->toJson());
    return o;
}

std::optional<Preset> Preset::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    const QJsonValue id = o.value(QLatin1String("id")), name = o.value(QLatin1String("name"));
    if (!id.isString() || !name.isString()) return std::nullopt;
    const auto uuid = uuidFromText(id.toString());
    if (!uuid) return std::nullopt;
    auto levels = json::strictMap<AppVolume>(o.value(QLatin1String("levels")));
    auto outputs = json::strictMap<AppOutput>(o.value(QLatin1String("outputs")));
    if (!levels || !outputs) return std::nullopt;

    Preset preset;
    preset.id = *uuid;
    preset.name = name.toString();
    preset.levels = std::move(*levels);
    preset.outputs = std::move(*outputs);
    const QJsonValue trigger = o.value(QLatin1String("trigger"));
    // Trigger::fromJson returns nothing on failure, which would look the same as a preset without
    // a trigger, so a present one that fails must fail the preset here. The icon below follows the
    // same rule.
    if (!isAbsent(trigger)) {
        preset.trigger = Trigger::fromJson(trigger);
        if (!preset.trigger) return std::nullopt;
    }
    const QJsonValue icon = o.value(QLatin1String("icon"));
    if (!isAbsent(icon)) {
        preset.icon = Icon::fromJson(icon);
        if (!preset.icon) return std::nullopt;
    }
    return preset;
}

} // namespace mufflin
