#pragma once
// Observed: the one way a model object changes a value that views observe. Observable
// state is a Q_PROPERTY whose NOTIFY signal fires only when the value changes; a saved
// value is written to the store on every assignment, changed or not, and notifies only
// when it changed. Every model object assigns its observed fields through these two.
//
// Views bind to the same Q_PROPERTYs, so each property has a type QML reads: records are
// Q_GADGETs, and a value QML has no form for is published through forViews() below (an
// optional as undefined or its value, a set of texts as a sorted list, a map with text
// keys as an object), while the C++ reader keeps the model's own type.
// Header only; on the thread of the object that owns the field (the main thread).

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace mufflin::platform {

// Stores `value` in `field` and emits `signal` of `owner` when it differs from what was
// there. Returns whether it changed.
template <class Owner, class T, class V>
bool assignObserved(Owner* owner, T& field, V&& value, void (Owner::*signal)()) {
    if (field == value) return false;
    field = std::forward<V>(value);
    emit(owner->*signal)();
    return true;
}

// Stores `value` in `field`, runs `save` whether or not it changed, then emits `signal`
// when it changed. Returns whether it changed.
template <class Owner, class T, class V, class Save>
bool assignSaved(Owner* owner, T& field, V&& value, void (Owner::*signal)(), Save&& save) {
    const bool changed = !(field == value);
    field = std::forward<V>(value);
    save();
    if (changed) emit(owner->*signal)();
    return changed;
}

// An optional: undefined in QML when empty, else its value.
template <class T> QVariant forViews(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

// A set of texts: a list in ascending plain order, so it reads the same every time.
inline QStringList forViews(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

// A map with text keys: an object whose members are the values.
template <class T> QVariantMap forViews(const QMap<QString, T>& map) {
    QVariantMap object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), QVariant::fromValue(it.value()));
    return object;
}

} // namespace mufflin::platform
