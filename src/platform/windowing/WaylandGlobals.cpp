/*
 * Binds the compositor's layer shell, wl_compositor and activation globals over Qt's Wayland
 * connection, once for the whole program. The first call to waylandGlobals() runs bind(), which
 * waits one roundtrip while onGlobal fills in the shared object. A global the compositor does not
 * announce stays unbound, so callers check each one as well as the result itself.
 */
#include "platform/windowing/WaylandGlobals.hpp"

#include "platform/Log.hpp"
#include "platform/windowing/LayerSurface.hpp"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"

#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mufflin::platform {

namespace {

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto* globals = static_cast<WaylandGlobals*>(data);
    // The first global of each kind is kept. Binding above the announced version is a protocol
    // error, hence the minimum: an offer of 5 binds the layer shell at 3, an offer of 2 at 2.
    if (!globals->shell && std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        globals->shell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, 3u)));
    else if (!globals->compositor && std::strcmp(interface, wl_compositor_interface.name) == 0)
        globals->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
    else if (!globals->activation && std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        globals->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1u));
}

// Does nothing, but has to exist: libwayland aborts when an event meets a null listener entry.
void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemoved};

WaylandGlobals* bind() {
    if (!isWayland() || !qGuiApp) return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (!display) return nullptr;
    auto* globals = new WaylandGlobals;
    globals->display = display;
    // A queue of its own lets the roundtrip dispatch these events without running Qt's handlers.
    // The registry is made through the wrapper so that it starts out on this queue; what is bound
    // from it inherits the queue.
    globals->queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), globals->queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &registryListener, globals);
    wl_display_roundtrip_queue(display, globals->queue);
    wl_registry_destroy(registry);
    const Logger log(QStringLiteral("Windows"));
    if (globals->shell)
        log.info(QStringLiteral("The compositor offers the layer shell: the volume overlay and the "
                                "pointer bubble float above the windows without the keyboard"));
    else
        log.notice(QStringLiteral("This Wayland desktop offers no layer shell: the volume overlay and "
                                  "the pointer bubble are not shown, as a window of theirs would take "
                                  "the keyboard"));
    return globals;
}

} // namespace

// A null result is kept too, so the first call must come after the QGuiApplication is made.
WaylandGlobals* waylandGlobals() {
    static WaylandGlobals* const bound = bind();
    return bound;
}

} // namespace mufflin::platform
