#pragma once
// Helpers the suites share: waiting for something that real threads do, building levels,
// and reading back what was saved.

#include "model/AppRecords.hpp"
#include "model/SavedData.hpp"
#include "platform/UserDefaults.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace mufflin::test {

// For the threaded tests only (everything else runs on virtual time): polls `condition`
// every millisecond, doing `meanwhile` between polls, for at most 30 s.
template <class Condition> bool waitFor(Condition condition, const std::function<void()>& meanwhile = {}) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        if (meanwhile) meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A name from outside as the views show it: in a first-strong isolate.
inline QString isolated(const QString& name) {
    return QChar(0x2068) + name + QChar(0x2069);
}

// A saved level: the volume and placement, every flag off.
inline AppVolume level(float volume, PanelPlacement placement = PanelPlacement::automatic) {
    return AppVolume{volume, false, false, false, placement};
}
// A saved level with its flags.
inline AppVolume level(float volume, bool muted, bool boosted = false, bool eqOn = false,
                       PanelPlacement placement = PanelPlacement::automatic) {
    return AppVolume{volume, muted, boosted, eqOn, placement};
}

// What the store holds under key.
inline QVariant stored(const platform::UserDefaults& defaults, const QString& key) {
    return defaults.object(key);
}
// A saved collection of records, decoded as the program decodes it.
template <class T>
QMap<QString, T> storedDictionary(const platform::UserDefaults& defaults, const QString& key) {
    return SavedData::decodeDictionary<T>(defaults.dataValue(key).value_or(QByteArray())).value;
}

} // namespace mufflin::test
