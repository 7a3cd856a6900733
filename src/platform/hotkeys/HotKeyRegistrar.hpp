#pragma once
// HotKeyRegistrar: system-wide key combinations for the program. A combination is
// registered with a stored key code and modifier mask (see KeyTable) and a number of the
// caller's choosing; each press of it comes back through onPress with that number, on the
// main thread. A registration answers at once with a status: 0, or why the combination
// could not be had (another program holds it, this keyboard has no such key, or this
// session gives no global shortcuts at all).
//
// Registrations come in passes that end with commit(). A desktop that takes an
// application's shortcuts together and answers later (the desktop portal) accepts each
// registration at once and sends its verdict through onAnswer after the pass: a
// combination it refused or could not bind, and the trigger the user actually gave a
// shortcut in the desktop's own settings, then and whenever that changes.
//
// How far the shortcuts reach is the session's: every app (an X11 session's grabs, or a
// desktop that binds them itself), only the X11 apps (grabs through XWayland, which see
// the keys only while an X11 window has the keyboard), or none at all. A registrar whose
// reach changes answers the pass again, with nothing to say if need be, so that its owner
// reads the reach anew.
//
// X11HotKeys grabs keys on X11, PortalHotKeys asks the desktop portal and FallbackHotKeys
// has grabs stand in whenever the portal does not bind them; FakeHotKeyRegistrar is for
// tests. The owner (HotKeys) sets onPress and onAnswer once. Main thread only.

#include <QString>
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
    // The session gives no global shortcuts (no X server to grab from, or the desktop's
    // shortcut service failed).
    static constexpr qint32 unavailable = -9868;
    // The desktop did not bind the combination: it refused it, or the user declined.
    static constexpr qint32 refused = -9877;

    // One combination to register. The id and the description name it where the desktop
    // lists an application's shortcuts; the id stays the same for a target from pass to
    // pass and from launch to launch.
    struct Request {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        quint32 number = 0;
        QString id;
        QString description;
    };

    // The ref is what unregisterHotKey takes, 0 when nothing is kept. A registrar with a
    // second way to the keys keeps a request the current way refused, for the other, and
    // gives it a ref all the same.
    struct Registration {
        qint32 status = noError;
        Ref ref = 0;
    };

    enum class Reach {
        everyApp, // whichever app has the keyboard
        x11Apps,  // only while an X11 window has the keyboard (XWayland)
        none,     // no shortcut can work in this session
    };

    // The desktop's later word on one registration of the last pass.
    struct Answer {
        quint32 number = 0;
        qint32 status = noError;
        // The desktop's own text for what sets the shortcut off ("Ctrl+Alt+D"); empty when
        // it did not say.
        QString trigger;
        bool operator==(const Answer&) const = default;
    };

    virtual ~HotKeyRegistrar();

    virtual Registration registerHotKey(const Request& request) = 0;
    // Unknown refs are ignored.
    virtual void unregisterHotKey(Ref ref) = 0;
    // Ends a pass of unregistrations and registrations. Registrars that act on each call
    // at once have nothing left to do.
    virtual void commit();
    // Whether the verdict comes after the pass, through onAnswer: until then an accepted
    // registration is only asked for.
    virtual bool answersLater() const { return false; }
    // How far a registered shortcut reaches now.
    virtual Reach reach() const { return Reach::everyApp; }

    std::function<void(quint32 number)> onPress;
    std::function<void(const std::vector<Answer>& answers)> onAnswer;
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

    Registration registerHotKey(const Request& request) override;
    void unregisterHotKey(Ref ref) override;
    void commit() override { ++commits; }
    bool answersLater() const override { return answersAfterPass; }
    Reach reach() const override { return reachesOnly; }

    // What is registered now, in registration order.
    std::vector<Held> registered() const;
    // Registrations, unregistrations and passes since the start.
    int registerCalls = 0;
    int unregisterCalls = 0;
    int commits = 0;

    // Combinations another program holds, and one status that every registration gives.
    std::set<std::pair<quint32, quint32>> takenElsewhere;
    std::optional<qint32> failAllWith;
    // Behaves as a desktop that answers after the pass (answer()).
    bool answersAfterPass = false;
    Reach reachesOnly = Reach::everyApp;
    // Called after each registration and unregistration.
    std::function<void()> onChange;

    // Presses the combination: onPress with its number when it is registered.
    void press(quint32 keyCode, quint32 modifiers);
    // The desktop's later word, as a desktop that answers after a pass gives it.
    void answer(const std::vector<Answer>& answers) {
        if (onAnswer) onAnswer(answers);
    }

private:
    Ref nextRef_ = 1;
    std::map<Ref, Held> held_;
};

} // namespace mufflin::platform
