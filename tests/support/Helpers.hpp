#pragma once
// Helpers the suites of the model and above share: waiting for something that real threads
// do (WaitFor.hpp), building levels, isolating names from outside as the views show them,
// and reading back what was saved.

#include "model/AppRecords.hpp"
#include "model/SavedData.hpp"
#include "platform/UserDefaults.hpp"
#include "support/WaitFor.hpp"

#include <QString>

namespace mufflin::test {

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
