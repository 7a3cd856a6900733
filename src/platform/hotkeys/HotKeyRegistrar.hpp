#pragma once
// HotKeyRegistrar: system-wide key combinations for the program. A combination is
// registered with a stored key code and modifier mask (see KeyTable) and a number of the
// caller's choosing; each press of it comes back through onPress with that number, on the
// main thread. Registration answers at once with a status: 0, or why the combination could
// not be had (another program holds it, this keyboard has no such key, or this session
// gives no global shortcuts at all).
//
// X11HotKeys is the desktop's; FakeHotKeyRegistrar is for tests. The owner (HotKeys) sets
// onPress once. Main thread only.

#include <QtGlobal>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace mufflin::platform {

class HotKeyRegistrar {
public:
    // One registration; 0 is none.
    using Ref = quint64;

    // The statuses a registration can end with.
    static constexpr qint32 noError = 0;
    // Another program (or this one, for another number) holds the combination.
    static constexpr qint32 inUse = -9878;
    // The key or a modifier does not exist on this keyboard.
    static constexpr qint32 invalidKey = -9879;
    // The session gives no global shortcuts (no X server to grab from).
    static constexpr qint32 unavailable = -9868;

    struct Registration {
        qint32 status = noError;
        Ref ref = 0;
    };

    virtual ~HotKeyRegistrar();

    virtual Registration registerHotKey(quint32 keyCode, quint32 modifiers, quint32 number) = 0;
    // Unknown refs are ignored.
    virtual void unregisterHotKey(Ref ref) = 0;

    std::function<void(quint32 number)> onPress;
};

// Registrations in memory. A combination can be marked as held by another program; a test
// presses a combination with press().
class FakeHotKeyRegistrar final : public HotKeyRegistrar {
public:
    struct Held {
        quint32 keyCode;
        quint32 modifiers;
        quint32 number;
        bool operator==(const Held&) const = default;
    };

    Registration registerHotKey(quint32 keyCode, quint32 modifiers, quint32 number) override;
    void unregisterHotKey(Ref ref) override;

    // What is registered now, in registration order.
    std::vector<Held> registered() const;
    // Registrations and unregistrations since the start.
    int registerCalls = 0;
    int unregisterCalls = 0;

    // Combinations another program holds, and one status that every registration gives.
    std::set<std::pair<quint32, quint32>> takenElsewhere;
    std::optional<qint32> failAllWith;

    // Presses the combination: onPress with its number when it is registered.
    void press(quint32 keyCode, quint32 modifiers);

private:
    Ref nextRef_ = 1;
    std::map<Ref, Held> held_;
};

} // namespace mufflin::platform
