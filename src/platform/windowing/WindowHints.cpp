/*
 * Translates a WindowBehaviour into EWMH hints and writes them as properties over Qt's own xcb
 * connection. ewmhHints() is plain computation and needs no display, while applyHints() and
 * isCompositing() talk to the X server and first check that Qt runs on xcb. applyHints() writes
 * the extra states and the desktop; it does not touch windowType or staysOnTop.
 */
#include "platform/windowing/WindowHints.hpp"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <vector>

namespace mufflin::platform {

// A floating window that is transient and on all spaces gets staysOnTop, desktop 0xFFFFFFFF and
// the states sticky, skip-taskbar, skip-pager in that order. The order matters because EwmhHints
// compares its state list item by item.
EwmhHints ewmhHints(const WindowBehaviour& behaviour) {
    EwmhHints hints;
    hints.windowType = QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY");
    hints.staysOnTop = behaviour.level != WindowLevel::normal || behaviour.fullScreenAuxiliary;
    if (behaviour.allSpaces) {
        hints.extraStates << QStringLiteral("_NET_WM_STATE_STICKY");
        hints.desktop = 0xFFFFFFFFu;
    }
    if (behaviour.transient)
        hints.extraStates << QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")
                          << QStringLiteral("_NET_WM_STATE_SKIP_PAGER");
    return hints;
}

bool isX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

namespace {

// Null without an application object or when Qt runs on another platform; callers check for it.
xcb_connection_t* connection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's reply, one round trip per name. The 0 asks the server to create an atom
// it does not have, so XCB_ATOM_NONE here means that the request failed.
xcb_atom_t atom(xcb_connection_t* c, const QString& name) {
    const QByteArray latin = name.toLatin1();
    auto cookie = xcb_intern_atom(c, 0, std::uint16_t(latin.size()), latin.constData());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return result;
}

} // namespace

void applyHints(QWindow& window, const EwmhHints& hints) {
    if (!isX11()) return;
    xcb_connection_t* c = connection();
    if (!c) return;
    // winId() creates the native window if there is none yet, which gives the properties something
    // to sit on before the first show.
    const auto id = xcb_window_t(window.winId());
    // Qt merges its own states into what the property holds when it maps the window.
    std::vector<xcb_atom_t> states;
    for (const QString& name : hints.extraStates)
        states.push_back(atom(c, name));
    const xcb_atom_t stateAtom = atom(c, QStringLiteral("_NET_WM_STATE"));
    // Replacing or deleting the whole property keeps states from an earlier call from lingering.
    // The desktop below is handled the same way.
    if (states.empty())
        xcb_delete_property(c, id, stateAtom);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, stateAtom, XCB_ATOM_ATOM, 32,
                            std::uint32_t(states.size()), states.data());
    const xcb_atom_t desktopAtom = atom(c, QStringLiteral("_NET_WM_DESKTOP"));
    if (hints.desktop)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, desktopAtom, XCB_ATOM_CARDINAL, 32, 1,
                            &*hints.desktop);
    else
        xcb_delete_property(c, id, desktopAtom);
    // xcb buffers requests; this sends them now.
    xcb_flush(c);
}

bool isCompositing() {
    if (!isX11()) return false;
    xcb_connection_t* c = connection();
    if (!c) return false;
    const xcb_atom_t selection = atom(c, QStringLiteral("_NET_WM_CM_S0"));
    // Interning failed, so there is no selection to ask about.
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    // A running compositing manager holds this selection. No owner and no reply both count as not
    // compositing.
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    return owned;
}

} // namespace mufflin::platform
