#include "platform/windowing/WindowActivation.hpp"

#include "platform/windowing/LayerSurface.hpp"
#include "platform/windowing/WaylandGlobals.hpp"
#include "platform/windowing/WindowHints.hpp"

#include "xdg-activation-v1-client-protocol.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qwindowsysteminterface.h>

#include <wayland-client.h>
#include <xcb/xcb.h>

#include <cstdint>

namespace mufflin::platform {

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, std::uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

// Qt writes its connection's time as the window's user time when it maps the window; that is
// the time of the last event Mufflin received, older than the click in the tray. The X
// server's time now stands for that click.
void takeServerTimeAsUserTime(QWindow& window) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!native || !screen) return;
    const auto now =
        std::uint32_t(reinterpret_cast<quintptr>(native->nativeResourceForScreen("gettimestamp", screen)));
    using SetTime = void (*)(QScreen*, std::uint32_t);
    // Qt hands its functions out under one generic type.
    auto setAppTime = reinterpret_cast<SetTime>(
        reinterpret_cast<void (*)()>(native->nativeResourceFunctionForScreen("setapptime")));
    if (now && setAppTime) setAppTime(screen, now);
}

} // namespace

void prepareActivation(QWindow& window, const QString& token) {
    if (!isX11()) return;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t startupId = atom(c, "_NET_STARTUP_ID");
    // A token is good for one window only: none stays from an earlier opening.
    if (token.isEmpty()) {
        xcb_delete_property(c, id, startupId);
    } else {
        const QByteArray utf8 = token.toUtf8();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, startupId, atom(c, "UTF8_STRING"), 8,
                            std::uint32_t(utf8.size()), utf8.constData());
    }
    xcb_flush(c);
    takeServerTimeAsUserTime(window);
}

bool activationWaitsForFirstFrame(const QString& token) {
    const WaylandGlobals* globals = token.isEmpty() ? nullptr : waylandGlobals();
    return globals && globals->activation;
}

void activate(QWindow& window, const QString& token) {
    const WaylandGlobals* globals = token.isEmpty() ? nullptr : waylandGlobals();
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* surface = globals && globals->activation && native
                        ? static_cast<wl_surface*>(native->nativeResourceForWindow("surface", &window))
                        : nullptr;
    if (!surface) {
        // Qt's own way under Wayland asks for a token with the surface of the window it
        // takes to have the keyboard. A window the compositor has just closed (its native
        // window gone, its keyboard leave not yet read) may still be that one, and Qt would
        // crash on it: the stale focus is let go, and the compositor, which gives a newly
        // shown window the keyboard anyway, is not asked this time.
        if (QWindow* focus = QGuiApplication::focusWindow(); focus && !focus->handle()) {
            QWindowSystemInterface::handleWindowActivated(nullptr);
            return;
        }
        window.requestActivate();
        return;
    }
    xdg_activation_v1_activate(globals->activation, token.toUtf8().constData(), surface);
    wl_display_flush(globals->display);
}

} // namespace mufflin::platform
