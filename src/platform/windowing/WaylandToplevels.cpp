/*
 * Collects the compositor's windows and which of them is active, over a Wayland connection
 * separate from Qt's. The constructor connects, asks for the globals and puts a notifier on the
 * socket; from then on readEvents() does the work. Dispatching there runs the static callbacks of
 * Connection, which bind one of two window-list protocols and fill a record per window.
 * readEvents() then compares the finished records with the last list told, and emits changed()
 * once if something differs. An error on the connection leads to lose(), which drops it and
 * reports the source as unavailable.
 */
#include "platform/windowing/WaylandToplevels.hpp"

#include "platform/Log.hpp"

#include "plasma-window-management-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace mufflin::platform {

namespace {

// Built on first use, so no logger is constructed while static objects are still being set up.
const Logger& toplevelsLog() {
    static const Logger logger(QStringLiteral("Windows"));
    return logger;
}

// An event of the compositor's that this does not read.
template <class... Arguments> void ignoreEvent(Arguments...) {}

} // namespace

// Owns the display and the proxies made on it. Its own address is the user data of the registry,
// the sync callback and both list managers, so it must stay where it was allocated. The callbacks
// run inside wl_display_dispatch_pending(), thus on the main thread and within readEvents().
struct WaylandToplevels::Connection {
    // Held through a unique_ptr because its address is the listener's data: when the vector grows,
    // the pointers move but the record does not.
    struct Handle {
        Connection* owner = nullptr;
        zwlr_foreign_toplevel_handle_v1* proxy = nullptr;
        // Events write here, so a half-sent update cannot show in the list.
        Toplevel pending; // until the compositor's next done
        Toplevel current;
        bool done = false; // listed only once its first picture is whole
    };

    // KWin's list, which names each window's process too.
    struct PlasmaWindow {
        Connection* owner = nullptr;
        org_kde_plasma_window* proxy = nullptr;
        Toplevel toplevel;
        // Plasma windows have no pending copy. Until this is set the window is left out of the
        // list; afterwards a change goes straight into toplevel.
        bool ready = false; // its first state is whole
    };

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    // Non-null only while the answer to the sync request is outstanding.
    wl_callback* globalsListed = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    std::vector<std::unique_ptr<Handle>> handles;
    org_kde_plasma_window_management* plasma = nullptr;
    std::vector<std::unique_ptr<PlasmaWindow>> plasmaWindows;
    // Set once the sync is answered. Until then an unavailable source means "not known yet", not
    // "not offered".
    bool globalsKnown = false;

    // Window proxies go before their managers, and the display goes last, since destroying a proxy
    // needs its display to be alive. The null checks cover a connection lost early, a manager that
    // has finished and a sync that was already answered.
    ~Connection() {
        for (const auto& handle : handles)
            zwlr_foreign_toplevel_handle_v1_destroy(handle->proxy);
        if (manager) zwlr_foreign_toplevel_manager_v1_destroy(manager);
        for (const auto& window : plasmaWindows)
            org_kde_plasma_window_destroy(window->proxy);
        if (plasma) org_kde_plasma_window_management_destroy(plasma);
        if (globalsListed) wl_callback_destroy(globalsListed);
        if (registry) wl_registry_destroy(registry);
        if (display) wl_display_disconnect(display);
    }

    // Also false again once the compositor ends its list, because onFinished() clears the manager.
    bool isTelling() const { return manager || plasma; }

    // Windows keep their order of arrival, and removing one keeps the order of the rest, so
    // readEvents() can compare two lists directly without taking a mere reshuffle for a change.
    QList<Toplevel> toplevels() const {
        QList<Toplevel> list;
        for (const auto& handle : handles)
            if (handle->done) list.append(handle->current);
        for (const auto& window : plasmaWindows)
            if (window->ready) list.append(window->toplevel);
        return list;
    }

    // Frees the Handle itself when it erases the owning pointer, so the caller must not touch it
    // afterwards.
    void forget(Handle* handle) {
        zwlr_foreign_toplevel_handle_v1_destroy(handle->proxy);
        std::erase_if(handles, [handle](const auto& h) { return h.get() == handle; });
    }

    // Called for each global the compositor announces. The first usable list wins: once one is
    // bound, further globals are passed over, so the same windows are not listed through both
    // protocols.
    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version) {
        auto* self = static_cast<Connection*>(data);
        if (self->isTelling()) return;
        if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
            // Binding above the announced version is a protocol error, and above 3 the compositor
            // could send events that handleListener has no entry for. An announced 2 therefore
            // binds 2, and an announced 5 binds 3.
            self->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, 3u)));
            // Added in the same callback as the bind, before the manager's first events can be
            // dispatched; events that find no listener are dropped.
            zwlr_foreign_toplevel_manager_v1_add_listener(self->manager, &managerListener, self);
        } else if (std::strcmp(interface, org_kde_plasma_window_management_interface.name) == 0 &&
                   version >= 4) {
            // Version 4 has all this reads: the process, the state and the end of the first state.
            self->plasma = static_cast<org_kde_plasma_window_management*>(
                wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface, 4));
            // The last argument becomes the proxy's user data, which onPlasmaEvent() reads back to
            // find this Connection.
            wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(self->plasma), onPlasmaEvent, nullptr, self);
        }
    }
    static void onGlobalRemoved(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener registryListener{onGlobal, onGlobalRemoved};

    // A sync callback fires once. It is destroyed here and the field cleared, so that the
    // destructor does not destroy it a second time. readEvents() sees globalsKnown change and logs
    // the outcome.
    static void onGlobalsListed(void* data, wl_callback* callback, std::uint32_t) {
        auto* self = static_cast<Connection*>(data);
        wl_callback_destroy(callback);
        self->globalsListed = nullptr;
        self->globalsKnown = true;
    }
    static constexpr wl_callback_listener globalsListedListener{onGlobalsListed};

    // Listening starts inside the event that introduces the window, so its first app id, state and
    // done all reach the new Handle. It stays out of the list until that done.
    static void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                           zwlr_foreign_toplevel_handle_v1* proxy) {
        auto* self = static_cast<Connection*>(data);
        auto handle = std::make_unique<Handle>();
        handle->owner = self;
        handle->proxy = proxy;
        zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &handleListener, handle.get());
        self->handles.push_back(std::move(handle));
    }
    // The compositor sends no new windows after this. Clearing the manager makes isTelling()
    // false, which readEvents() passes on; the handles already known remain until they are closed
    // or the connection goes.
    static void onFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
        auto* self = static_cast<Connection*>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(manager);
        self->manager = nullptr;
    }
    static constexpr zwlr_foreign_toplevel_manager_v1_listener managerListener{onToplevel, onFinished};

    static void onAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        static_cast<Handle*>(data)->pending.appId = QString::fromUtf8(appId);
    }
    // The event carries the whole set of states, so a missing entry means the state is off. The
    // array's size is in bytes: 8 bytes hold two states. An empty array gives first == last and so
    // a window that is not active.
    static void onState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        const auto* first = static_cast<const std::uint32_t*>(states->data);
        const auto* last = first + states->size / sizeof(std::uint32_t);
        static_cast<Handle*>(data)->pending.activated =
            std::find(first, last, std::uint32_t(ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)) != last;
    }
    // Copies rather than moves: a later update may bring only what changed, say the state, and the
    // app id must still be in pending for the next done.
    static void onDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* handle = static_cast<Handle*>(data);
        handle->current = handle->pending;
        handle->done = true;
    }
    // The handle is gone after forget(), so this has to stay the last statement.
    static void onClosed(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* handle = static_cast<Handle*>(data);
        handle->owner->forget(handle);
    }
    // Title, output enter and leave, parent. The protocol file is the project's own, bound at
    // its version, so the table has an entry for every event the compositor may send.
    static constexpr zwlr_foreign_toplevel_handle_v1_listener handleListener{
        ignoreEvent, onAppId, ignoreEvent, ignoreEvent, onState, onDone, onClosed, ignoreEvent};

    // KWin's list is read by event name through a dispatcher rather than a listener table: its
    // protocol file comes with the system, so a table sized by a newer file would have null
    // entries for the events this code does not know, and KWin sends events past the version
    // bound (5.27 does), which libwayland would then call. Here any such event is ignored.
    static int onPlasmaEvent(const void*, void* proxy, std::uint32_t, const wl_message* event,
                             wl_argument* arguments) {
        auto* self = static_cast<Connection*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(proxy)));
        // The event gives just a number for the window. The proxy has to be requested with it, and
        // it is that proxy which then reports the window's details.
        if (std::strcmp(event->name, "window") == 0) {
            auto window = std::make_unique<PlasmaWindow>();
            window->owner = self;
            window->proxy = org_kde_plasma_window_management_get_window(self->plasma, arguments[0].u);
            // Attached before the request is even sent, so no event of the new window can come
            // without a dispatcher.
            wl_proxy_add_dispatcher(reinterpret_cast<wl_proxy*>(window->proxy), onPlasmaWindowEvent, nullptr,
                                    window.get());
            self->plasmaWindows.push_back(std::move(window));
        }
        return 0;
    }

    // Matches events by name and takes the argument in the union member that fits the event's
    // signature: s for text, u for an unsigned number. Names not listed here fall through to the
    // return.
    static int onPlasmaWindowEvent(const void*, void* proxy, std::uint32_t, const wl_message* event,
                                   wl_argument* arguments) {
        auto* window = static_cast<PlasmaWindow*>(wl_proxy_get_user_data(static_cast<wl_proxy*>(proxy)));
        const auto is = [event](const char* name) { return std::strcmp(event->name, name) == 0; };
        if (is("app_id_changed")) {
            window->toplevel.appId = QString::fromUtf8(arguments[0].s);
        } else if (is("state_changed")) {
            // One word carries all the state flags as bits, and the mask leaves just the active
            // one.
            window->toplevel.activated = arguments[0].u & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
        } else if (is("pid_changed")) {
            window->toplevel.pid = qint32(arguments[0].u);
        } else if (is("initial_state")) {
            window->ready = true;
        } else if (is("unmapped")) {
            // The proxy must go while window still exists, since erasing the owning pointer frees
            // the record. Nothing below may read window.
            org_kde_plasma_window_destroy(window->proxy);
            std::erase_if(window->owner->plasmaWindows,
                          [window](const auto& w) { return w.get() == window; });
        }
        return 0;
    }
};

// Returns without waiting for the compositor, so the source starts out unavailable with an empty
// list. Both early returns leave connection_ and notifier_ null; without a notifier readEvents()
// is not called.
WaylandToplevels::WaylandToplevels(QObject* parent) : Toplevels(parent) {
    // With the variable unset, libwayland would try its default socket name instead of failing.
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        toplevelsLog().notice(QStringLiteral("No Wayland compositor answers at WAYLAND_DISPLAY: the app in "
                                             "front is known for X11 windows only"));
        return;
    }
    connection_ = std::make_unique<Connection>();
    // Handed over at once, so the Connection's destructor closes the display whatever happens
    // next.
    connection_->display = display;
    connection_->registry = wl_display_get_registry(display);
    wl_registry_add_listener(connection_->registry, &Connection::registryListener, connection_.get());
    // Answered after every global has been announced: then it is known whether the list is offered.
    connection_->globalsListed = wl_display_sync(display);
    wl_callback_add_listener(connection_->globalsListed, &Connection::globalsListedListener,
                             connection_.get());
    // Requests are only buffered until flushed. Without this the compositor would not see them,
    // would send no answer, and the notifier would have nothing to wake for.
    wl_display_flush(display);
    notifier_ = new QSocketNotifier(wl_display_get_fd(display), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &WaylandToplevels::readEvents);
}

// Defaulted here, where Connection is a complete type, as the unique_ptr needs in order to delete
// it.
WaylandToplevels::~WaylandToplevels() = default;

bool WaylandToplevels::isAvailable() const {
    return available_;
}

// The list as of the last changed(), not the live records, so what a caller reads agrees with what
// it was told.
QList<Toplevel> WaylandToplevels::toplevels() const {
    return told_;
}

// Runs when the socket is readable: read, dispatch, flush, then tell. The callbacks change only
// the records, and listeners hear of it after the whole batch. If two windows swap the active
// state within one batch, that makes one changed().
void WaylandToplevels::readEvents() {
    wl_display* display = connection_->display;
    // Nothing queued: read what the socket has (never blocks; a wake-up with nothing to read
    // reads nothing). Something queued: dispatch it first, the socket stays readable.
    const bool knewGlobals = connection_->globalsKnown;
    // A non-zero result from prepare_read means events are already queued; the && then skips the
    // read and control goes on to the dispatch. The error text is built before lose() destroys the
    // display.
    if ((wl_display_prepare_read(display) == 0 && wl_display_read_events(display) < 0) ||
        wl_display_dispatch_pending(display) < 0)
        return lose(QString::fromLocal8Bit(std::strerror(wl_display_get_error(display))));
    // Sends what the callbacks asked for, such as binds, window requests and destroys.
    wl_display_flush(display);

    const bool available = connection_->isTelling();
    // True in one call only, the one whose dispatch answered the sync, so the outcome is logged
    // once.
    if (!knewGlobals && connection_->globalsKnown) {
        if (available)
            toplevelsLog().info(
                QStringLiteral("The compositor tells which window is active: the app in front "
                               "follows it"));
        else
            toplevelsLog().info(
                QStringLiteral("The compositor does not tell which window is active: the app in "
                               "front is known for X11 windows only"));
    }
    const QList<Toplevel> list = connection_->toplevels();
    if (available == available_ && list == told_) return;
    // Both are stored before the signal, so a slot that calls isAvailable() or toplevels() gets
    // the new values.
    available_ = available;
    told_ = list;
    emit changed();
}

// Ends the source for good, as nothing here reconnects. The notifier is switched off before
// reset() closes the socket it watches. readEvents() must return straight after this call, because
// its display pointer no longer holds.
void WaylandToplevels::lose(const QString& why) {
    toplevelsLog().notice(
        QStringLiteral("The Wayland connection for the list of windows ended (%1): the app in "
                       "front is known for X11 windows only")
            .arg(why));
    // Called from the notifier's own signal: it goes once that has returned.
    notifier_->setEnabled(false);
    notifier_->deleteLater();
    notifier_ = nullptr;
    connection_.reset();
    // Taken before the fields are cleared. A connection lost before it told anything changes
    // nothing for listeners and emits no signal.
    const bool wasTelling = available_ || !told_.isEmpty();
    available_ = false;
    told_.clear();
    if (wasTelling) emit changed();
}

} // namespace mufflin::platform
