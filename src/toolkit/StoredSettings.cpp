#include "toolkit/StoredSettings.hpp"

#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"

#include <QMetaMethod>

#include <algorithm>
#include <cmath>

namespace mufflin {
namespace {

const platform::Logger storedSettingsLog(QStringLiteral("Settings"));

using Kind = StoredSettings::Key::Kind;

StoredSettings::Key boolean(const char* name, bool fallback) {
    return {QLatin1String(name), Kind::boolean, fallback, 0, 0, {}, {}};
}

StoredSettings::Key number(const char* name, double fallback, double min, double max) {
    return {QLatin1String(name), Kind::number, fallback, min, max, {}, {}};
}

StoredSettings::Key choice(const char* name, const char* fallback, QStringList choices) {
    return {QLatin1String(name), Kind::choice, QString::fromLatin1(fallback), 0, 0, {}, std::move(choices)};
}

platform::UserDefaults* store() {
    return platform::UserDefaults::isInstalled() ? &platform::UserDefaults::standard() : nullptr;
}

} // namespace

const std::vector<StoredSettings::Key>& StoredSettings::keys() {
    static const std::vector<Key> table = [] {
        std::vector<Key> t{
            choice("theme", "dark", {"auto", "light", "dark", "liquidGlass", "marshmallow"}),
            choice("panelBackground", "frosted", {"frosted", "solid", "tinted", "clear", "marshmallow"}),
            choice("accent", "graphite", {"graphite", "violet", "bubblegum"}),
            choice("popoverLayout", "cards", {"cards", "mixer"}),
            choice("menuBarIcon", "wave", {"wave", "faders", "speaker"}),
            number("scrollSpeed", 1, 0.25, 4),
            boolean("scrollsOnIcon", true),
            boolean("middleClickMutes", true),
            boolean("hotKeys", true),
            boolean("edgeSlide", false),
            choice("edgeSlideSide", "right", {"left", "right"}),
            choice("edgeSlideTarget", "frontApp", {"frontApp", "mac"}),
            number("edgeSlideWidth", 0.08, 0.04, 0.16),
            boolean("keepsPanelOpen", false),
            boolean("showsDiagnostics", false),
            {QStringLiteral("panelTip"), Kind::integer, 3, 0, 3, {}, {}}, // slider, buttons, settings, done
            boolean("ducksDuringCalls", false),
            number("duckLevel", 0.3, 0, 0.8),
            boolean("ducksDuringSystemCalls", true),
            boolean("ducksDuringScreenSharing", false),
            boolean("lowersVolumeAfterBreak", false),
            number("breakMinutes", 15, 5, 60),
            number("breakVolume", 0.4, 0.1, 0.8),
            boolean("keepsAppLevelsPerOutput", false),
            boolean("acceptedBoostTerms", false),
            boolean("hasSeenWelcome", false),
            boolean("hasOpenedSettings", false),
            boolean("gettingStartedHidden", false),
            boolean("startedChangingApp", false),
            boolean("startedPinningApp", false),
            choice("settingsPage", "appearance",
                   {"appearance", "apps", "controls", "breaks", "calls", "boost", "eq", "outputs", "presets",
                    "help", "advanced", "about"}),
        };
        for (Key& k : t)
            if (k.name == QLatin1String("breakMinutes")) k.accepted = {5, 10, 15, 30, 60};
        return t;
    }();
    return table;
}

const StoredSettings::Key* StoredSettings::key(const QString& name) {
    for (const Key& k : keys())
        if (k.name == name) return &k;
    return nullptr;
}

QVariant StoredSettings::read(const Key& key, const QVariant& stored) {
    switch (key.kind) {
    case Kind::boolean:
        if (stored.typeId() == QMetaType::Bool) return stored.toBool();
        break;
    case Kind::number:
    case Kind::integer: {
        const int type = stored.typeId();
        if (type != QMetaType::Double && type != QMetaType::LongLong) break;
        const double number = stored.toDouble();
        if (!std::isfinite(number)) break;
        if (key.kind == Kind::integer) {
            if (number != std::floor(number) || number < key.min || number > key.max) break;
            return int(number);
        }
        if (!key.accepted.empty())
            return std::find(key.accepted.begin(), key.accepted.end(), number) != key.accepted.end()
                       ? QVariant(number)
                       : key.fallback;
        return qBound(key.min, number, key.max);
    }
    case Kind::choice:
        if (stored.typeId() == QMetaType::QString && key.choices.contains(stored.toString()))
            return stored.toString();
        break;
    }
    return key.fallback;
}

QVariant StoredSettings::current(const QString& name) {
    const Key* k = key(name);
    if (!k) return {};
    return read(*k, store() ? store()->object(name) : QVariant());
}

StoredSettings::StoredSettings(QObject* parent) : QObject(parent) {
    values_.resize(keys().size());
    for (std::size_t i = 0; i < keys().size(); ++i)
        values_[i] = keys()[i].fallback;
    if (platform::UserDefaults* defaults = store())
        connect(defaults, &platform::UserDefaults::didChange, this,
                [this](const QStringList& keys) { refresh(keys); });
    refresh();
}

QVariant StoredSettings::value(const QString& name) const {
    for (std::size_t i = 0; i < keys().size(); ++i)
        if (keys()[i].name == name) return values_[i];
    return {};
}

bool StoredSettings::write(const QString& name, const QVariant& value) {
    const Key* k = key(name);
    platform::UserDefaults* defaults = store();
    if (!k || !defaults) return false;
    QVariant stored;
    switch (k->kind) {
    case Kind::boolean:
        stored = value.toBool();
        break;
    case Kind::number:
        stored = value.toDouble();
        break;
    case Kind::integer:
        stored = qint64(value.toLongLong());
        break;
    case Kind::choice:
        if (!k->choices.contains(value.toString())) {
            storedSettingsLog.error(
                QStringLiteral("Not storing \"%1\" for %2: it names no choice").arg(value.toString(), name));
            return false;
        }
        stored = value.toString();
        break;
    }
    defaults->set(name, stored);
    // Bindings see the write at once; the store's own notice comes later and finds it done.
    refresh(QStringList{name});
    return true;
}

void StoredSettings::remove(const QString& name) {
    if (!key(name) || !store()) return;
    store()->remove(name);
    refresh(QStringList{name});
}

void StoredSettings::refresh(const std::optional<QStringList>& names) {
    if (names && std::none_of(names->begin(), names->end(), [](const QString& name) { return key(name); }))
        return;
    platform::UserDefaults* defaults = store();
    QStringList present;
    for (std::size_t i = 0; i < keys().size(); ++i) {
        const Key& k = keys()[i];
        if (defaults && defaults->contains(k.name)) present << k.name;
        if (names && !names->contains(k.name)) continue;
        const QVariant stored = defaults ? defaults->object(k.name) : QVariant();
        const QVariant now = read(k, stored);
        if (now == values_[i]) continue;
        values_[i] = now;
        const QByteArray signal = k.name.toLatin1() + "Changed()";
        const int index = metaObject()->indexOfSignal(signal.constData());
        if (index >= 0) metaObject()->method(index).invoke(this, Qt::DirectConnection);
    }
    if (present != storedKeys_) {
        storedKeys_ = present;
        emit storedKeysChanged();
    }
}

} // namespace mufflin
