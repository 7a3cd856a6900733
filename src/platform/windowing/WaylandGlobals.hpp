#pragma once
// WaylandGlobals: what Mufflin binds for itself on Qt's Wayland connection (the layer shell,
// the compositor for input regions, xdg-activation), on an event queue of its own so that its
// answers never run inside Qt's dispatch. Bound once, on first use, and kept to the program's
// end, as Qt's connection is. Internal to the windowing layer (LayerSurface, WindowActivation).
// Main thread.

struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct xdg_activation_v1;
struct zwlr_layer_shell_v1;

namespace mufflin::platform {

struct WaylandGlobals {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    zwlr_layer_shell_v1* shell = nullptr;
    wl_compositor* compositor = nullptr; // for input regions
    xdg_activation_v1* activation = nullptr;
};

// The globals on Qt's connection; null off Wayland.
WaylandGlobals* waylandGlobals();

} // namespace mufflin::platform
