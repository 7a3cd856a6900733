#pragma once
// FallbackHotKeys: the shortcuts of a Wayland session, which go to the desktop portal
// (PortalHotKeys) and to the grabs it makes (X11 grabs through XWayland) whenever the portal
// does not bind them: while no portal answers (not yet started at login, restarting, hung),
// until one does, and where the portal offers no global shortcuts or opens no session for
// them (as a portal does whose GlobalShortcuts come from a backend that does not serve this
// desktop), until another portal takes its place. A combination is never bound both ways at
// once: the grabs take every shortcut held as the portal's pass ends, answering the pass with
// what they gave, and let go of them all before the portal asks for its session.
//
// A registration goes to the portal whichever way holds the shortcuts, and to the grabs too
// while they do; its status is that of the way that holds them, and it keeps its ref even
// when that way refused it, for the other way.
//
// Owned by HotKeys; main thread.

#include "platform/hotkeys/HotKeyRegistrar.hpp"
#include "platform/hotkeys/PortalHotKeys.hpp"

#include <functional>
#include <map>
#include <memory>

namespace mufflin::platform {

class FallbackHotKeys final : public HotKeyRegistrar {
public:
    using Factory = std::function<std::unique_ptr<HotKeyRegistrar>()>;

    FallbackHotKeys(std::unique_ptr<PortalHotKeys> portal, Factory grabs);
    ~FallbackHotKeys() override;

    Registration registerHotKey(const Request& request) override;
    void unregisterHotKey(Ref ref) override;
    void commit() override;
    bool answersLater() const override;
    Reach reach() const override;

    // Whether the grabs hold the shortcuts now, in the portal's place.
    bool grabsHold() const { return grabsHold_; }

private:
    struct Held {
        Request request;
        Ref portal = 0; // the portal's ref; 0 when it refused
        qint32 portalStatus = noError;
        Ref grab = 0; // the grab's ref, while the grabs hold it
    };

    HotKeyRegistrar& current() const;
    void portalStands(PortalHotKeys::Standing standing);
    // The grabs take every shortcut held, and the pass is answered with what they gave.
    void standIn();
    // The grabs let go of every shortcut; those the portal refused are answered so.
    void release();
    qint32 grab(Held& held);
    void answer(const std::vector<Answer>& answers);

    std::unique_ptr<PortalHotKeys> portal_;
    Factory makeGrabs_;
    std::unique_ptr<HotKeyRegistrar> grabs_;
    bool grabsHold_ = false;
    // The log has said that the grabs stand in until the portal answers: once until the
    // portal binds a shortcut, however often a portal comes and goes meanwhile.
    bool toldStandingIn_ = false;
    Ref nextRef_ = 1;
    std::map<Ref, Held> held_;
};

} // namespace mufflin::platform
