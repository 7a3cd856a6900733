#include "platform/windowing/LayerSurface.hpp"

#include "platform/Log.hpp"
#include "platform/windowing/DesktopMap.hpp"
#include "platform/windowing/WaylandGlobals.hpp"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <algorithm>

namespace mufflin::platform {

bool isWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

namespace {

using Globals = WaylandGlobals;

const Logger& windowsLog() {
    static const Logger logger(QStringLiteral("Windows"));
    return logger;
}

QPlatformNativeInterface* nativeInterface() {
    return qGuiApp ? QGuiApplication::platformNativeInterface() : nullptr;
}

Globals* globals() {
    return waylandGlobals();
}

} // namespace

struct LayerSurface::Role {
    zwlr_layer_surface_v1* layer = nullptr;
    QSize size;
    bool configured = false;
    bool closed = false;

    static void onConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                            std::uint32_t) {
        zwlr_layer_surface_v1_ack_configure(layer, serial);
        static_cast<Role*>(data)->configured = true;
    }
    static void onClosed(void* data, zwlr_layer_surface_v1*) { static_cast<Role*>(data)->closed = true; }
    static constexpr zwlr_layer_surface_v1_listener listener{onConfigure, onClosed};
};

bool LayerSurface::isAvailable() {
    const Globals* bound = globals();
    return bound && bound->shell;
}

LayerSurface::LayerSurface(QWindow& window) : window_(window) {
    window_.setFlag(Qt::BypassWindowManagerHint, true);
}

LayerSurface::~LayerSurface() {
    unmap();
}

bool LayerSurface::map(const QRect& frame) {
    unmap();
    Globals* bound = globals();
    QPlatformNativeInterface* native = nativeInterface();
    if (!bound || !bound->shell || !native) return false;
    auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", &window_));
    if (!surface) return false;
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    auto* output =
        screen ? static_cast<wl_output*>(native->nativeResourceForScreen("output", screen)) : nullptr;

    role_ = std::make_unique<Role>();
    role_->layer = zwlr_layer_shell_v1_get_layer_surface(bound->shell, surface, output,
                                                         ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "mufflin");
    zwlr_layer_surface_v1_add_listener(role_->layer, &Role::listener, role_.get());
    zwlr_layer_surface_v1_set_keyboard_interactivity(role_->layer,
                                                     ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // Placed in the area the desktop's bars leave free: the compositor keeps the surface out
    // of their zones, measuring its margins from that area's corner (place()).
    zwlr_layer_surface_v1_set_exclusive_zone(role_->layer, 0);
    zwlr_layer_surface_v1_set_anchor(role_->layer,
                                     ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    surface_ = surface;
    place(frame);
    applyInputRegion();
    wl_surface_commit(surface);
    // Qt draws the first frame when the event loop next runs; the compositor's first
    // configure has to be acknowledged before a buffer is attached. It answers a commit
    // before the round trip's end.
    wl_display_roundtrip_queue(bound->display, bound->queue);
    if (!role_->configured) {
        windowsLog().error(QStringLiteral("The compositor refused a layer surface"));
        unmap();
        return false;
    }
    return true;
}

void LayerSurface::unmap() {
    if (!role_) return;
    if (role_->layer) zwlr_layer_surface_v1_destroy(role_->layer);
    role_.reset();
    surface_ = nullptr;
    if (Globals* bound = globals()) wl_display_flush(bound->display);
}

void LayerSurface::setFrame(const QRect& frame) {
    Globals* bound = globals();
    if (!role_ || !bound) return;
    wl_display_dispatch_queue_pending(bound->display, bound->queue);
    if (role_->closed) return;
    const bool resized = frame.size() != role_->size;
    place(frame);
    wl_surface_commit(static_cast<wl_surface*>(surface_));
    // A new size comes back in a configure, acknowledged before Qt draws at that size.
    if (resized)
        wl_display_roundtrip_queue(bound->display, bound->queue);
    else
        wl_display_flush(bound->display);
}

void LayerSurface::setClickThrough(bool through) {
    if (clickThrough_ == through) return;
    clickThrough_ = through;
    if (!role_) return;
    applyInputRegion();
    wl_surface_commit(static_cast<wl_surface*>(surface_));
    if (Globals* bound = globals()) wl_display_flush(bound->display);
}

void LayerSurface::place(const QRect& frame) {
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    // The frame was placed in the screen's visible area; where that area is all the screen as
    // far as Mufflin knows, a bar the compositor knows of moves the surface below it.
    const DesktopMap desktop = DesktopMap::current();
    const auto index = desktop.indexOf(screen);
    const QPoint origin = index    ? desktop.qtScreens()[*index].available.topLeft().toPoint()
                          : screen ? screen->geometry().topLeft()
                                   : QPoint();
    role_->size = frame.size();
    zwlr_layer_surface_v1_set_size(role_->layer, std::uint32_t(std::max(1, frame.width())),
                                   std::uint32_t(std::max(1, frame.height())));
    zwlr_layer_surface_v1_set_margin(role_->layer, std::max(0, frame.y() - origin.y()), 0, 0,
                                     std::max(0, frame.x() - origin.x()));
}

void LayerSurface::applyInputRegion() {
    Globals* bound = globals();
    auto* surface = static_cast<wl_surface*>(surface_);
    if (!bound || !bound->compositor || !surface) return;
    if (!clickThrough_) {
        wl_surface_set_input_region(surface, nullptr);
        return;
    }
    // An empty region: every press goes to what lies below.
    wl_region* none = wl_compositor_create_region(bound->compositor);
    wl_surface_set_input_region(surface, none);
    wl_region_destroy(none);
}

} // namespace mufflin::platform
