/*
 * Answers whether a tray is running by asking the session bus for a service name or the X server
 * for a selection's owner, and turns both kinds of news into changed(). The bus side keeps no
 * state and asks afresh on each call. The X11 side caches the owner's window in manager_: open()
 * connects and fills it, then socket activity leads through readEvents() to findManager(), which
 * updates it and signals a difference. Both sides name the tray through trayProcessName() first
 * and fall back to what their own protocol offers.
 */
#include "platform/tray/TrayPresence.hpp"

#include "platform/windowing/WindowHints.hpp"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace mufflin::platform {

namespace {

// The deleter is a function pointer, so &free has to be passed along whenever one of these is
// built.
template <class Reply> using XcbReply = std::unique_ptr<Reply, decltype(&free)>;

// Creates the atom if the server does not have it yet, so it can be compared later even when no
// tray has run so far. Gives XCB_ATOM_NONE when the request fails.
xcb_atom_t internTrayAtom(xcb_connection_t* c, const QByteArray& name) {
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr),
        &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

QString trayProcessName(uint pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    // A failed pid lookup arrives here as 0 and gives an empty name, which sends the callers to
    // their fallback. The kernel ends the name with a newline, hence the trim.
    if (pid == 0 || !comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(comm.readAll()).trimmed();
}

TrayPresence::~TrayPresence() = default;

WatcherPresence::WatcherPresence(QDBusConnection bus, const QString& service, QObject* parent)
    : TrayPresence(parent), bus_(std::move(bus)), service_(service),
      watcher_(new QDBusServiceWatcher(service, bus_, QDBusServiceWatcher::WatchForOwnerChange, this)) {
    // An owner change covers a watcher that appears, leaves or is replaced, so one signal serves
    // all three.
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayPresence::changed);
}

bool WatcherPresence::isPresent() const {
    if (!bus_.isConnected() || !bus_.interface()) return false;
    return bus_.interface()->isServiceRegistered(service_).value();
}

QString WatcherPresence::owner() const {
    if (!bus_.isConnected() || !bus_.interface()) return {};
    const QString name = trayProcessName(bus_.interface()->servicePid(service_).value());
    // The process may have ended or be unreadable; the bus's unique name then stands in, and is
    // itself empty when nobody owns the service.
    return name.isEmpty() ? bus_.interface()->serviceOwner(service_).value() : name;
}

struct X11TrayPresence::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t selection = XCB_ATOM_NONE;
    xcb_atom_t manager = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    // Runs on the early returns of open() too: a connection that failed still has to be
    // disconnected to free it.
    ~Connection() {
        if (c) xcb_disconnect(c);
    }
};

std::unique_ptr<X11TrayPresence> X11TrayPresence::open() {
    if (!isX11()) return nullptr;
    auto connection = std::make_unique<Connection>();
    int screenNumber = 0;
    connection->c = xcb_connect(nullptr, &screenNumber);
    if (!connection->c || xcb_connection_has_error(connection->c)) return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection->c));
    // Steps to the display's default screen: for ":0.1" screenNumber is 1, so the iterator
    // advances once and the selection below is _NET_SYSTEM_TRAY_S1.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) return nullptr;
    connection->root = screens.data->root;
    xcb_connection_t* c = connection->c;
    connection->selection =
        internTrayAtom(c, QByteArray("_NET_SYSTEM_TRAY_S") + QByteArray::number(screenNumber));
    connection->manager = internTrayAtom(c, "MANAGER");
    connection->wmPid = internTrayAtom(c, "_NET_WM_PID");
    // A new tray announces itself to the root window's structure listeners.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, connection->root, XCB_CW_EVENT_MASK, &mask);
    std::unique_ptr<X11TrayPresence> presence(new X11TrayPresence(std::move(connection)));
    // Nobody can be connected to changed() yet, so the caller learns of a tray already running
    // from isPresent().
    presence->findManager();
    return presence;
}

X11TrayPresence::X11TrayPresence(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)) {
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_->c), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11TrayPresence::readEvents);
}

// The notifier is a child of this object, and QObject would delete it only after connection_ had
// been destroyed.
X11TrayPresence::~X11TrayPresence() {
    // The notifier goes before the connection whose descriptor it watches.
    delete notifier_;
    notifier_ = nullptr;
}

void X11TrayPresence::findManager() {
    xcb_connection_t* c = connection_->c;
    const quint32 before = manager_;
    manager_ = 0;
    // The owner may end between the question and the watch on it: ask again until the
    // watch holds on a living window, or nobody owns the selection.
    for (int attempt = 0; attempt < 3 && !manager_; ++attempt) {
        XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, connection_->selection), nullptr),
            &free);
        if (!owner || owner->owner == XCB_WINDOW_NONE) break;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // The checked request waits for the server's verdict, so manager_ is set only once the
        // watch is in place. An error here means the window could not be watched, and the loop
        // asks for the owner again.
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_change_window_attributes_checked(c, owner->owner, XCB_CW_EVENT_MASK, &mask));
        if (error) {
            free(error);
            continue;
        }
        manager_ = owner->owner;
    }
    xcb_flush(c);
    // Compares windows, not mere presence: a tray replaced by another signals once, while finding
    // the same window again stays silent.
    if (manager_ != before) emit changed();
}

void X11TrayPresence::readEvents() {
    // Drains the queue before acting, so several events in one batch cost a single lookup, and
    // manager_ stays the same while they are compared with it.
    bool look = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->c)) {
        // The top bit marks events sent by another client, as the MANAGER message is: 161 & 0x7f
        // gives 33, XCB_CLIENT_MESSAGE. Without the mask such messages would go unnoticed.
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            // The second value of a MANAGER message is the selection taken, which tells this
            // screen's tray from managers of other selections.
            if (message->type == connection_->manager && message->format == 32 &&
                message->data.data32[1] == connection_->selection)
                look = true;
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == manager_) look = true;
            break;
        default:
            break;
        }
        free(event);
    }
    if (look) findManager();
}

QString X11TrayPresence::owner() const {
    if (!manager_) return {};
    xcb_connection_t* c = connection_->c;
    XcbReply<xcb_get_property_reply_t> pid(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, manager_, connection_->wmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &free);
    // An absent property comes back with format 0, so the value is read only when exactly one
    // 32-bit number is there.
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4) {
        const QString name =
            trayProcessName(*static_cast<const uint32_t*>(xcb_get_property_value(pid.get())));
        if (!name.isEmpty()) return name;
    }
    // WM_CLASS holds the instance and the class name, each ending in a zero.
    XcbReply<xcb_get_property_reply_t> wmClass(
        xcb_get_property_reply(c, xcb_get_property(c, 0, manager_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                               nullptr),
        &free);
    if (wmClass && wmClass->format == 8) {
        const QByteArray value(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                               xcb_get_property_value_length(wmClass.get()));
        // Takes the part before the first zero: "panel\0Panel\0" gives "panel".
        const QString instance = QString::fromLatin1(value.left(value.indexOf('\0')));
        if (!instance.isEmpty()) return instance;
    }
    return {};
}

} // namespace mufflin::platform
