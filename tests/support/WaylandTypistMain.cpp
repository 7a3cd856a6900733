// The tests' typist under a Wayland compositor of their own: one window that wants the
// keyboard, and a hand that types into it through the compositor's fake input
// (org_kde_kwin_fake_input, which KWin offers to any client when its permission checks are
// off). It counts the keys its own window receives, so a test sees every key that another
// window took instead.
//
// It talks in lines. It prints "ready" once its window has the keyboard, "leave" whenever the
// window loses it and "enter" when it comes back, and for "type N MS" on its standard input it
// types N letters, one every MS milliseconds, then prints "typed N received M" once the keys
// have had half a second to arrive. "return" and "escape" press Return and Esc for whichever
// window has the keyboard, and "click X Y" clicks at that point of the screen. It ends on "quit" or at the
// end of its input.
#include "fake-input-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Typist {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_seat* seat = nullptr;
    org_kde_kwin_fake_input* hand = nullptr;
    bool configured = false;
    bool focusedOnce = false;
    std::size_t received = 0;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto* typist = static_cast<Typist*>(data);
    const std::string which = interface;
    if (which == "wl_compositor")
        typist->compositor =
            static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (which == "wl_shm")
        typist->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (which == "xdg_wm_base")
        typist->shell =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (which == "wl_seat")
        typist->seat = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
    else if (which == "org_kde_kwin_fake_input" && version >= 4)
        typist->hand = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{onGlobal, onGlobalRemoved};

void onPing(void*, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener shellListener{onPing};

void onSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<Typist*>(data)->configured = true;
}
const xdg_surface_listener surfaceListener{onSurfaceConfigure};

void onToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void onToplevelClose(void*, xdg_toplevel*) {}
void onToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void onToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener{onToplevelConfigure, onToplevelClose, onToplevelBounds,
                                             onToplevelCapabilities};

void onKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
    close(fd);
}
void onEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {
    auto* typist = static_cast<Typist*>(data);
    say(typist->focusedOnce ? "enter" : "ready");
    typist->focusedOnce = true;
}
void onLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {
    say("leave");
}
void onKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t state) {
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) ++static_cast<Typist*>(data)->received;
}
void onModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                 std::uint32_t) {}
void onRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener keyboardListener{onKeymap, onEnter, onLeave, onKey, onModifiers, onRepeatInfo};

// A plain slate-blue window, so a screenshot shows where it is.
bool showWindow(wl_display* display, Typist& typist) {
    wl_surface* surface = wl_compositor_create_surface(typist.compositor);
    xdg_surface* role = xdg_wm_base_get_xdg_surface(typist.shell, surface);
    xdg_surface_add_listener(role, &surfaceListener, &typist);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(role);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, &typist);
    xdg_toplevel_set_title(toplevel, "Typing target");
    wl_surface_commit(surface);
    while (!typist.configured)
        if (wl_display_dispatch(display) < 0) return false;
    const int width = 320, height = 200, stride = width * 4, size = stride * height;
    const int fd = memfd_create("typist", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) return false;
    auto* pixels =
        static_cast<std::uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (pixels == MAP_FAILED) return false;
    std::fill(pixels, pixels + width * height, 0xff406080u);
    wl_shm_pool* pool = wl_shm_create_pool(typist.shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    wl_surface_commit(surface);
    return true;
}

int milliseconds(Clock::duration d) {
    return int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
}

} // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        say("no compositor");
        return 2;
    }
    Typist typist;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &typist);
    wl_display_roundtrip(display);
    if (!typist.compositor || !typist.shm || !typist.shell || !typist.seat) {
        say("the compositor lacks a window, a seat or shared memory");
        return 2;
    }
    if (!typist.hand) {
        say("the compositor offers no fake input");
        return 3;
    }
    org_kde_kwin_fake_input_authenticate(typist.hand, "Mufflin tests", "types into its own window");
    xdg_wm_base_add_listener(typist.shell, &shellListener, &typist);
    wl_keyboard* keyboard = wl_seat_get_keyboard(typist.seat);
    wl_keyboard_add_listener(keyboard, &keyboardListener, &typist);
    if (!showWindow(display, typist)) {
        say("no window");
        return 2;
    }

    static constexpr std::uint32_t letters[] = {KEY_A, KEY_S, KEY_D, KEY_F, KEY_J, KEY_K, KEY_L};
    std::string input;
    int toType = 0, typed = 0, gap = 0;
    std::size_t receivedBefore = 0;
    Clock::time_point nextKey, reportAt;
    bool reportDue = false;
    for (;;) {
        wl_display_flush(display);
        int timeout = -1;
        if (typed < toType)
            timeout = milliseconds(nextKey - Clock::now());
        else if (reportDue)
            timeout = milliseconds(reportAt - Clock::now());
        pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0) return 2;
        if ((fds[0].revents & POLLIN) && wl_display_dispatch(display) < 0) {
            say("the compositor went away");
            return 2;
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char chunk[256];
            const ssize_t read = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (read <= 0) return 0;
            input.append(chunk, std::size_t(read));
            for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
                const std::string command = input.substr(0, end);
                input.erase(0, end + 1);
                int x = 0, y = 0;
                if (command == "quit") return 0;
                if (command == "return" || command == "escape") {
                    const std::uint32_t key = command == "return" ? KEY_ENTER : KEY_ESC;
                    org_kde_kwin_fake_input_keyboard_key(typist.hand, key, WL_KEYBOARD_KEY_STATE_PRESSED);
                    org_kde_kwin_fake_input_keyboard_key(typist.hand, key, WL_KEYBOARD_KEY_STATE_RELEASED);
                }
                if (std::sscanf(command.c_str(), "click %d %d", &x, &y) == 2) {
                    org_kde_kwin_fake_input_pointer_motion_absolute(typist.hand, wl_fixed_from_int(x),
                                                                    wl_fixed_from_int(y));
                    org_kde_kwin_fake_input_button(typist.hand, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
                    org_kde_kwin_fake_input_button(typist.hand, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
                }
                if (std::sscanf(command.c_str(), "type %d %d", &toType, &gap) == 2) {
                    typed = 0;
                    receivedBefore = typist.received;
                    nextKey = Clock::now();
                }
            }
        }
        const Clock::time_point now = Clock::now();
        if (typed < toType && now >= nextKey) {
            const std::uint32_t key = letters[typed % std::size(letters)];
            org_kde_kwin_fake_input_keyboard_key(typist.hand, key, WL_KEYBOARD_KEY_STATE_PRESSED);
            org_kde_kwin_fake_input_keyboard_key(typist.hand, key, WL_KEYBOARD_KEY_STATE_RELEASED);
            nextKey = now + std::chrono::milliseconds(gap);
            if (++typed == toType) {
                reportDue = true;
                reportAt = now + std::chrono::milliseconds(500);
            }
        }
        if (reportDue && Clock::now() >= reportAt) {
            reportDue = false;
            say("typed " + std::to_string(toType) + " received " +
                std::to_string(typist.received - receivedBefore));
        }
    }
}
