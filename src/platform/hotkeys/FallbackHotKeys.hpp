#pragma once
// FallbackHotKeys: the shortcuts of a Wayland session whose desktop portal offers global
// shortcuts. They go to the portal (PortalHotKeys) until it opens no session for them, as
// a portal does whose GlobalShortcuts come from a backend that does not serve this desktop;
// from then on, for the rest of the program's life, they go to the fallback it makes (X11
// grabs through XWayland), exactly as where no portal offers them. The switch registers
// every shortcut held with the fallback at once and answers the pass with what it gave.
//
// Owned by HotKeys; main thread.

#include "platform/hotkeys/HotKeyRegistrar.hpp"

#include <functional>
#include <map>
#include <memory>

namespace mufflin::platform {

class PortalHotKeys;

class FallbackHotKeys final : public HotKeyRegistrar {
public:
    using Factory = std::function<std::unique_ptr<HotKeyRegistrar>()>;

    FallbackHotKeys(std::unique_ptr<PortalHotKeys> portal, Factory fallback);
    ~FallbackHotKeys() override;

    Registration registerHotKey(const Request& request) override;
    void unregisterHotKey(Ref ref) override;
    void commit() override;
    bool answersLater() const override;
    Reach reach() const override;

    // Whether the portal opened no session and the fallback took over.
    bool hasFallenBack() const { return fallback_ != nullptr; }

private:
    struct Held {
        Request request;
        Ref inner = 0; // the registrar's own ref; 0 when it refused
    };

    HotKeyRegistrar& current() const;
    void fallBack();
    void wire(HotKeyRegistrar& registrar);

    std::unique_ptr<PortalHotKeys> portal_;
    Factory makeFallback_;
    std::unique_ptr<HotKeyRegistrar> fallback_;
    Ref nextRef_ = 1;
    std::map<Ref, Held> held_;
};

} // namespace mufflin::platform
