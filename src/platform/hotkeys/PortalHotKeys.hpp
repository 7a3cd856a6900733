#pragma once
// PortalHotKeys: global shortcuts through the desktop portal's GlobalShortcuts interface,
// for Wayland sessions, where no program may grab keys for itself. The desktop owns the
// keys: a pass of registrations becomes one session of the portal with every shortcut of
// the pass in it, each under the stable id and description its request gives and with its
// combination as the preferred trigger (KeyTable::trigger).
//
// Every session has the same handle token, made from the program's id: desktops that keep
// an application's shortcuts under its session's token then know it again from pass to
// pass and from launch to launch, with the keys the user gave them in the desktop's
// settings. The shortcuts go to CreateSession as well, since some desktops register only
// what a session is made with; the new session's own list (ListShortcuts) is read first,
// and BindShortcuts, with the whole set, is called only when it lacks one, so a desktop
// that shows a dialog or its settings on every binding shows them only for something new.
// Each pass closes the last session and opens another, which lets go of the shortcuts no
// longer wanted. Since the sessions share one handle, a pass committed while the last
// session is still being made waits for it, and closes it before asking for the next.
//
// Its verdict comes back through onAnswer: a shortcut the session does not hold at the end
// is HotKeyRegistrar::refused (all of them when the user declines and it held none), a
// session the portal would not open (unless onNoSession takes that), ended on its own or a
// call that failed is HotKeyRegistrar::unavailable, and each held shortcut carries the trigger the desktop
// describes for it, again whenever the user changes it in the desktop's settings. Presses
// arrive as the portal's Activated signal for the current session.
//
// Portal calls follow its request convention: each call names its request object through
// a fresh handle token, so the answer's Response signal is listened for before the call
// goes out. Every signal is taken only from the portal's own bus name and only for the
// current session and request; anything else is ignored. A small state machine: asking
// for a session, listing, binding, bound.
//
// sessionHotKeys() chooses the registrar for the session: this one under Wayland where
// the portal offers the interface (in a FallbackHotKeys, for a portal that then opens no
// session), else X11 grabs (XWayland under Wayland). Owned by HotKeys, or by the
// FallbackHotKeys it is in; main thread; the bus delivers on the main loop.

#include "platform/Log.hpp"
#include "platform/hotkeys/HotKeyRegistrar.hpp"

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
    static constexpr char service[] = "org.freedesktop.portal.Desktop";
    static constexpr char path[] = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = GlobalShortcutsInterface::name;
    static constexpr const char* requestInterface = PortalRequestInterface::name;
    static constexpr const char* sessionInterface = PortalSessionInterface::name;

    // The version of the interface the portal on the bus offers; none without a portal or
    // without the interface. Blocks until the portal answers (at most a few seconds).
    static std::optional<uint> offeredVersion(const QDBusConnection& bus);

    // The D-Bus types of the shortcut lists and of the portal's signals; made known before
    // the first call (the constructor does it). Any thread, any number of times.
    static void registerTypes();
    // The list in a value of the a(sa{sv}) type as the bus delivers it; none when the
    // value is of another type.
    static std::optional<QList<PortalShortcut>> shortcutsIn(const QVariant& value);

    // The session handle token every pass uses: the program's id with its dots as
    // underscores, as handle tokens allow only letters, digits and underscores.
    static QString sessionToken();

    explicit PortalHotKeys(const QDBusConnection& bus, QObject* parent = nullptr);
    // Closes the session, so the desktop lets go of the keys at once.
    ~PortalHotKeys() override;

    // Accepted at once; the desktop's verdict follows the commit.
    Registration registerHotKey(const Request& request) override;
    void unregisterHotKey(Ref ref) override;
    // Closes the last session and, when anything is registered, opens a new one with it all.
    void commit() override;
    bool answersLater() const override { return true; }

    // The session whose shortcuts are bound, empty until the portal has bound them.
    QString boundSession() const;

    // Set by an owner with another way to the shortcuts: called, in place of answering
    // the pass unavailable, when the portal opens no session for it. The pass has ended.
    std::function<void()> onNoSession;

private:
    enum class Step { idle, creatingSession, listing, binding, bound };

    static QString newToken();
    QString objectPath(const char* kind, const QString& token) const;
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
    // The pass ends, every shortcut of it with this status.
    void fail(qint32 status);
    void answer(const std::vector<Answer>& answers);
    std::optional<quint32> numberOf(const QString& id) const;

    Logger logger_{QStringLiteral("HotKeys")};
    QDBusConnection bus_;
    GlobalShortcutsInterface portal_;
    PortalRequestInterface* requestListener_ = nullptr;
    PortalSessionInterface* sessionListener_ = nullptr;
    Ref nextRef_ = 1;
    std::map<Ref, Request> registered_;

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

// The registrar for a session: the portal's on the bus under Wayland when it offers global
// shortcuts (X11 grabs on DISPLAY should it open no session), else X11 grabs on DISPLAY.
// Says in the log which, and why.
std::unique_ptr<HotKeyRegistrar> sessionHotKeys(const QDBusConnection& bus, bool waylandSession);
// The same for this session and its bus.
std::unique_ptr<HotKeyRegistrar> sessionHotKeys();

} // namespace mufflin::platform
