#pragma once
// X11HotKeys: global shortcuts as passive key grabs on the X root window, on a connection
// of its own. Each combination is grabbed four times, also with Caps Lock and Num Lock, so
// that a shortcut works whichever of the two is on, and each grab is checked at once: a
// combination another client holds comes back as HotKeyRegistrar::inUse. A stored key
// becomes an X keycode through KeyTable; Ctrl and Shift are the core modifiers, Alt and
// Super the ModN bits the server's modifier map gives Alt_L and Super_L (read again when
// the keymap changes). Holding a combination down fires it once: the server is asked for
// detectable auto-repeat, and a press of a key still held is dropped.
//
// Under a Wayland session without XWayland (or with no X display at all) there is nothing
// to grab from: every registration ends with HotKeyRegistrar::unavailable and the reason is
// logged once. Under XWayland, grabs only see keys while an X window has the focus.
//
// Owned by HotKeys; main thread. Presses arrive from the event loop (a socket notifier on
// the connection).

#include "platform/Log.hpp"
#include "platform/hotkeys/HotKeyRegistrar.hpp"

#include <QByteArray>
#include <QObject>

#include <memory>
#include <set>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace mufflin::platform {

class X11HotKeys final : public QObject, public HotKeyRegistrar {
    Q_OBJECT
public:
    // The server of `display`, or of DISPLAY when it is empty; XWayland under a Wayland
    // session.
    explicit X11HotKeys(const QByteArray& display = {}, bool underWayland = false, QObject* parent = nullptr);
    ~X11HotKeys() override;

    bool isAvailable() const { return connection_ != nullptr; }
    // Every app on an X server of its own, the X11 apps alone through XWayland, none
    // without a connection.
    Reach reach() const override;

    Registration registerHotKey(const Request& request) override;
    void unregisterHotKey(Ref ref) override;

    // Waits until the server has answered everything sent so far, then hands out the
    // presses that arrived meanwhile. Tests use it in place of the event loop.
    void sync();

private:
    struct Grab {
        quint8 keycode;
        quint16 modifiers;
        quint32 number;
    };

    void readKeymap();
    bool hasSymbols(quint32 keycode) const;
    std::vector<quint16> lockVariants() const;
    void ungrab(const Grab& grab);
    void readEvents();
    // One event off the connection.
    void handle(const void* event);
    void lost();

    Logger logger_{QStringLiteral("HotKeys")};
    xcb_connection_t* connection_ = nullptr;
    bool underWayland_ = false;
    quint32 root_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;

    // The keymap as last read.
    quint32 minKeycode_ = 0;
    quint32 maxKeycode_ = 0;
    int symbolsPerKeycode_ = 0;
    std::vector<quint32> symbols_;
    quint16 altMask_ = 0;
    quint16 superMask_ = 0;
    quint16 numLockMask_ = 0;

    Ref nextRef_ = 1;
    std::map<Ref, Grab> grabs_;
    std::set<quint8> held_;
};

} // namespace mufflin::platform
