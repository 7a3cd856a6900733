#include "platform/hotkeys/PortalHotKeys.hpp"

#include "platform/hotkeys/FallbackHotKeys.hpp"
#include "platform/hotkeys/KeyTable.hpp"
#include "platform/hotkeys/X11HotKeys.hpp"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace mufflin::platform {

namespace {

// A listener goes on a later turn, never inside the delivery of its own signal; disconnected
// now, it delivers nothing more.
template <class Listener> void release(Listener*& listener, QObject* receiver) {
    if (!listener) return;
    QObject::disconnect(listener, nullptr, receiver, nullptr);
    listener->deleteLater();
    listener = nullptr;
}

// An object path the bus accepts, or empty.
QString validPath(const QVariant& value) {
    const QString text = value.userType() == qMetaTypeId<QDBusObjectPath>()
                             ? value.value<QDBusObjectPath>().path()
                             : value.toString();
    static const QRegularExpression pattern(QStringLiteral("^/([A-Za-z0-9_]+(/[A-Za-z0-9_]+)*)?$"));
    return pattern.match(text).hasMatch() ? text : QString();
}

QString pathArgument(const QDBusMessage& message, int index) {
    return validPath(message.arguments().value(index));
}

bool holds(const QList<PortalShortcut>& shortcuts, const QString& id) {
    return std::any_of(shortcuts.begin(), shortcuts.end(),
                       [&](const PortalShortcut& shortcut) { return shortcut.id == id; });
}

PortalShortcut portalShortcut(const HotKeyRegistrar::Request& request) {
    QVariantMap properties{{QStringLiteral("description"), request.description}};
    if (const auto trigger = KeyTable::trigger(request.keyCode, request.modifiers))
        properties.insert(QStringLiteral("preferred_trigger"), *trigger);
    return {request.id, properties};
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

void PortalHotKeys::registerTypes() {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    // A relay finds its signal's argument types by name: until the type is registered, the
    // Activated and ShortcutsChanged relays would be refused without a word.
    qRegisterMetaType<QDBusObjectPath>();
}

std::optional<QList<PortalShortcut>> PortalHotKeys::shortcutsIn(const QVariant& value) {
    if (value.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(sa{sv})")) return std::nullopt;
    QList<PortalShortcut> shortcuts;
    argument >> shortcuts;
    return shortcuts;
}

// One connection to one portal, with the relay of the portal's own signals on it. The
// connection closes once nothing else holds it: its listeners go on a later turn.
struct PortalHotKeys::Link {
    Link(QString name, const QDBusConnection& bus)
        : name(std::move(name)), bus(bus), relay(QLatin1String(service), QLatin1String(path), bus) {}
    ~Link() { QDBusConnection::disconnectFromBus(name); }
    QString name;
    QDBusConnection bus;
    GlobalShortcutsInterface relay;
};

PortalHotKeys::Connector PortalHotKeys::sessionBus() {
    return
        [](const QString& name) { return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name); };
}

namespace {

// Connection names are the process's: each connection gets one of its own.
QString newConnectionName() {
    static int made = 0;
    return QStringLiteral("mufflin-portal-%1").arg(++made);
}

} // namespace

PortalHotKeys::PortalHotKeys(Connector connect, QObject* parent)
    : QObject(parent), connect_(std::move(connect)), watchName_(newConnectionName()),
      presence_(connect_(watchName_), QLatin1String(interface), QStringLiteral("HotKeys")) {
    // The signals' types are known before the relays that carry them are made.
    registerTypes();
    presence_.onChange = [this](PortalPresence::State state) { presenceChanged(state); };
    if (hasBus()) presence_.follow();
}

PortalHotKeys::~PortalHotKeys() {
    presence_.onChange = nullptr;
    dropPortal();
    // It closes as the presence goes.
    QDBusConnection::disconnectFromBus(watchName_);
}

bool PortalHotKeys::hasBus() const {
    return presence_.isConnected();
}

void PortalHotKeys::presenceChanged(PortalPresence::State state) {
    switch (state) {
    case PortalPresence::State::asking:
        // Another portal took the name: what the last one held or said went with it.
        if (link_) returning_ = true;
        dropPortal();
        refused_ = false;
        return;
    case PortalPresence::State::offered:
        if (!told_)
            logger_.notice(QStringLiteral("Global shortcuts go through the desktop portal (version %1)")
                               .arg(presence_.version()));
        told_ = true;
        if (onStanding) onStanding(Standing::offered);
        if (!refused_ && step_ == Step::idle) start();
        return;
    case PortalPresence::State::away:
        returning_ = true;
        dropPortal();
        stand(Standing::away);
        return;
    case PortalPresence::State::missing:
        dropPortal();
        stand(Standing::withoutShortcuts);
        return;
    }
}

void PortalHotKeys::stand(Standing standing) {
    if (onStanding) {
        onStanding(standing);
        return;
    }
    std::vector<Answer> answers;
    for (const auto& [ref, request] : registered_)
        answers.push_back({request.number, unavailable, {}});
    answer(answers);
}

void PortalHotKeys::dropPortal() {
    restart_ = false;
    endPass();
    link_.reset();
}

HotKeyRegistrar::Registration PortalHotKeys::registerHotKey(const Request& request) {
    // A key the portal's triggers cannot name can be no shortcut there.
    if (!KeyTable::trigger(request.keyCode, request.modifiers)) return {invalidKey, 0};
    const Ref ref = nextRef_++;
    registered_.emplace(ref, request);
    return {noError, ref};
}

void PortalHotKeys::unregisterHotKey(Ref ref) {
    registered_.erase(ref);
}

void PortalHotKeys::commit() {
    // The next session has the same handle as the one being made: that one answers first.
    if (step_ == Step::creatingSession) {
        restart_ = true;
        return;
    }
    endPass();
    // Without a portal that takes them, the pass waits for one.
    if (presence_.state() == PortalPresence::State::offered && !refused_) start();
}

QString PortalHotKeys::sessionToken() {
    return QString::fromLatin1(bundleIdentifier).replace(QLatin1Char('.'), QLatin1Char('_'));
}

void PortalHotKeys::start() {
    for (const auto& [ref, request] : registered_)
        passShortcuts_.push_back(request);
    if (passShortcuts_.empty()) return;
    if (!link_) {
        const QString name = newConnectionName();
        link_ = std::make_unique<Link>(name, connect_(name));
        connect(&link_->relay, &GlobalShortcutsInterface::Activated, this,
                [this](const QDBusObjectPath& session, const QString& shortcut) {
                    activated(session, shortcut);
                });
        connect(&link_->relay, &GlobalShortcutsInterface::ShortcutsChanged, this,
                &PortalHotKeys::shortcutsChanged);
    }
    QList<PortalShortcut> shortcuts;
    for (const Request& request : passShortcuts_)
        shortcuts.append(portalShortcut(request));
    session_ = objectPath("session", sessionToken());
    listenToSession(session_);
    step_ = Step::creatingSession;
    call(QStringLiteral("CreateSession"),
         {QVariantMap{{QStringLiteral("session_handle_token"), sessionToken()},
                      {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}}});
}

QString PortalHotKeys::boundSession() const {
    return step_ == Step::bound ? session_ : QString();
}

QString PortalHotKeys::newToken() {
    return QStringLiteral("mufflin%1").arg(QRandomGenerator::global()->generate64());
}

// The portal's handles: its path for the kind, then our unique name without the colon and
// with dots as underscores, then the token.
QString PortalHotKeys::objectPath(const char* kind, const QString& token) const {
    QString sender = link_->bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/%2/%3/%4").arg(QLatin1String(path), QLatin1String(kind), sender, token);
}

void PortalHotKeys::call(const QString& method, QVariantList arguments) {
    const QString token = newToken();
    QVariantMap options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    request_ = objectPath("request", token);
    listen(request_);

    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                          QLatin1String(interface), method);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(link_->bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request = request_](QDBusPendingCallWatcher* finished) { returned(finished, request); });
}

void PortalHotKeys::returned(QDBusPendingCallWatcher* watcher, const QString& request) {
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (request != request_) return;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (const QDBusError error(reply); PortalPresence::isUnanswered(error)) {
            // Not the portal's word: the pass ends, and starts again once a portal answers.
            presence_.unanswered(error.message());
            return;
        }
        stopListening();
        request_.clear();
        if (step_ == Step::listing) {
            // A portal without the list: the session holds nothing it could say.
            listed(false, {});
            return;
        }
        logger_.error(
            QStringLiteral("The desktop portal refused global shortcuts: %1").arg(reply.errorMessage()));
        if (step_ == Step::creatingSession)
            sessionMade(false, {});
        else
            fail(unavailable);
        return;
    }
    // Portals older than the handle-token convention choose the path themselves.
    const QString handle = pathArgument(reply, 0);
    if (!handle.isEmpty() && handle != request_) {
        request_ = handle;
        listen(request_);
    }
}

void PortalHotKeys::listen(const QString& request) {
    release(requestListener_, this);
    requestListener_ = new PortalRequestInterface(QLatin1String(service), request, link_->bus, this);
    connect(requestListener_, &PortalRequestInterface::Response, this,
            [this, request](uint response, const QVariantMap& results) {
                responded(request, response, results);
            });
}

void PortalHotKeys::stopListening() {
    release(requestListener_, this);
}

void PortalHotKeys::listenToSession(const QString& session) {
    release(sessionListener_, this);
    sessionListener_ = new PortalSessionInterface(QLatin1String(service), session, link_->bus, this);
    connect(sessionListener_, &PortalSessionInterface::Closed, this,
            [this, session] { sessionClosed(session); });
}

void PortalHotKeys::responded(const QString& request, uint response, const QVariantMap& results) {
    if (request.isEmpty() || request != request_) return;
    stopListening();
    request_.clear();
    const bool ok = response == 0;

    switch (step_) {
    case Step::creatingSession:
        if (!ok && !restart_)
            logger_.error(QStringLiteral("The desktop portal opened no session for global shortcuts"));
        // The handle is ours by convention; a portal that says otherwise is taken at its word.
        sessionMade(ok, validPath(results.value(QStringLiteral("session_handle"))));
        return;
    case Step::listing:
        listed(ok, results);
        return;
    case Step::binding:
        bindingAnswered(ok, results);
        return;
    case Step::idle:
    case Step::bound:
        return;
    }
}

void PortalHotKeys::sessionMade(bool made, const QString& session) {
    if (made && !session.isEmpty() && session != session_) {
        session_ = session;
        listenToSession(session_);
    }
    if (restart_) {
        // A later pass replaces this one.
        restart_ = false;
        if (!made) session_.clear();
        endPass();
        start();
        return;
    }
    if (!made) {
        session_.clear(); // none to close
        // Until another portal takes the name.
        refused_ = true;
        if (onStanding) {
            presence_.finalAnswer();
            endPass();
            onStanding(Standing::refused);
            return;
        }
        fail(unavailable);
        return;
    }
    listedAgain_ = false;
    list();
}

void PortalHotKeys::list() {
    step_ = Step::listing;
    call(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap()});
}

void PortalHotKeys::listed(bool ok, const QVariantMap& results) {
    held_ = ok ? shortcutsIn(results.value(QStringLiteral("shortcuts"))).value_or(QList<PortalShortcut>())
               : QList<PortalShortcut>();
    const bool missing = std::any_of(passShortcuts_.begin(), passShortcuts_.end(),
                                     [&](const Request& wanted) { return !holds(held_, wanted.id); });
    // After a binding the list is the answer, whatever it holds.
    if (!missing || listedAgain_) {
        settle();
        return;
    }
    bind();
}

// The whole set: a binding gives the session its shortcuts, and desktops ask only about
// those it did not hold.
void PortalHotKeys::bind() {
    QList<PortalShortcut> shortcuts;
    for (const Request& request : passShortcuts_)
        shortcuts.append(portalShortcut(request));
    step_ = Step::binding;
    // No parent window: the shortcuts are the program's, not one window's.
    call(QStringLiteral("BindShortcuts"), {QVariant::fromValue(QDBusObjectPath(session_)),
                                           QVariant::fromValue(shortcuts), QString(), QVariantMap()});
}

void PortalHotKeys::bindingAnswered(bool ok, const QVariantMap& results) {
    if (!ok) {
        // The user declined in the desktop's dialog, or it ended otherwise; what the session
        // held before stays bound.
        logger_.notice(QStringLiteral("The desktop did not take Mufflin's new global shortcuts"));
        if (held_.isEmpty()) {
            fail(refused);
            return;
        }
        settle();
        return;
    }
    const auto bound = shortcutsIn(results.value(QStringLiteral("shortcuts")));
    if (!bound) {
        // Some desktops answer a binding without the list: the session says what it holds.
        listedAgain_ = true;
        list();
        return;
    }
    for (const PortalShortcut& shortcut : *bound) {
        const auto same = std::find_if(held_.begin(), held_.end(),
                                       [&](const PortalShortcut& held) { return held.id == shortcut.id; });
        if (same != held_.end())
            *same = shortcut;
        else
            held_.append(shortcut);
    }
    settle();
}

void PortalHotKeys::settle() {
    step_ = Step::bound;
    std::vector<Answer> answers;
    for (const Request& wanted : passShortcuts_) {
        const auto found = std::find_if(held_.begin(), held_.end(), [&](const PortalShortcut& shortcut) {
            return shortcut.id == wanted.id;
        });
        if (found == held_.end()) {
            logger_.notice(QStringLiteral("The desktop did not bind the shortcut %1").arg(wanted.id));
            answers.push_back({wanted.number, refused, {}});
            continue;
        }
        answers.push_back({wanted.number, noError,
                           found->properties.value(QStringLiteral("trigger_description")).toString()});
    }
    presence_.finalAnswer();
    const auto bound = std::count_if(answers.begin(), answers.end(),
                                     [](const Answer& answer) { return answer.status == noError; });
    logger_.info(
        QStringLiteral("The desktop bound %1 of %2 global shortcuts").arg(bound).arg(answers.size()));
    if (returning_ && bound > 0) {
        logger_.notice(QStringLiteral("The desktop portal came back: global shortcuts are bound again"));
        returning_ = false;
    }
    answer(answers);
}

void PortalHotKeys::closeSession(const QString& session) {
    QDBusMessage close = QDBusMessage::createMethodCall(
        QLatin1String(service), session, QLatin1String(sessionInterface), QStringLiteral("Close"));
    // A portal that has gone is not started again to hear it.
    close.setAutoStartService(false);
    link_->bus.send(close);
}

void PortalHotKeys::endPass() {
    stopListening();
    release(sessionListener_, this);
    // Closing the session also ends a binding still in the desktop's dialog. One still being
    // made is closed too, for when this is the end: a pass that follows waits for it instead.
    if (step_ != Step::idle && !session_.isEmpty()) closeSession(session_);
    step_ = Step::idle;
    request_.clear();
    session_.clear();
    passShortcuts_.clear();
    held_.clear();
    listedAgain_ = false;
}

void PortalHotKeys::fail(qint32 status) {
    // The portal's own word, never a portal that did not answer.
    presence_.finalAnswer();
    std::vector<Answer> answers;
    for (const Request& request : passShortcuts_)
        answers.push_back({request.number, status, {}});
    endPass();
    answer(answers);
}

void PortalHotKeys::answer(const std::vector<Answer>& answers) {
    if (onAnswer && !answers.empty()) onAnswer(answers);
}

std::optional<quint32> PortalHotKeys::numberOf(const QString& id) const {
    for (const Request& request : passShortcuts_)
        if (request.id == id) return request.number;
    return std::nullopt;
}

void PortalHotKeys::activated(const QDBusObjectPath& session, const QString& shortcut) {
    if (step_ != Step::bound || session.path() != session_) return;
    if (const auto number = numberOf(shortcut); number && onPress) onPress(*number);
}

void PortalHotKeys::shortcutsChanged(const QDBusObjectPath& session, const QList<PortalShortcut>& changed) {
    if (step_ != Step::bound || session.path() != session_) return;
    std::vector<Answer> answers;
    for (const PortalShortcut& shortcut : changed)
        if (const auto number = numberOf(shortcut.id))
            answers.push_back({*number, noError,
                               shortcut.properties.value(QStringLiteral("trigger_description")).toString()});
    answer(answers);
}

void PortalHotKeys::sessionClosed(const QString& session) {
    if (step_ == Step::idle || step_ == Step::creatingSession || session != session_) return;
    logger_.error(QStringLiteral("The desktop ended Mufflin's global shortcuts"));
    session_.clear(); // closed already
    fail(unavailable);
}

bool isWaylandSession() {
    return qgetenv("XDG_SESSION_TYPE") == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

std::unique_ptr<HotKeyRegistrar> sessionHotKeys(PortalHotKeys::Connector connect, bool waylandSession) {
    if (waylandSession) {
        auto portal = std::make_unique<PortalHotKeys>(std::move(connect));
        if (portal->hasBus())
            return std::make_unique<FallbackHotKeys>(
                std::move(portal), [] { return std::make_unique<X11HotKeys>(QByteArray(), true); });
        Logger(QStringLiteral("HotKeys"))
            .notice(QStringLiteral("No session bus to reach a desktop portal on: global shortcuts are taken "
                                   "from XWayland"));
    }
    return std::make_unique<X11HotKeys>(QByteArray(), waylandSession);
}

std::unique_ptr<HotKeyRegistrar> sessionHotKeys() {
    // Only a Wayland session needs the bus.
    const bool wayland = isWaylandSession();
    return sessionHotKeys(wayland ? PortalHotKeys::sessionBus() : PortalHotKeys::Connector(), wayland);
}

} // namespace mufflin::platform
