/*
 * Holds one cached value per schema key, in the order of settings::keys(), and answers property
 * reads from that cache. Writes, removals and the store's didChange notice all end in refresh(),
 * which reads the store again, replaces the cached values that differ and fires their change
 * signals. Because it compares before signalling, a change that is noticed twice is signalled
 * once.
 */
#include "toolkit/StoredSettings.hpp"

#include "platform/Log.hpp"
#include "platform/UserDefaults.hpp"

#include <QMetaMethod>

#include <algorithm>
#include <cmath>

namespace mufflin {
namespace {

const platform::Logger storedSettingsLog(QStringLiteral("Settings"));

} // namespace

double StoredSettings::minimum(const QString& name) {
    const SettingKey* k = settings::key(name);
    return k ? k->min : 0;
}

double StoredSettings::maximum(const QString& name) {
    const SettingKey* k = settings::key(name);
    return k ? k->max : 0;
}

StoredSettings::StoredSettings(platform::UserDefaults& store, QObject* parent)
    : QObject(parent), store_(store) {
    values_.resize(settings::keys().size());
    // refresh() compares by index, so each slot needs a value before the first call.
    for (std::size_t i = 0; i < settings::keys().size(); ++i)
        values_[i] = settings::keys()[i].fallback;
    connect(&store_, &platform::UserDefaults::didChange, this,
            [this](const QStringList& keys) { refresh(keys); });
    refresh();
}

QVariant StoredSettings::value(const QString& name) const {
    for (std::size_t i = 0; i < settings::keys().size(); ++i)
        if (settings::keys()[i].name == name) return values_[i];
    return {};
}

bool StoredSettings::write(const QString& name, const QVariant& value) {
    const SettingKey* k = settings::key(name);
    if (!k) return false;
    QVariant stored;
    switch (k->kind) {
    case SettingKey::Kind::boolean:
        stored = value.toBool();
        break;
    case SettingKey::Kind::number:
        stored = value.toDouble();
        break;
    case SettingKey::Kind::integer:
        stored = qint64(value.toLongLong());
        break;
    // Only a choice can be refused; the other kinds store whatever the QVariant conversion yields.
    case SettingKey::Kind::choice:
        if (!k->choices.contains(value.toString())) {
            storedSettingsLog.error(
                QStringLiteral("Not storing \"%1\" for %2: it names no choice").arg(value.toString(), name));
            return false;
        }
        stored = value.toString();
        break;
    }
    store_.set(name, stored);
    // Bindings see the write at once; the store's own notice comes later and finds it done.
    refresh(QStringList{name});
    return true;
}

void StoredSettings::remove(const QString& name) {
    if (!settings::key(name)) return;
    store_.remove(name);
    refresh(QStringList{name});
}

void StoredSettings::refresh(const std::optional<QStringList>& names) {
    // No list means all keys, whereas an empty list, or one naming only unknown keys, ends here.
    if (names &&
        std::none_of(names->begin(), names->end(), [](const QString& name) { return settings::key(name); }))
        return;
    QStringList present;
    for (std::size_t i = 0; i < settings::keys().size(); ++i) {
        const SettingKey& k = settings::keys()[i];
        // Presence is gathered before the name filter; after it, a refresh of one key would drop
        // all others from storedKeys_.
        if (store_.contains(k.name)) present << k.name;
        if (names && !names->contains(k.name)) continue;
        const QVariant stored = store_.object(k.name);
        const QVariant now = k.read(stored);
        if (now == values_[i]) continue;
        // The cache changes before the signal, so a handler that reads the property gets the new
        // value.
        values_[i] = now;
        // The key "theme" gives "themeChanged()"; a key without such a signal is updated silently.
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
