#pragma once
// PortalHotKeys: global shortcuts through the desktop portal's GlobalShortcuts interface,
// for Wayland sessions, where no program may grab keys for itself. The desktop owns the
// keys: a pass of registrations becomes one session of the portal with every shortcut of
// the pass in it, each under the stable id and description its request gives and with its
// combination as the preferred trigger (KeyTable::trigger).
//
// Every session has the same handle token, made from the program's id: desktops that keep
// an application's shortcuts under its session's token then know it again from pass to
// pass, from launch to launch and from one portal to the next, with the keys the user gave
// them in the desktop's settings. The shortcuts go to CreateSession as well, since some
// desktops register only what a session is made with; the new session's own list
// (ListShortcuts) is read first, and BindShortcuts, with the whole set, is called only when
// it lacks one, so a desktop that shows a dialog or its settings on every binding shows them
// only for something new. Each pass closes the last session and opens another, which lets go
// of the shortcuts no longer wanted. Since the sessions share one handle, a pass committed
// while the last session is still being made waits for it, and closes it before asking for
// the next.
//
// The portal is followed (PortalPresence): passes run while it offers the interface, and
// wait for it otherwise; nothing waits on the portal. When it goes away or stops answering
// a call, the pass ends and, once a portal answers again, the shortcuts are handed over and
// bound again as at start. Each portal is talked to on a connection of this program's own,
// dropped when the portal goes or is given up on: a portal ends every session of a
// connection that goes, and its backend may still hold the session path of one it never
// closed, so the next portal gets a new connection and the session the same token.
//
// Its verdict comes back through onAnswer: a shortcut the session does not hold at the end
// is HotKeyRegistrar::refused (all of them when the user declines and it held none), and
// each held shortcut carries the trigger the desktop describes for it, again whenever the
// user changes it in the desktop's settings. A session the desktop ends while its portal
// runs is HotKeyRegistrar::unavailable: it decided, and the next pass asks again. Where the
// portal offers no global shortcuts, opens no session for them, or cannot be reached, the
// owner hears it through onStanding (and the shortcuts are HotKeyRegistrar::unavailable
// without one). Presses arrive as the portal's Activated signal for the current session.
//
// Portal calls follow its request convention: each call names its request object through
// a fresh handle token, so the answer's Response signal is listened for before the call
// goes out. Every signal is taken only from the portal's own bus name and only for the
// current session and request; anything else is ignored. A small state machine: asking
// for a session, listing, binding, bound.
//
// sessionHotKeys() chooses the registrar for the session: this one under Wayland, in a
// FallbackHotKeys whose X11 grabs (XWayland) stand in whenever the portal does not bind
// the shortcuts, else X11 grabs. Owned by HotKeys, or by the FallbackHotKeys it is in; main
// thread; the bus delivers on the main loop.

#include "platform/Log.hpp"
#include "platform/hotkeys/HotKeyRegistrar.hpp"
#include "platform/hotkeys/PortalPresence.hpp"

#include <QDBusAbstractInterface>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QDBusPendingCallWatcher;

namespace mufflin::platform {

// One element of the portal's shortcut lists, a(sa{sv}): an id and its properties
// ("description", "preferred_trigger" going in; "description", "trigger_description"
// coming back).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

} // namespace mufflin::platform

Q_DECLARE_METATYPE(mufflin::platform::PortalShortcut)

namespace mufflin::platform {

// The portal's objects as far as the shortcuts need them. QtDBus relays each D-Bus signal
// to the Qt signal of the same name, with its arguments, on an object made for one service
// and path: the GlobalShortcuts interface on the portal's path, one request object per call
// and one session object per session.
class GlobalShortcutsInterface final : public QDBusAbstractInterface {
    Q_OBJECT
public:
    static constexpr char name[] = "org.freedesktop.portal.GlobalShortcuts";
    GlobalShortcutsInterface(const QString& service, const QString& path, const QDBusConnection& bus,
                             QObject* parent = nullptr)
        : QDBusAbstractInterface(service, path, name, bus, parent) {}
signals:
    void Activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong timestamp,
                   const QVariantMap& options);
    void ShortcutsChanged(const QDBusObjectPath& session,
                          const QList<mufflin::platform::PortalShortcut>& shortcuts);
};

class PortalRequestInterface final : public QDBusAbstractInterface {
    Q_OBJECT
public:
    static constexpr char name[] = "org.freedesktop.portal.Request";
    PortalRequestInterface(const QString& service, const QString& path, const QDBusConnection& bus,
                           QObject* parent = nullptr)
        : QDBusAbstractInterface(service, path, name, bus, parent) {}
signals:
    // 0 for success, 1 cancelled by the user, 2 ended otherwise.
    void Response(uint response, const QVariantMap& results);
};

class PortalSessionInterface final : public QDBusAbstractInterface {
    Q_OBJECT
public:
    static constexpr char name[] = "org.freedesktop.portal.Session";
    PortalSessionInterface(const QString& service, const QString& path, const QDBusConnection& bus,
                           QObject* parent = nullptr)
        : QDBusAbstractInterface(service, path, name, bus, parent) {}
signals:
    void Closed(const QVariantMap& details);
};

class PortalHotKeys final : public QObject, public HotKeyRegistrar {
    Q_OBJECT
public:
    static constexpr const char* service = PortalPresence::service;
    static constexpr const char* path = PortalPresence::path;
    static constexpr const char* interface = GlobalShortcutsInterface::name;
    static constexpr const char* requestInterface = PortalRequestInterface::name;
    static constexpr const char* sessionInterface = PortalSessionInterface::name;

    // Opens a new connection of this program to the bus the portal is on, under a
    // connection name that is new in the process.
    using Connector = std::function<QDBusConnection(const QString& name)>;
    // Connections to the session bus.
    static Connector sessionBus();

    // The D-Bus types of the shortcut lists and of the portal's signals; made known before
    // the first call (the constructor does it). Any thread, any number of times.
    static void registerTypes();
    // The list in a value of the a(sa{sv}) type as the bus delivers it; none when the
    // value is of another type.
    static std::optional<QList<PortalShortcut>> shortcutsIn(const QVariant& value);

    // The session handle token every pass uses: the program's id with its dots as
    // underscores, as handle tokens allow only letters, digits and underscores.
    static QString sessionToken();

    // Follows the portal on the bus that `connect` reaches, and asks it whether it offers
    // global shortcuts; the answer comes later.
    explicit PortalHotKeys(Connector connect, QObject* parent = nullptr);
    // Closes the session, so the desktop lets go of the keys at once.
    ~PortalHotKeys() override;

    // Whether there is a bus to find a portal on.
    bool hasBus() const;

    // Accepted at once; the desktop's verdict follows the commit.
    Registration registerHotKey(const Request& request) override;
    void unregisterHotKey(Ref ref) override;
    // Closes the last session and, when anything is registered and the portal offers
    // global shortcuts, opens a new one with it all; else the pass waits for the portal.
    void commit() override;
    bool answersLater() const override { return true; }

    // The session whose shortcuts are bound, empty until the portal has bound them.
    QString boundSession() const;

    // How the portal stands for the shortcuts, for an owner with another way to them.
    enum class Standing {
        offered,          // it offers them: a pass is about to ask for its session
        away,             // no portal answers now; they are asked for again once one does
        withoutShortcuts, // it offers no global shortcuts
        refused,          // it opened no session for them
    };
    // Set by such an owner: told of each change, in place of answering the pass
    // unavailable, which has ended unless the portal offers them. The last two hold until
    // another portal takes the bus name.
    std::function<void(Standing standing)> onStanding;

private:
    enum class Step { idle, creatingSession, listing, binding, bound };
    struct Link;

    static QString newToken();
    QString objectPath(const char* kind, const QString& token) const;
    void presenceChanged(PortalPresence::State state);
    // The portal's word on the shortcuts: to the owner, else every registration unavailable.
    void stand(Standing standing);
    // Ends the pass and lets go of the connection to this portal.
    void dropPortal();
    // Sends a portal method whose last argument is its options, with a handle token added,
    // and listens for its request's answer.
    void call(const QString& method, QVariantList arguments);
    void returned(QDBusPendingCallWatcher* watcher, const QString& request);
    // The request's Response reaches responded() until the next listen or stopListening.
    void listen(const QString& request);
    void stopListening();
    // The session's Closed reaches sessionClosed() until the next listen or the pass's end.
    void listenToSession(const QString& session);
    void responded(const QString& request, uint response, const QVariantMap& results);
    void activated(const QDBusObjectPath& session, const QString& shortcut);
    void shortcutsChanged(const QDBusObjectPath& session, const QList<PortalShortcut>& shortcuts);
    void sessionClosed(const QString& session);
    // Opens a session for what is registered now, when anything is.
    void start();
    void sessionMade(bool made, const QString& session);
    void list();
    void listed(bool ok, const QVariantMap& results);
    void bind();
    void bindingAnswered(bool ok, const QVariantMap& results);
    // The pass is bound with what the session holds; the rest of it is refused.
    void settle();
    void closeSession(const QString& session);
    // Closes whatever the pass has open and forgets it.
    void endPass();
    // The portal's answer ends the pass, every shortcut of it with this status.
    void fail(qint32 status);
    void answer(const std::vector<Answer>& answers);
    std::optional<quint32> numberOf(const QString& id) const;

    Logger logger_{QStringLiteral("HotKeys")};
    Connector connect_;
    QString watchName_; // the connection the portal is followed on
    PortalPresence presence_;
    // The connection to the portal of the moment, made for its first pass.
    std::unique_ptr<Link> link_;
    PortalRequestInterface* requestListener_ = nullptr;
    PortalSessionInterface* sessionListener_ = nullptr;
    Ref nextRef_ = 1;
    std::map<Ref, Request> registered_;
    bool told_ = false;      // the log has said that the portal offers global shortcuts
    bool refused_ = false;   // this portal opened no session for them
    bool returning_ = false; // no portal answered since the shortcuts were last bound

    // The pass in progress or bound.
    Step step_ = Step::idle;
    QString request_;                    // the request whose answer is awaited
    QString session_;                    // the session asked for, then the one the portal made
    std::vector<Request> passShortcuts_; // what the pass binds, in registration order
    QList<PortalShortcut> held_;         // what the session holds, as the portal last said
    bool listedAgain_ = false;           // the list read after a binding that did not say
    // A pass committed while the session was being made: it starts once that answers.
    bool restart_ = false;
};

// Whether this is a Wayland session (XDG_SESSION_TYPE or WAYLAND_DISPLAY says so).
bool isWaylandSession();

// The registrar for a session: under Wayland the portal's on the bus `connect` reaches,
// with X11 grabs on DISPLAY standing in whenever it does not bind the shortcuts; else, and
// without a bus, X11 grabs on DISPLAY. Says in the log which, and why.
std::unique_ptr<HotKeyRegistrar> sessionHotKeys(PortalHotKeys::Connector connect, bool waylandSession);
// The same for this session and its bus.
std::unique_ptr<HotKeyRegistrar> sessionHotKeys();

} // namespace mufflin::platform
