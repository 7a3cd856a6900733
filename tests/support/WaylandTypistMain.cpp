// The tests' typist under a Wayland compositor of their own: one window that wants the
// keyboard, and a hand that types, moves the pointer, clicks and turns the wheel through the
// compositor. The hand is KWin's fake input (org_kde_kwin_fake_input, which KWin offers to any
// client when its permission checks are off) or the wlroots compositors' virtual keyboard and
// virtual pointer. The virtual keyboard carries a full US keymap made the same way on every
// run, so every key sits at the keycode a real US keyboard gives it and a key typed for a
// window on XWayland matches the X11 grabs made for it. The typist counts the keys its own
// window receives, so a test sees every key that another window took instead.
//
// Arguments: "--no-window" keeps only the hand (a desktop with nothing but the program on
// it); "--screen WxH" tells the size of the screen, which the wlroots pointer's absolute moves
// are measured against. A compositor that offers neither hand gets the window alone, which
// answers every command with "cannot".
//
// It talks in lines. It prints "ready" once its window has the keyboard (without a window: once
// it has a hand), "leave" whenever the window loses it and "enter" when it comes back. For
// "type N MS" on its standard input it types N letters, one every MS milliseconds, then prints
// "typed N received M" once the keys have had half a second to arrive. These press and release
// for whichever window has the keyboard or lies under the pointer, and answer "sent" once the
// compositor has handled them:
//   key COMBO                  e.g. "key Return", "key ctrl+alt+m" (xkb key names; ctrl, alt,
//                              shift, super)
//   move X Y                   the pointer to that point of the screen
//   click X Y [BUTTON [COUNT]] left (the default), right or middle, COUNT times
//   wheel X Y DIRECTION [N]    N notches (1 by default) up, down, left or right
// A command it cannot do answers "cannot: COMMAND". It ends on "quit" or at the end of its
// input.
#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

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
    org_kde_kwin_fake_input* kwinHand = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    wl_surface* surface = nullptr;
    std::uint32_t capabilities = 0;
    bool wantsKeyboard = false;
    wl_keyboard* keyboard = nullptr;
    bool configured = false;
    bool shown = false;
    // The size the compositor asks for (0: the window's own choice), and the size drawn.
    int wantedWidth = 0, wantedHeight = 0;
    int width = 0, height = 0;
    bool focusedOnce = false;
    std::size_t received = 0;
};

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

// The keyboard is taken once the seat has one: a seat without (a headless compositor before a
// virtual keyboard exists) may not hand one out.
void takeKeyboard(Typist& typist) {
    if (!typist.wantsKeyboard || typist.keyboard || !(typist.capabilities & WL_SEAT_CAPABILITY_KEYBOARD))
        return;
    typist.keyboard = wl_seat_get_keyboard(typist.seat);
    wl_keyboard_add_listener(typist.keyboard, &keyboardListener, &typist);
}
void onCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    auto* typist = static_cast<Typist*>(data);
    typist->capabilities = capabilities;
    takeKeyboard(*typist);
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener seatListener{onCapabilities, onSeatName};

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
    else if (which == "wl_seat" && !typist->seat) {
        typist->seat = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
        wl_seat_add_listener(typist->seat, &seatListener, typist);
    } else if (which == "org_kde_kwin_fake_input" && version >= 4)
        typist->kwinHand = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
    else if (which == "zwp_virtual_keyboard_manager_v1")
        typist->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (which == "zwlr_virtual_pointer_manager_v1")
        typist->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{onGlobal, onGlobalRemoved};

void onPing(void*, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener shellListener{onPing};

// A plain slate-blue picture of the size asked for (320x200 when the window may choose), so a
// screenshot shows where the window is.
bool draw(Typist& typist) {
    const int width = typist.wantedWidth > 0 ? typist.wantedWidth : 320;
    const int height = typist.wantedHeight > 0 ? typist.wantedHeight : 200;
    const int stride = width * 4, size = stride * height;
    const int fd = memfd_create("typist", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) return false;
    auto* pixels =
        static_cast<std::uint32_t*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    if (pixels == MAP_FAILED) return false;
    std::fill(pixels, pixels + width * height, 0xff406080u);
    munmap(pixels, size);
    wl_shm_pool* pool = wl_shm_create_pool(typist.shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(typist.surface, buffer, 0, 0);
    wl_surface_damage(typist.surface, 0, 0, width, height);
    typist.width = width;
    typist.height = height;
    return true;
}

void onSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* typist = static_cast<Typist*>(data);
    xdg_surface_ack_configure(surface, serial);
    typist->configured = true;
    // A tiling compositor gives the window its tile, and a new size when another window shares
    // it: the window takes each at once, so the compositor need not wait for it.
    if (!typist->shown) return;
    const int width = typist->wantedWidth > 0 ? typist->wantedWidth : 320;
    const int height = typist->wantedHeight > 0 ? typist->wantedHeight : 200;
    if (width != typist->width || height != typist->height) draw(*typist);
    wl_surface_commit(typist->surface);
}
const xdg_surface_listener surfaceListener{onSurfaceConfigure};

void onToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
    auto* typist = static_cast<Typist*>(data);
    typist->wantedWidth = width;
    typist->wantedHeight = height;
}
void onToplevelClose(void*, xdg_toplevel*) {}
void onToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void onToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener toplevelListener{onToplevelConfigure, onToplevelClose, onToplevelBounds,
                                             onToplevelCapabilities};

bool showWindow(wl_display* display, Typist& typist) {
    typist.surface = wl_compositor_create_surface(typist.compositor);
    xdg_surface* role = xdg_wm_base_get_xdg_surface(typist.shell, typist.surface);
    xdg_surface_add_listener(role, &surfaceListener, &typist);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(role);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, &typist);
    xdg_toplevel_set_title(toplevel, "Typing target");
    xdg_toplevel_set_app_id(toplevel, "mufflin-test-typist");
    wl_surface_commit(typist.surface);
    while (!typist.configured)
        if (wl_display_dispatch(display) < 0) return false;
    if (!draw(typist)) return false;
    wl_surface_commit(typist.surface);
    typist.shown = true;
    return true;
}

int milliseconds(Clock::duration d) {
    return int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
}

// The hand: KWin's fake input, or the wlroots virtual keyboard and pointer.
class Hand {
public:
    Hand(Typist& typist, int screenWidth, int screenHeight)
        : typist_(typist), screenWidth_(screenWidth), screenHeight_(screenHeight) {
        xkb_ = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        if (xkb_) keymap_ = xkb_keymap_new_from_names(xkb_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        if (keymap_) state_ = xkb_state_new(keymap_);
        if (typist.kwinHand) {
            org_kde_kwin_fake_input_authenticate(typist.kwinHand, "Mufflin tests",
                                                 "types into its own window");
        } else if (typist.keyboards && typist.pointers && typist.seat && keymap_) {
            keyboard_ =
                zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(typist.keyboards, typist.seat);
            pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(typist.pointers, typist.seat);
            char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
            const std::size_t size = std::strlen(text) + 1;
            const int fd = memfd_create("keymap", MFD_CLOEXEC);
            if (fd >= 0 && ftruncate(fd, off_t(size)) == 0) {
                void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (map != MAP_FAILED) {
                    std::memcpy(map, text, size);
                    munmap(map, size);
                    zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                                   std::uint32_t(size));
                }
                close(fd);
            }
            std::free(text);
        }
    }

    bool exists() const { return typist_.kwinHand || (keyboard_ && pointer_); }

    void key(std::uint32_t code, bool pressed) {
        const std::uint32_t state = pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED;
        if (typist_.kwinHand) {
            org_kde_kwin_fake_input_keyboard_key(typist_.kwinHand, code, state);
            return;
        }
        zwp_virtual_keyboard_v1_key(keyboard_, now(), code, state);
        // The compositor hands the modifiers on as the keyboard states them.
        xkb_state_update_key(state_, code + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
        zwp_virtual_keyboard_v1_modifiers(keyboard_,
                                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }

    // The keys of "ctrl+alt+m": the modifiers' codes first, then the key's; empty when a name is
    // unknown.
    std::vector<std::uint32_t> combo(const std::string& text) const {
        std::vector<std::uint32_t> codes;
        std::stringstream parts(text);
        for (std::string part; std::getline(parts, part, '+');) {
            if (part == "ctrl")
                codes.push_back(KEY_LEFTCTRL);
            else if (part == "alt")
                codes.push_back(KEY_LEFTALT);
            else if (part == "shift")
                codes.push_back(KEY_LEFTSHIFT);
            else if (part == "super")
                codes.push_back(KEY_LEFTMETA);
            else {
                bool shifted = false;
                const std::uint32_t code = codeOf(part, shifted);
                if (!code) return {};
                if (shifted) codes.push_back(KEY_LEFTSHIFT);
                codes.push_back(code);
            }
        }
        return codes;
    }

    void moveTo(int x, int y) {
        if (typist_.kwinHand) {
            org_kde_kwin_fake_input_pointer_motion_absolute(typist_.kwinHand, wl_fixed_from_int(x),
                                                            wl_fixed_from_int(y));
            return;
        }
        zwlr_virtual_pointer_v1_motion_absolute(pointer_, now(), std::uint32_t(std::max(0, x)),
                                                std::uint32_t(std::max(0, y)), std::uint32_t(screenWidth_),
                                                std::uint32_t(screenHeight_));
        zwlr_virtual_pointer_v1_frame(pointer_);
    }

    void button(std::uint32_t code, bool pressed) {
        const std::uint32_t state =
            pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
        if (typist_.kwinHand) {
            org_kde_kwin_fake_input_button(typist_.kwinHand, code, state);
            return;
        }
        zwlr_virtual_pointer_v1_button(pointer_, now(), code, state);
        zwlr_virtual_pointer_v1_frame(pointer_);
    }

    // One notch as a wheel makes it: 15 degrees, positive down or right.
    void notch(std::uint32_t axis, int direction) {
        const wl_fixed_t value = wl_fixed_from_int(15 * direction);
        if (typist_.kwinHand) {
            org_kde_kwin_fake_input_axis(typist_.kwinHand, axis, value);
            return;
        }
        zwlr_virtual_pointer_v1_axis_source(pointer_, WL_POINTER_AXIS_SOURCE_WHEEL);
        zwlr_virtual_pointer_v1_axis_discrete(pointer_, now(), axis, value, direction);
        zwlr_virtual_pointer_v1_frame(pointer_);
    }

private:
    std::uint32_t codeOf(const std::string& name, bool& shifted) const {
        xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
        if (sym == XKB_KEY_NoSymbol || !keymap_) return 0;
        for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap_); code <= xkb_keymap_max_keycode(keymap_);
             ++code)
            for (xkb_level_index_t level = 0; level < 2; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(keymap_, code, 0, level, &syms);
                if (std::find(syms, syms + std::max(count, 0), sym) != syms + std::max(count, 0)) {
                    shifted = level == 1;
                    return code - 8;
                }
            }
        return 0;
    }

    // An event's time, on the monotonic clock in milliseconds as input devices stamp theirs. sway
    // stamps an event that comes with none (0) itself, on that clock: on another, a later click
    // would seem to come before it, and a toolkit would take the two for a double click.
    static std::uint32_t now() {
        return std::uint32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
    }

    Typist& typist_;
    int screenWidth_, screenHeight_;
    xkb_context* xkb_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

// Does one of the commands that answer "sent"; false when it is not one it can do.
bool act(Hand& hand, const std::string& command) {
    std::istringstream words(command);
    std::string verb;
    words >> verb;
    if (verb == "key") {
        std::string text;
        words >> text;
        const std::vector<std::uint32_t> codes = hand.combo(text);
        if (codes.empty()) return false;
        for (const std::uint32_t code : codes)
            hand.key(code, true);
        for (auto code = codes.rbegin(); code != codes.rend(); ++code)
            hand.key(*code, false);
        return true;
    }
    int x = 0, y = 0;
    if (!(words >> x >> y)) return false;
    if (verb == "move") {
        hand.moveTo(x, y);
        return true;
    }
    if (verb == "click") {
        std::string which = "left";
        int count = 1;
        words >> which >> count;
        const std::uint32_t button = which == "left"     ? BTN_LEFT
                                     : which == "right"  ? BTN_RIGHT
                                     : which == "middle" ? BTN_MIDDLE
                                                         : 0;
        if (!button || count < 1) return false;
        hand.moveTo(x, y);
        for (int i = 0; i < count; ++i) {
            hand.button(button, true);
            hand.button(button, false);
        }
        return true;
    }
    if (verb == "wheel") {
        std::string direction;
        int notches = 1;
        words >> direction >> notches;
        const bool vertical = direction == "up" || direction == "down";
        const int sign = direction == "down" || direction == "right" ? 1 : -1;
        if ((!vertical && direction != "left" && direction != "right") || notches < 1) return false;
        hand.moveTo(x, y);
        for (int i = 0; i < notches; ++i)
            hand.notch(vertical ? WL_POINTER_AXIS_VERTICAL_SCROLL : WL_POINTER_AXIS_HORIZONTAL_SCROLL, sign);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    bool window = true;
    int screenWidth = 1920, screenHeight = 1080;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--no-window") window = false;
        if (argument == "--screen" && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &screenWidth, &screenHeight);
    }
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
    // Without a hand (GNOME Shell offers none to clients) the window still counts the keys that
    // the test sends another way.
    Hand hand(typist, screenWidth, screenHeight);
    if (!hand.exists() && !window) {
        say("the compositor offers no fake input, nor a virtual keyboard and pointer");
        return 3;
    }
    xdg_wm_base_add_listener(typist.shell, &shellListener, &typist);
    if (window) {
        typist.wantsKeyboard = true;
        wl_display_roundtrip(display);
        takeKeyboard(typist);
        if (!showWindow(display, typist)) {
            say("no window");
            return 2;
        }
    } else {
        wl_display_roundtrip(display);
        say("ready");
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
                if (command == "quit") return 0;
                if (!hand.exists()) {
                    say("cannot: " + command);
                } else if (std::sscanf(command.c_str(), "type %d %d", &toType, &gap) == 2) {
                    typed = 0;
                    receivedBefore = typist.received;
                    nextKey = Clock::now();
                } else if (act(hand, command)) {
                    // Answered once the compositor has handled it.
                    if (wl_display_roundtrip(display) < 0) {
                        say("the compositor went away");
                        return 2;
                    }
                    say("sent");
                } else {
                    say("cannot: " + command);
                }
            }
        }
        const Clock::time_point now = Clock::now();
        if (typed < toType && now >= nextKey) {
            const std::uint32_t key = letters[typed % std::size(letters)];
            hand.key(key, true);
            hand.key(key, false);
            nextKey = now + std::chrono::milliseconds(gap);
            if (++typed == toType) {
                reportDue = true;
                reportAt = now + std::chrono::milliseconds(500);
            }
        }
        if (reportDue && Clock::now() >= reportAt) {
            reportDue = false;
            // Whatever the compositor did with the keys, it has done once it answers: a busy
            // compositor may take longer than the half second.
            if (wl_display_roundtrip(display) < 0) {
                say("the compositor went away");
                return 2;
            }
            say("typed " + std::to_string(toType) + " received " +
                std::to_string(typist.received - receivedBefore));
        }
    }
}
