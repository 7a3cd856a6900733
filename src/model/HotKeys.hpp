#pragma once
// HotKeys: the global shortcuts of the four actions and of the presets: how they are kept
// in the user-defaults store, and their registration with the system.
//
// Stored form: each action's shortcut is one JSON object under "hotKey_" followed by the
// action's name (absent: its built-in shortcut; empty data: none); the presets' shortcuts
// are one JSON array under "presetHotKeys" that alternates preset ids and shortcuts.
// Storing a combination first takes it from every other target that has it, so one
// combination belongs to one target at most. These static operations work on the store they
// are given without a live instance; the presets (a deleted preset's shortcut goes with it),
// the settings pages and the shortcut recorder use them.
//
// Registration: the tray icon makes the one instance with the action to take on each
// press, sets isEnabled from "hotKeys" and calls registerHotKeys() then and after every
// change of the store; the recorder pauses it while it records. A pass with nothing changed
// does nothing; a combination the system refuses is kept in failed(), and each change of
// that map is announced as failedDidChange on the NotificationCenter, with the instance
// as what it carries. A desktop that binds the shortcuts itself (the portal under Wayland)
// answers after the pass: its refusals join failed() then, and the keys the user gave a
// shortcut in the desktop's settings are kept in triggers(), each change announced as
// triggersDidChange. How far the shortcuts reach is the session's (reach()); a change of it
// (grabs stand in for the portal, or it binds the shortcuts again) is announced as
// reachDidChange.
// Presses arrive from the registrar on the main thread.
//
// Main thread only.

#include "model/SavedData.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/hotkeys/HotKeyRegistrar.hpp"
#include "platform/hotkeys/KeyTable.hpp"

#include <QByteArray>
#include <QHash>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace mufflin {

namespace platform {
class Applications;
}

class HotKeys final : public QObject {
    Q_OBJECT
public:
    // The values are the actions' hot-key numbers; the stored form uses the names.
    enum class Action : quint32 { openPanel = 1, louder = 2, quieter = 3, mute = 4 };
    static constexpr std::array<Action, 4> allActions{Action::openPanel, Action::louder, Action::quieter,
                                                      Action::mute};
    // "openPanel", "louder", "quieter", "mute".
    static QString name(Action action);
    static std::optional<Action> actionNamed(const QString& name);
    // What the action does: "Open Mufflin", "Turn the app in front up", ...
    static QString title(Action action);
    // The program's option that runs the action in the copy that runs, for a desktop's own
    // shortcut settings: the action's name ("louder", given as "--louder"); none for
    // openPanel, as starting the program again opens its panel.
    static std::optional<QString> commandOption(Action action);

    // Modifier mask bits: Super, Shift, Alt and Ctrl here.
    static constexpr quint32 command = platform::KeyTable::command;
    static constexpr quint32 shift = platform::KeyTable::shift;
    static constexpr quint32 option = platform::KeyTable::option;
    static constexpr quint32 control = platform::KeyTable::control;

    struct Shortcut {
        quint32 keyCode = 0;   // virtual key code
        quint32 modifiers = 0; // mask of command, shift, option and control
        QString key;           // the key's label as shown: "S", "↑"

        // The same combination: the label takes no part.
        bool operator==(const Shortcut& other) const {
            return keyCode == other.keyCode && modifiers == other.modifiers;
        }

        // The caps to draw: "Ctrl", "Alt", "Shift", "Super" for the modifiers present, in
        // that order, then the key's label.
        QStringList keyCaps() const;
        // The caps joined with "+": "Ctrl+Alt+Super+S".
        QString text() const;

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

    // Target to shortcut, in the order a registration pass meets them.
    using Shortcuts = QList<std::pair<Target, Shortcut>>;

    // Preset id to shortcut, in stored order; an id appears once.
    using PresetShortcuts = QList<std::pair<QUuid, Shortcut>>;

    static constexpr char presetShortcutsKey[] = "presetHotKeys";
    // "hotKey_" followed by the action's name.
    static QString storageKey(Action action);
    // Where a target's shortcut is stored, and every key the shortcuts are read from.
    static QString storageKey(const Target& target);
    static const QStringList& storageKeys();

    // Control-option-command with S, up arrow, down arrow or M.
    static Shortcut defaultShortcut(Action action);

    // A preset's entry in "presetHotKeys"; for an action, what is stored under its key, its
    // built-in shortcut when nothing is, none when the data is empty or does not decode.
    static std::optional<Shortcut> shortcut(const platform::UserDefaults& store, const Target& target);

    // Stores the target's shortcut, or clears it when none is given; registers nothing.
    // Clearing a preset that has no entry writes nothing, and so does giving a preset the
    // combination it already has. Clearing an action stores empty data.
    static void setShortcut(platform::UserDefaults& store, const std::optional<Shortcut>& shortcut,
                            const Target& target);

    // The readable entries of "presetHotKeys"; damaged pairs are left out.
    static PresetShortcuts presetShortcuts(const platform::UserDefaults& store);

    // The stored array, decoded pair by pair: a pair whose id is not a UUID text or whose
    // shortcut does not decode (or a lone id at the end) is dropped and counted, so one bad
    // pair does not cost the others. Not JSON or not an array: unreadable as a whole.
    static SavedData::Decoded<PresetShortcuts> decodePresetShortcuts(const QByteArray& data);
    static QByteArray encodePresetShortcuts(const PresetShortcuts& shortcuts);

    // The settings' reset: every action gets its built-in shortcut back, and a preset that
    // holds one of those combinations loses its shortcut; other presets keep theirs.
    static void resetToDefaults(platform::UserDefaults& store);

    // The caps of the keys a desktop reports for a shortcut ("Ctrl+Alt+Meta+D" gives "Ctrl",
    // "Alt", "Super", "D"): the modifiers in this program's words and order, a key it knows by
    // its cap; none when the text names the shortcut's own combination (whatever it calls the
    // modifiers and the key) or says nothing. A text that does not read as modifiers and a key
    // joined by "+" is one cap, as it came.
    static std::optional<QStringList> desktopCaps(const QString& trigger,
                                                  const std::optional<Shortcut>& shortcut);

    // Whether a recorded combination may become a shortcut: F13 to F20 with any modifiers
    // or none; F1 to F12 with at least one modifier; any other key with Ctrl or Alt.
    static bool isAllowed(quint32 keyCode, quint32 modifiers);

    // ---- Registration ----

    static constexpr platform::Notification<HotKeys*> failedDidChange{"HotKeysFailedDidChange"};
    static constexpr platform::Notification<HotKeys*> triggersDidChange{"HotKeysTriggersDidChange"};
    static constexpr platform::Notification<HotKeys*> reachDidChange{"HotKeysReachDidChange"};
    // Presets are registered under the numbers 1000, 1001, ... in the order of a pass; the
    // actions under their own values.
    static constexpr quint32 firstPresetNumber = 1000;

    using Handler = std::function<void(const Target& target)>;

    // The one instance, made by the tray icon; it becomes current(). It reads the shortcuts
    // from store and tries failed ones again when one of the workspace's programs quits.
    // Without a registrar it takes the session's (platform::sessionHotKeys). Registers
    // nothing until asked.
    HotKeys(const platform::UserDefaults& store, const platform::Applications& workspace, Handler handler,
            std::unique_ptr<platform::HotKeyRegistrar> registrar = nullptr, QObject* parent = nullptr);
    ~HotKeys() override;

    // The live instance, none before the tray icon has made it.
    static HotKeys* current();

    // Shortcuts are on ("hotKeys"); set by the owner before a pass.
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Set while the shortcut recorder records, so a combination reaches it instead of firing.
    bool isPaused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }

    // One registration pass: the wanted shortcuts (none while off or paused) registered
    // afresh, unless they are the ones the last pass attempted.
    void registerHotKeys();

    // The targets whose registration failed in the last pass, with the status each got
    // (platform::HotKeyRegistrar: inUse when another program holds the combination).
    const QHash<Target, qint32>& failed() const { return failed_; }
    std::optional<qint32> failure(const Target& target) const;

    // The desktop's own text for the keys that set a target off ("Ctrl+Alt+D"), where the
    // desktop binds the shortcuts itself and said; reset by every pass until it answers.
    const QHash<Target, QString>& triggers() const { return triggers_; }
    std::optional<QString> trigger(const Target& target) const;

    // The caps of the keys that set a target off now: the desktop's where it reports other
    // keys than the stored ones, else the stored shortcut's. None while the target has no
    // working shortcut: none wanted, failed, or not yet bound to keys by a desktop that
    // answers after the pass.
    std::optional<QStringList> workingKeyCaps(const Target& target) const;

    // How far the shortcuts reach in this session: every app, the X11 apps alone, or none.
    platform::HotKeyRegistrar::Reach reach() const { return registrar_->reach(); }

    // The shortcuts a pass registers now, in its order: the actions, then the presets'.
    Shortcuts wantedShortcuts() const;

    // A preset's name, for the description a desktop lists with its shortcut. Set once by
    // the owner; without it presets are described without their names.
    std::function<QString(const QUuid& id)> presetName;

    // How a target is named to a desktop that lists the program's shortcuts: the same for
    // a target at every pass ("openPanel", "preset-" and the preset's id), and what it does.
    static QString registrationId(const Target& target);
    QString description(const Target& target) const;

private:
    static void storePresetShortcut(platform::UserDefaults& store, const std::optional<Shortcut>& shortcut,
                                    const QUuid& id);

    void unregisterAll();
    std::optional<Target> targetFor(quint32 number) const;
    void dispatch(quint32 number);
    void answered(const std::vector<platform::HotKeyRegistrar::Answer>& answers);
    void announce(const QHash<Target, qint32>& failedBefore, const QHash<Target, QString>& triggersBefore);
    void retryFailed();

    Handler handler_;
    const platform::UserDefaults& store_;
    std::unique_ptr<platform::HotKeyRegistrar> registrar_;
    bool enabled_ = false;
    bool paused_ = false;
    QList<platform::HotKeyRegistrar::Ref> refs_;
    QHash<quint32, QUuid> presetNumbers_;
    Shortcuts attempted_;
    QHash<Target, qint32> failed_;
    QHash<Target, QString> triggers_;
    QSet<qint32> runningPids_;
    platform::HotKeyRegistrar::Reach announcedReach_;

    static QPointer<HotKeys> current_;
};

size_t qHash(const HotKeys::Target& target, size_t seed = 0) noexcept;

} // namespace mufflin
