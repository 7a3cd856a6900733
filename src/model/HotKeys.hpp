#pragma once
// HotKeys: the global shortcuts of the four actions and of the presets, as they are kept in
// the user-defaults store. Each action's shortcut is one JSON object under "hotKey_" followed
// by the action's name (absent: its built-in shortcut; empty data: none); the presets'
// shortcuts are one JSON array under "presetHotKeys" that alternates preset ids and
// shortcuts. Storing a combination first takes it from every other target that has it, so
// one combination belongs to one target at most.
//
// This is the stored part of the shortcuts, used by the presets (a deleted preset's shortcut
// goes with it) and by the settings views; the app shell builds the registration of the
// global shortcuts on top of it. Static operations on the installed standard UserDefaults;
// main thread.

#include "model/SavedData.hpp"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <utility>
#include <variant>

namespace mufflin {

class HotKeys {
public:
    // The values are the actions' hot-key numbers; the stored form uses the names.
    enum class Action : quint32 { openPanel = 1, louder = 2, quieter = 3, mute = 4 };
    static constexpr std::array<Action, 4> allActions{Action::openPanel, Action::louder, Action::quieter,
                                                      Action::mute};
    // "openPanel", "louder", "quieter", "mute".
    static QString name(Action action);
    static std::optional<Action> actionNamed(const QString& name);

    // Modifier mask bits.
    static constexpr quint32 command = 0x100;
    static constexpr quint32 shift = 0x200;
    static constexpr quint32 option = 0x800;
    static constexpr quint32 control = 0x1000;

    struct Shortcut {
        quint32 keyCode = 0;   // virtual key code
        quint32 modifiers = 0; // mask of command, shift, option and control
        QString key;           // the key's label as shown: "S", "↑"

        // The same combination: the label takes no part.
        bool operator==(const Shortcut& other) const {
            return keyCode == other.keyCode && modifiers == other.modifiers;
        }

        // {"keyCode": n, "modifiers": n, "key": text}.
        QJsonObject toJson() const;
        // All three members, the numbers whole and within 32 bits; other members ignored.
        static std::optional<Shortcut> fromJson(const QJsonValue& json);
    };

    // What a shortcut sets off: one of the actions, or a preset by its id.
    class Target {
    public:
        static Target action(Action action) { return Target(action); }
        static Target preset(const QUuid& id) { return Target(id); }

        std::optional<Action> asAction() const;
        std::optional<QUuid> asPreset() const;

        bool operator==(const Target&) const = default;

    private:
        explicit Target(std::variant<Action, QUuid> value) : value_(value) {}
        std::variant<Action, QUuid> value_;
    };

    // Preset id to shortcut, in stored order; an id appears once.
    using PresetShortcuts = QList<std::pair<QUuid, Shortcut>>;

    static constexpr char presetShortcutsKey[] = "presetHotKeys";
    // "hotKey_" followed by the action's name.
    static QString storageKey(Action action);

    // Control-option-command with S, up arrow, down arrow or M.
    static Shortcut defaultShortcut(Action action);

    // A preset's entry in "presetHotKeys"; for an action, what is stored under its key, its
    // built-in shortcut when nothing is, none when the data is empty or does not decode.
    static std::optional<Shortcut> shortcut(const Target& target);

    // Stores the target's shortcut, or clears it when none is given; registers nothing.
    // Clearing a preset that has no entry writes nothing, and so does giving a preset the
    // combination it already has. Clearing an action stores empty data.
    static void setShortcut(const std::optional<Shortcut>& shortcut, const Target& target);

    // The readable entries of "presetHotKeys"; damaged pairs are left out.
    static PresetShortcuts presetShortcuts();

    // The stored array, decoded pair by pair: a pair whose id is not a UUID text or whose
    // shortcut does not decode (or a lone id at the end) is dropped and counted, so one bad
    // pair does not cost the others. Not JSON or not an array: unreadable as a whole.
    static SavedData::Decoded<PresetShortcuts> decodePresetShortcuts(const QByteArray& data);
    static QByteArray encodePresetShortcuts(const PresetShortcuts& shortcuts);

private:
    static void storePresetShortcut(const std::optional<Shortcut>& shortcut, const QUuid& id);
};

size_t qHash(const HotKeys::Target& target, size_t seed = 0) noexcept;

} // namespace mufflin
