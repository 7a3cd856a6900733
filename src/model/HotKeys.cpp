/*
 * Turns shortcuts into JSON and back, and keeps them in the user-defaults store so that a
 * combination belongs to one target. Reading goes through shortcut(), which looks a preset up in
 * the shared array and an action under its own key, falling back to the built-in combination when
 * that key is absent. Writing goes through setShortcut(), which first clears the other holders of
 * the combination and then stores it, for a preset by decoding, editing and re-encoding the whole
 * array. The rest compares a desktop's own text for a shortcut with the stored one, and decides
 * which recorded combinations are acceptable.
 */
#include "model/HotKeys.hpp"

#include "model/AppRecords.hpp"
#include "platform/RawValues.hpp"
#include "platform/UserDefaults.hpp"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace mufflin {

namespace {

// A JSON number that is a whole number within 32 bits.
std::optional<quint32> toUInt32(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    // Written as a negated range test so that a NaN, which fails every comparison, is refused too.
    // The range has to hold before the cast below, as converting a double outside it to quint32 is
    // undefined. 4294967295 passes; 4294967296, -1 and 1.5 do not.
    if (!(d >= 0 && d <= 4294967295.0) || std::trunc(d) != d) return std::nullopt;
    return quint32(d);
}

// Gives end() when the id has no entry. The iterator is good only until the list is next appended
// to or erased from.
HotKeys::PresetShortcuts::iterator findPreset(HotKeys::PresetShortcuts& entries, const QUuid& id) {
    return std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == id; });
}

} // namespace

namespace {
// These names are part of the stored keys and of the command options, so changing one would orphan
// the shortcuts saved under the old name.
constexpr platform::RawValues<HotKeys::Action, 4> actionNames{{{HotKeys::Action::openPanel, "openPanel"},
                                                               {HotKeys::Action::louder, "louder"},
                                                               {HotKeys::Action::quieter, "quieter"},
                                                               {HotKeys::Action::mute, "mute"}}};
} // namespace

QString HotKeys::name(Action action) {
    return platform::rawValueIn(actionNames, action);
}

std::optional<HotKeys::Action> HotKeys::actionNamed(const QString& name) {
    return platform::fromRawIn(actionNames, name);
}

QString HotKeys::title(Action action) {
    switch (action) {
    case Action::openPanel:
        return QStringLiteral("Open Mufflin");
    case Action::louder:
        return QStringLiteral("Turn the app in front up");
    case Action::quieter:
        return QStringLiteral("Turn the app in front down");
    case Action::mute:
        return QStringLiteral("Mute or unmute the app in front");
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new action lacks its title.
    return {};
}

std::optional<QString> HotKeys::commandOption(Action action) {
    if (action == Action::openPanel) return std::nullopt;
    return name(action);
}

QJsonObject HotKeys::Shortcut::toJson() const {
    // The member names must match those fromJson() reads. qint64 holds every quint32 exactly,
    // where int would turn the upper half negative.
    return QJsonObject{
        {QStringLiteral("keyCode"), qint64(keyCode)},
        {QStringLiteral("modifiers"), qint64(modifiers)},
        {QStringLiteral("key"), key},
    };
}

QStringList HotKeys::Shortcut::keyCaps() const {
    return platform::KeyTable::modifierCaps(modifiers) << key;
}

QString HotKeys::Shortcut::text() const {
    return keyCaps().join(QLatin1Char('+'));
}

namespace {

// The modifier a desktop's word names, as the desktops and their portal's triggers spell
// them.
std::optional<quint32> modifierNamed(const QString& word) {
    // Lower case first, so "CTRL" and "Ctrl" are the same word.
    const QString name = word.toLower();
    if (name == u"ctrl" || name == u"control" || name == u"primary") return HotKeys::control;
    if (name == u"alt" || name == u"option") return HotKeys::option;
    if (name == u"shift") return HotKeys::shift;
    if (name == u"super" || name == u"meta" || name == u"logo" || name == u"win" || name == u"windows")
        return HotKeys::command;
    return std::nullopt;
}

// The key a desktop's word names: by its cap's label or its keysym.
const platform::KeyTable::Key* keyNamed(const QString& word) {
    for (const platform::KeyTable::Key& key : platform::KeyTable::all()) {
        // A modifier cannot be the key of a combination, so a text that ends in one finds no key
        // here.
        if (key.modifier) continue;
        if (word.compare(key.text(), Qt::CaseInsensitive) == 0 ||
            word.compare(QLatin1String(key.keysym), Qt::CaseInsensitive) == 0)
            return &key;
    }
    return nullptr;
}

} // namespace

std::optional<QStringList> HotKeys::desktopCaps(const QString& trigger,
                                                const std::optional<Shortcut>& shortcut) {
    const QString text = trigger.trimmed();
    if (text.isEmpty()) return std::nullopt;
    QStringList parts = text.split(QLatin1Char('+'));
    // "Ctrl++": the key is the plus sign.
    if (parts.size() >= 3 && parts.last().isEmpty() && parts.at(parts.size() - 2).isEmpty()) {
        // "Ctrl++" splits into "Ctrl", "", "": one empty part goes and the other becomes "+",
        // leaving "Ctrl", "+". A lone "+" splits into just two empty parts, misses this branch and
        // comes back from the loop below as one cap.
        parts.removeLast();
        parts.last() = QStringLiteral("+");
    }
    quint32 modifiers = 0;
    // Every part but the last must be a modifier, and none may be empty; otherwise the whole text
    // is returned as a single cap. "Ctrl+Alt+Meta+D" collects control, option and command and
    // leaves "D" as the key, while "Ctrl+" ends in an empty part and stays as it came.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        parts[i] = parts.at(i).trimmed();
        if (parts.at(i).isEmpty()) return QStringList{text};
        if (i + 1 == parts.size()) break;
        const auto modifier = modifierNamed(parts.at(i));
        if (!modifier) return QStringList{text};
        modifiers |= *modifier;
    }
    const QString& word = parts.last();
    const platform::KeyTable::Key* key = keyNamed(word);
    // The key matches by label or by key code. The code is needed when the desktop uses a keysym
    // that differs from the stored label.
    if (shortcut && modifiers == shortcut->modifiers &&
        (word.compare(shortcut->key, Qt::CaseInsensitive) == 0 || (key && key->keyCode == shortcut->keyCode)))
        return std::nullopt;
    // In this program's words and order, whatever the desktop calls them.
    return platform::KeyTable::modifierCaps(modifiers) << (key ? key->text() : word);
}

std::optional<HotKeys::Shortcut> HotKeys::Shortcut::fromJson(const QJsonValue& json) {
    if (!json.isObject()) return std::nullopt;
    const QJsonObject o = json.toObject();
    // A missing member reads as an undefined value, which is neither a number nor a string, so it
    // fails the same check as one of the wrong type.
    const auto keyCode = toUInt32(o.value(QLatin1String("keyCode")));
    const auto modifiers = toUInt32(o.value(QLatin1String("modifiers")));
    const QJsonValue key = o.value(QLatin1String("key"));
    if (!keyCode || !modifiers || !key.isString()) return std::nullopt;
    return Shortcut{*keyCode, *modifiers, key.toString()};
}

// Exactly one of asAction() and asPreset() has a value for a given target. Callers rely on it when
// they dereference one after finding the other empty.
std::optional<HotKeys::Action> HotKeys::Target::asAction() const {
    if (const Action* action = std::get_if<Action>(&value_)) return *action;
    return std::nullopt;
}

std::optional<QUuid> HotKeys::Target::asPreset() const {
    if (const QUuid* id = std::get_if<QUuid>(&value_)) return *id;
    return std::nullopt;
}

size_t qHash(const HotKeys::Target& target, size_t seed) noexcept {
    // The leading 0 or 1 mixes the kind of target into the hash, matching equality, where an
    // action never equals a preset.
    if (const auto action = target.asAction()) return qHashMulti(seed, 0, quint32(*action));
    return qHashMulti(seed, 1, *target.asPreset());
}

QString HotKeys::storageKey(Action action) {
    return QStringLiteral("hotKey_") + name(action);
}

QString HotKeys::storageKey(const Target& target) {
    if (const auto action = target.asAction()) return storageKey(*action);
    return QLatin1String(presetShortcutsKey);
}

const QStringList& HotKeys::storageKeys() {
    // Built once, on the first call: one key per action, then the single key that all presets
    // share.
    static const QStringList keys = [] {
        QStringList keys;
        for (Action action : allActions)
            keys.append(storageKey(action));
        keys.append(QLatin1String(presetShortcutsKey));
        return keys;
    }();
    return keys;
}

HotKeys::Shortcut HotKeys::defaultShortcut(Action action) {
    constexpr quint32 modifiers = control | option | command;
    switch (action) {
    case Action::openPanel:
        return {1, modifiers, QStringLiteral("S")};
    case Action::louder:
        return {126, modifiers, QStringLiteral("↑")};
    case Action::quieter:
        return {125, modifiers, QStringLiteral("↓")};
    case Action::mute:
        return {46, modifiers, QStringLiteral("M")};
    }
    return {};
}

std::optional<HotKeys::Shortcut> HotKeys::shortcut(const platform::UserDefaults& store,
                                                   const Target& target) {
    if (const auto id = target.asPreset()) {
        for (const auto& [presetID, shortcut] : presetShortcuts(store))
            if (presetID == *id) return shortcut;
        return std::nullopt;
    }
    const Action action = *target.asAction();
    const auto data = SavedData::storedData(store, storageKey(action));
    // Absent and empty differ here: an action never touched has its built-in shortcut, while one
    // that was cleared has stored empty data and stays without any.
    if (!data) return defaultShortcut(action);
    // Empty data is the stored "no shortcut"; it does not parse, like any other damage.
    const auto document = SavedData::parse(*data);
    if (!document || !document->isObject()) return std::nullopt;
    return Shortcut::fromJson(document->object());
}

void HotKeys::setShortcut(platform::UserDefaults& store, const std::optional<Shortcut>& shortcut,
                          const Target& target) {
    if (shortcut) {
        // The targets are gathered before anything is cleared, since clearing rewrites the store
        // they are read from.
        QList<Target> others;
        for (Action action : allActions)
            others.append(Target::action(action));
        for (const auto& entry : presetShortcuts(store))
            others.append(Target::preset(entry.first));
        for (const Target& other : others) {
            if (other == target) continue;
            const auto held = HotKeys::shortcut(store, other);
            // Built-in shortcuts count as held. Giving a preset the combination of an untouched
            // mute action stores empty data for mute, so its default does not come back. The
            // nested call passes no shortcut, skips this block and so goes no deeper.
            if (held && *held == *shortcut) setShortcut(store, std::nullopt, other);
        }
    }

    if (const auto id = target.asPreset()) {
        storePresetShortcut(store, shortcut, *id);
        return;
    }
    // QJsonDocument cannot fail to encode a shortcut, so there is no empty-data fallback.
    store.set(storageKey(*target.asAction()),
              shortcut ? QJsonDocument(shortcut->toJson()).toJson(QJsonDocument::Compact) : QByteArray());
}

void HotKeys::storePresetShortcut(platform::UserDefaults& store, const std::optional<Shortcut>& shortcut,
                                  const QUuid& id) {
    const QString key = QLatin1String(presetShortcutsKey);
    const auto data = SavedData::storedData(store, key);
    SavedData::Decoded<PresetShortcuts> decoded;
    if (data) decoded = decodePresetShortcuts(*data);
    PresetShortcuts& entries = decoded.value;

    const auto found = findPreset(entries, id);
    const bool has = found != entries.end();
    // Both early returns come before the report and the write, so a request that changes nothing
    // leaves even damaged bytes as they are. Equality ignores the label, so a new label alone is
    // not stored.
    if (has && shortcut && found->second == *shortcut) return;
    if (!has && !shortcut) return;
    if (!shortcut)
        entries.erase(found);
    else if (has)
        found->second = *shortcut;
    else
        entries.append({id, *shortcut});

    // Writing back drops what did not decode, so the stored bytes are kept aside first.
    // Reads do not report: they run on every change of the store and lose nothing.
    if (data) SavedData::report(store, *data, key, decoded);
    // Clearing the last entry stores an empty array; the key itself stays.
    store.set(key, encodePresetShortcuts(entries));
}

void HotKeys::resetToDefaults(platform::UserDefaults& store) {
    for (Action action : allActions)
        store.remove(storageKey(action));
    // Removing the keys above brings the built-in shortcuts back without passing through
    // setShortcut(), so nothing has yet taken those combinations from the presets. The loop walks
    // a decoded copy, which the clearing does not disturb.
    for (const auto& entry : presetShortcuts(store)) {
        const bool builtIn = std::any_of(allActions.begin(), allActions.end(), [&](Action action) {
            return defaultShortcut(action) == entry.second;
        });
        if (builtIn) setShortcut(store, std::nullopt, Target::preset(entry.first));
    }
}

bool HotKeys::isAllowed(quint32 keyCode, quint32 modifiers) {
    static constexpr std::array<quint32, 8> f13toF20{105, 107, 113, 106, 64, 79, 80, 90};
    static constexpr std::array<quint32, 12> f1toF12{122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
    if (std::find(f13toF20.begin(), f13toF20.end(), keyCode) != f13toF20.end()) return true;
    if (std::find(f1toF12.begin(), f1toF12.end(), keyCode) != f1toF12.end())
        return (modifiers & (control | option | shift | command)) != 0;
    // Shift and command do not suffice for ordinary keys: Shift with a letter is plain typing.
    // Shift with command gives false, control with shift gives true.
    return (modifiers & (control | option)) != 0;
}

HotKeys::PresetShortcuts HotKeys::presetShortcuts(const platform::UserDefaults& store) {
    const auto data = SavedData::storedData(store, QLatin1String(presetShortcutsKey));
    if (!data) return {};
    return decodePresetShortcuts(*data).value;
}

SavedData::Decoded<HotKeys::PresetShortcuts> HotKeys::decodePresetShortcuts(const QByteArray& data) {
    SavedData::Decoded<PresetShortcuts> result;
    const auto document = SavedData::parse(data);
    if (!document || !document->isArray()) {
        // Tells damaged data from a valid empty array, as both leave the value empty.
        result.readable = false;
        return result;
    }
    const QJsonArray array = document->array();
    // Pairs are found by position alone, so a missing element shifts what follows: an id, another
    // id and a shortcut count as two drops, the first two as a bad pair and the last as a
    // leftover.
    for (qsizetype i = 0; i < array.size(); i += 2) {
        if (i + 1 == array.size()) {
            ++result.dropped; // an id without its shortcut
            break;
        }
        const QJsonValue idText = array.at(i);
        const auto id = idText.isString() ? uuidFromText(idText.toString()) : std::nullopt;
        const auto shortcut = Shortcut::fromJson(array.at(i + 1));
        if (!id || !shortcut) {
            ++result.dropped;
            continue;
        }
        // A repeated id: the later pair wins, as when a map is rebuilt from the pairs.
        if (const auto found = findPreset(result.value, *id); found != result.value.end())
            found->second = *shortcut;
        else
            result.value.append({*id, *shortcut});
    }
    return result;
}

// Writes id and shortcut in turn, the layout decodePresetShortcuts() steps through by twos; two
// entries make an array of four elements, in list order.
QByteArray HotKeys::encodePresetShortcuts(const PresetShortcuts& shortcuts) {
    QJsonArray array;
    for (const auto& [id, shortcut] : shortcuts) {
        array.append(uuidText(id));
        array.append(shortcut.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace mufflin
