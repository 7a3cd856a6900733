// The compositor's list of windows as KWin tells it (org_kde_plasma_window_management), from a
// compositor of the test's own in this process: each window's app id, process and whether it is
// active, its end; and every event the protocol file knows, sent with any arguments, reaches a
// connection that reads only a few of them and ends nothing.
#include "platform/windowing/WaylandToplevels.hpp"

#include "support/Patience.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <wayland-server-core.h>

#include <cstring>
#include <functional>
#include <vector>

extern "C" {
extern const wl_interface org_kde_plasma_window_management_interface;
extern const wl_interface org_kde_plasma_window_interface;
}

namespace mufflin {
namespace {

using platform::Toplevel;

const wl_interface* const managerInterface = &org_kde_plasma_window_management_interface;
const wl_interface* const windowInterface = &org_kde_plasma_window_interface;

// Sends an event of the resource's interface by name, with these arguments.
void send(wl_resource* resource, const wl_interface* interface, const char* name,
          std::vector<wl_argument> arguments = {}) {
    for (int opcode = 0; opcode < interface->event_count; ++opcode)
        if (std::strcmp(interface->events[opcode].name, name) == 0)
            return wl_resource_post_event_array(resource, opcode, arguments.data());
    ADD_FAILURE() << "no event " << name;
}

// Sends every event of the resource's interface once but the one left out, with arguments its
// signature allows: what a compositor of a newer protocol than the code knows may send.
void sendEveryEvent(wl_resource* resource, const wl_interface* interface, const char* leftOut = "") {
    static const char text[] = "x";
    static wl_array empty{};
    for (int opcode = 0; opcode < interface->event_count; ++opcode) {
        if (std::strcmp(interface->events[opcode].name, leftOut) == 0) continue;
        std::vector<wl_argument> arguments;
        for (const char* type = interface->events[opcode].signature; *type; ++type) {
            wl_argument argument{};
            switch (*type) {
            case 's':
                argument.s = text;
                break;
            case 'a':
                argument.a = &empty;
                break;
            case 'i':
            case 'u':
            case 'f':
            case 'o':
                argument.u = 0;
                break; // a nullable object: none
            default:
                continue; // a version, '?'
            }
            arguments.push_back(argument);
        }
        wl_resource_post_event_array(resource, opcode, arguments.data());
    }
}

// Serves the list of windows to the clients that bind it, on a socket in XDG_RUNTIME_DIR, and
// runs on this thread's event loop.
class FakePlasmaCompositor {
public:
    FakePlasmaCompositor() : display_(wl_display_create()) {
        if (const char* socket = wl_display_add_socket_auto(display_)) socket_ = QString::fromUtf8(socket);
        wl_global_create(display_, &org_kde_plasma_window_management_interface,
                         org_kde_plasma_window_management_interface.version, this,
                         &FakePlasmaCompositor::bind);
        notifier_ = std::make_unique<QSocketNotifier>(
            wl_event_loop_get_fd(wl_display_get_event_loop(display_)), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { pump(); });
    }
    ~FakePlasmaCompositor() {
        notifier_.reset();
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
    }

    QString socket() const { return socket_; }
    void pump() {
        wl_event_loop_dispatch(wl_display_get_event_loop(display_), 0);
        wl_display_flush_clients(display_);
    }
    // Runs both ends until the condition holds.
    bool waitUntil(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(test::kPatienceMs);
        while (!condition()) {
            if (deadline.hasExpired()) return false;
            pump();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    wl_resource* manager = nullptr;
    std::vector<wl_resource*> windows; // asked for by the client, in order
    std::uint32_t nextWindow = 1;

private:
    static void bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        auto* self = static_cast<FakePlasmaCompositor*>(data);
        self->manager =
            wl_resource_create(client, &org_kde_plasma_window_management_interface, int(version), id);
        wl_resource_set_dispatcher(self->manager, &FakePlasmaCompositor::request, self, self, nullptr);
    }
    static int request(const void* data, void* target, std::uint32_t, const wl_message* message,
                       wl_argument* arguments) {
        auto* self = const_cast<FakePlasmaCompositor*>(static_cast<const FakePlasmaCompositor*>(data));
        auto* resource = static_cast<wl_resource*>(target);
        if (std::strcmp(message->name, "get_window") == 0) {
            wl_resource* window =
                wl_resource_create(wl_resource_get_client(resource), &org_kde_plasma_window_interface,
                                   wl_resource_get_version(resource), arguments[0].n);
            wl_resource_set_dispatcher(
                window, &FakePlasmaCompositor::request, self, self, [](wl_resource* gone) {
                    auto* owner = static_cast<FakePlasmaCompositor*>(wl_resource_get_user_data(gone));
                    std::erase(owner->windows, gone);
                });
            self->windows.push_back(window);
        } else if (std::strcmp(message->name, "destroy") == 0) {
            wl_resource_destroy(resource);
        }
        return 0;
    }

    wl_display* display_;
    QString socket_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// An environment variable set for the test's scope.
struct Setting {
    Setting(const char* name, const QByteArray& value) : name(name), saved(qgetenv(name)) {
        qputenv(name, value);
    }
    ~Setting() { qputenv(name, saved); }
    const char* name;
    QByteArray saved;
};

TEST(WaylandToplevelsTest, KWinsWindowsAreReadAndEveryEventOfItsProtocolIsTakenInStride) {
    QTemporaryDir runtime;
    const Setting runtimeFolder("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    FakePlasmaCompositor compositor;
    ASSERT_FALSE(compositor.socket().isEmpty());
    const Setting display("WAYLAND_DISPLAY", compositor.socket().toUtf8());
    platform::WaylandToplevels toplevels;

    ASSERT_TRUE(compositor.waitUntil([&] { return compositor.manager && toplevels.isAvailable(); }));
    // The manager's own events, then a window: the client asks for it.
    sendEveryEvent(compositor.manager, managerInterface, "window");
    send(compositor.manager, managerInterface, "window", {wl_argument{.u = 7}});
    ASSERT_TRUE(compositor.waitUntil([&] { return compositor.windows.size() == 1; }));
    wl_resource* window = compositor.windows[0];
    // Every event once, then what the list reads; a window is listed once its first state is whole.
    sendEveryEvent(window, windowInterface, "unmapped");
    send(window, windowInterface, "app_id_changed", {wl_argument{.s = "org.example.Player"}});
    send(window, windowInterface, "pid_changed", {wl_argument{.u = 4242}});
    send(window, windowInterface, "state_changed", {wl_argument{.u = 1}}); // active
    ASSERT_TRUE(compositor.waitUntil([&] { return !toplevels.toplevels().isEmpty(); }));
    EXPECT_EQ(toplevels.toplevels(), QList<Toplevel>({{"org.example.Player", 4242, true}}));

    send(window, windowInterface, "state_changed", {wl_argument{.u = 0}});
    ASSERT_TRUE(compositor.waitUntil([&] { return !toplevels.toplevels().value(0).activated; }));
    sendEveryEvent(window, windowInterface); // "unmapped" among them: the window ends
    EXPECT_TRUE(
        compositor.waitUntil([&] { return toplevels.toplevels().isEmpty() && compositor.windows.empty(); }));
    EXPECT_TRUE(toplevels.isAvailable());
}

} // namespace
} // namespace mufflin
