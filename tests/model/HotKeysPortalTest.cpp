// Global shortcuts through the desktop portal, against fake portals of our own on a private
// session bus: which registrar a session gets, without waiting on the portal; one session per
// pass, made with the same token every time and with the shortcuts' ids, descriptions and
// preferred triggers; only what the session does not hold yet is bound; presses; what the
// desktop refused and the keys it reports, kept across a restart; the sessions that passes
// leave behind; a portal that opens no session or offers no global shortcuts, which leaves
// the shortcuts to grabs; and a portal that fails, starts late, goes away and comes back,
// which binds them again while grabs stand in meanwhile, never both at once.
#include "model/HotKeysPortalFixture.hpp"

#include "features/Preset.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/hotkeys/X11HotKeys.hpp"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QThread>

#include <atomic>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace mufflin;
using platform::HotKeyRegistrar;
using platform::PortalHotKeys;
using platform::PortalShortcut;
using Target = HotKeys::Target;
using Action = HotKeys::Action;
using ::testing::ElementsAre;

namespace {

QStringList idsOf(const QList<PortalShortcut>& shortcuts) {
    QStringList ids;
    for (const PortalShortcut& shortcut : shortcuts)
        ids << shortcut.id;
    return ids;
}

// How the desktop behind the portal treats an application's shortcuts.
enum class Desktop {
    // As the interface is documented: a session holds what BindShortcuts bound, the user
    // is asked only about shortcuts it did not hold, and a new session of the application
    // holds what it bound before.
    documented,
    // The same, but a binding answers without the list, as some desktops do after their
    // dialog.
    documentedWithoutList,
    // As Plasma 5.27's backend: a session holds what CreateSession's "shortcuts" option
    // gives it, with the keys the desktop keeps for that token; BindShortcuts ignores its
    // list and opens the desktop's shortcut settings.
    plasma527,
};

// The portal's side of GlobalShortcuts, its sessions and requests, answering from a thread
// of its own as the real one answers from its process. Each request's Response goes out
// before the call's reply, as a quick portal may send it.
class FakeShortcutsPortal final : public QDBusVirtualObject {
public:
    struct Session {
        QString path;
        QList<PortalShortcut> created; // what CreateSession's options gave
        QList<PortalShortcut> held;
        bool closed = false;
    };

    explicit FakeShortcutsPortal(const QDBusConnection& bus) : bus_(bus) {}

    // How it answers.
    struct Answers {
        std::optional<uint> version = 1; // none: no GlobalShortcuts here
        Desktop desktop = Desktop::documented;
        uint createResponse = 0;
        uint bindResponse = 0;
        QStringList refused;       // ids it leaves out of what it binds
        bool holdSessions = false; // answers CreateSession only when released
        bool holdReads = false;    // answers the version's read only when released
        // The next `failTimes` calls of `failMethod` ("Get" for the version's read) are
        // answered with `failError`, as the bus answers a call that no portal answered.
        QString failMethod;
        QString failError;
        int failTimes = 0;
    };
    void answer(const std::function<void(Answers&)>& change) {
        QMutexLocker lock(&mutex_);
        change(answers_);
    }

    std::vector<Session> sessions() const {
        QMutexLocker lock(&mutex_);
        return sessions_;
    }
    // The lists BindShortcuts was called with, and the shortcuts the user was asked about
    // in each, in order.
    QList<QStringList> binds() const {
        QMutexLocker lock(&mutex_);
        return binds_;
    }
    QList<QStringList> asked() const {
        QMutexLocker lock(&mutex_);
        return asked_;
    }
    // Times the desktop's shortcut settings were opened, and sessions asked for under a
    // handle whose session was still open.
    int settingsOpened() const {
        QMutexLocker lock(&mutex_);
        return settingsOpened_;
    }
    int clashes() const {
        QMutexLocker lock(&mutex_);
        return clashes_;
    }
    // Reads of the version, and sessions asked for or bindings made while the program's
    // grabs held a combination.
    int reads() const {
        QMutexLocker lock(&mutex_);
        return reads_;
    }
    int overlaps() const {
        QMutexLocker lock(&mutex_);
        return overlaps_;
    }
    // How many combinations the program's grabs hold now; the test keeps it.
    std::atomic<int> grabsHeld{0};

    // The portal's process ends: its name goes, and with it the sessions it had made. Plasma
    // 5.27's backend runs on and keeps each session it was not told to close, so a session
    // asked for again at the same path is refused there.
    void goAway() {
        {
            QMutexLocker lock(&mutex_);
            for (Session& session : sessions_) {
                if (!session.closed && answers_.desktop == Desktop::plasma527) stale_ << session.path;
                session.closed = true;
            }
        }
        bus_.unregisterService(PortalHotKeys::service);
    }
    // Another process of the portal takes the name; the desktop still knows what it bound.
    void comeBack() { bus_.registerService(PortalHotKeys::service); }
    void releaseReads() {
        QMutexLocker lock(&mutex_);
        for (const QDBusMessage& read : heldReads_)
            bus_.send(versionReply(read));
        heldReads_.clear();
    }
    // Answers the CreateSession calls held back.
    void releaseSessions() {
        QMutexLocker lock(&mutex_);
        for (const auto& [request, session] : held_) {
            if (answers_.createResponse != 0) open(session)->closed = true;
            respond(request, answers_.createResponse, {{"session_handle", session}});
        }
        held_.clear();
    }

    // The desktop's own signals.
    void activate(const QString& session, const QString& id) {
        QDBusMessage signal =
            QDBusMessage::createSignal(PortalHotKeys::path, PortalHotKeys::interface, "Activated");
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1) << QVariantMap();
        bus_.send(signal);
    }
    void changeTriggers(const QString& session, const QList<PortalShortcut>& shortcuts) {
        QDBusMessage signal =
            QDBusMessage::createSignal(PortalHotKeys::path, PortalHotKeys::interface, "ShortcutsChanged");
        signal << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts);
        bus_.send(signal);
    }
    // The user gives a shortcut other keys in the desktop's settings: kept for the
    // application, and told to its open session.
    void setKeys(const QString& id, const QString& trigger) {
        QString open;
        {
            QMutexLocker lock(&mutex_);
            kept_[id] = trigger;
            for (Session& session : sessions_)
                if (!session.closed)
                    for (PortalShortcut& shortcut : session.held)
                        if (shortcut.id == id) {
                            shortcut.properties["trigger_description"] = trigger;
                            open = session.path;
                        }
        }
        if (!open.isEmpty()) changeTriggers(open, {{id, {{"trigger_description", trigger}}}});
    }
    void endSession(const QString& session) {
        {
            QMutexLocker lock(&mutex_);
            for (Session& known : sessions_)
                if (known.path == session) known.closed = true;
        }
        QDBusMessage signal = QDBusMessage::createSignal(session, PortalHotKeys::sessionInterface, "Closed");
        signal << QVariantMap();
        bus_.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QMutexLocker lock(&mutex_);
        const QString member = message.member();
        const QVariantList args = message.arguments();
        if (message.interface() == settleInterface) {
            connection.send(message.createReply());
            return true;
        }
        const bool read = message.interface() == "org.freedesktop.DBus.Properties" && member == "Get";
        reads_ += read;
        if (member == "CreateSession" || member == "BindShortcuts") overlaps_ += grabsHeld > 0;
        if (answers_.failTimes > 0 && member == answers_.failMethod) {
            --answers_.failTimes;
            connection.send(message.createErrorReply(answers_.failError, "the test's portal did not answer"));
            return true;
        }
        if (read) {
            if (answers_.holdReads)
                heldReads_ << message;
            else
                connection.send(versionReply(message));
            return true;
        }
        if (message.interface() == PortalHotKeys::sessionInterface && member == "Close") {
            if (Session* session = open(message.path())) session->closed = true;
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != PortalHotKeys::interface) return false;
        QString sender = message.service().mid(1);
        sender.replace('.', '_');
        const auto options = qdbus_cast<QVariantMap>(args.last());
        const QString request =
            QString("%1/request/%2/%3")
                .arg(PortalHotKeys::path, sender, options.value("handle_token").toString());
        if (member == "CreateSession") {
            const QString path =
                QString("%1/session/%2/%3")
                    .arg(PortalHotKeys::path, sender, options.value("session_handle_token").toString());
            clashes_ += open(path) != nullptr;
            watchClient(message.service());
            if (stale_.contains(path)) {
                respond(request, 2, {});
                connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
                return true;
            }
            Session session{path, qdbus_cast<QList<PortalShortcut>>(options.value("shortcuts")), {}, false};
            if (answers_.desktop == Desktop::plasma527) {
                for (const PortalShortcut& shortcut : session.created)
                    session.held.append(described(shortcut, kept_.value(shortcut.id)));
            } else {
                for (const PortalShortcut& shortcut : bound_)
                    session.held.append(described(shortcut, kept_.value(shortcut.id)));
            }
            // A session the portal does not make is not there to clash with the next.
            session.closed = answers_.createResponse != 0 && !answers_.holdSessions;
            sessions_.push_back(session);
            if (answers_.holdSessions)
                held_.emplace_back(request, path);
            else
                respond(request, answers_.createResponse, {{"session_handle", path}});
        } else if (member == "ListShortcuts") {
            Session* session = open(qdbus_cast<QDBusObjectPath>(args.value(0)).path());
            respond(request, session ? 0 : 2,
                    {{"shortcuts", QVariant::fromValue(session ? session->held : QList<PortalShortcut>())}});
        } else if (member == "BindShortcuts") {
            Session* session = open(qdbus_cast<QDBusObjectPath>(args.value(0)).path());
            const auto asked = qdbus_cast<QList<PortalShortcut>>(args.value(1));
            binds_.append(idsOf(asked));
            if (session && answers_.desktop == Desktop::plasma527) {
                ++settingsOpened_;
            } else if (session) {
                const QStringList held = idsOf(session->held);
                QStringList newOnes;
                QList<PortalShortcut> bound;
                for (const PortalShortcut& shortcut : asked) {
                    if (held.contains(shortcut.id)) {
                        bound.append(session->held.at(held.indexOf(shortcut.id)));
                        continue;
                    }
                    newOnes << shortcut.id;
                    if (answers_.bindResponse == 0 && !answers_.refused.contains(shortcut.id))
                        bound.append(described(shortcut, kept_.value(shortcut.id)));
                }
                asked_.append(newOnes);
                if (answers_.bindResponse == 0) session->held = bound_ = bound;
            }
            QVariantMap results;
            if (answers_.desktop != Desktop::documentedWithoutList && session)
                results.insert("shortcuts", QVariant::fromValue(session->held));
            respond(request, session ? answers_.bindResponse : 2, results);
        } else {
            return false;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        return true;
    }

    static constexpr char settleInterface[] = "org.example.Settle";

private:
    QDBusMessage versionReply(const QDBusMessage& read) const {
        if (!answers_.version || read.arguments().value(0).toString() != PortalHotKeys::interface)
            return read.createErrorReply(QDBusError::InvalidArgs, "no such interface");
        return read.createReply(QVariant::fromValue(QDBusVariant(*answers_.version)));
    }
    // A client that leaves the bus ends every session it made, as with a real portal.
    void watchClient(const QString& client) {
        if (watched_.contains(client)) return;
        watched_ << client;
        auto* watcher =
            new QDBusServiceWatcher(client, bus_, QDBusServiceWatcher::WatchForUnregistration, this);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                         [this](const QString& name) {
                             QString sender = name.mid(1);
                             sender.replace('.', '_');
                             QMutexLocker lock(&mutex_);
                             for (Session& session : sessions_)
                                 if (session.path.contains("/session/" + sender + "/")) session.closed = true;
                         });
    }
    Session* open(const QString& path) {
        for (Session& session : sessions_)
            if (session.path == path && !session.closed) return &session;
        return nullptr;
    }
    // What the desktop says of a shortcut: its description and keys, the ones it keeps for
    // it, else the ones it said, else the preferred ones in its own words ("CTRL+ALT+LOGO+s"
    // is "Ctrl+Alt+Meta+S").
    static PortalShortcut described(const PortalShortcut& shortcut, const QString& kept) {
        QString trigger = kept;
        if (trigger.isEmpty()) trigger = shortcut.properties.value("trigger_description").toString();
        if (trigger.isEmpty()) {
            QStringList parts = shortcut.properties.value("preferred_trigger").toString().split('+');
            for (QString& part : parts) {
                if (part == "LOGO") part = "META";
                part = part.left(1).toUpper() + part.mid(1).toLower();
            }
            trigger = parts.join('+');
        }
        return {
            shortcut.id,
            {{"description", shortcut.properties.value("description")}, {"trigger_description", trigger}}};
    }
    void respond(const QString& request, uint response, const QVariantMap& results) {
        QDBusMessage signal =
            QDBusMessage::createSignal(request, PortalHotKeys::requestInterface, "Response");
        signal << response << results;
        bus_.send(signal);
    }

    QDBusConnection bus_;
    mutable QMutex mutex_;
    Answers answers_;
    std::vector<Session> sessions_;
    std::vector<std::pair<QString, QString>> held_;
    QList<QStringList> binds_;
    QList<QStringList> asked_;
    QList<PortalShortcut> bound_;  // what the application bound before, documented desktops
    QHash<QString, QString> kept_; // keys the user gave its shortcuts in the desktop's settings
    int settingsOpened_ = 0;
    int clashes_ = 0;
    int reads_ = 0;
    int overlaps_ = 0;
    QList<QDBusMessage> heldReads_;
    QStringList stale_;   // session paths Plasma's backend still holds
    QStringList watched_; // clients whose leaving is watched
};

struct HotKeysPortalTest : test::HotKeysPortalFixture {
    QDBusConnection portalBus = bus.connect("portal");
    FakeShortcutsPortal portal{portalBus};
    QThread portalThread;
    int failureNotices = 0, triggerNotices = 0;
    QObject context;

    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
        PortalHotKeys::registerTypes();
        ASSERT_TRUE(portalBus.registerVirtualObject(PortalHotKeys::path, &portal, QDBusConnection::SubPath));
        portal.moveToThread(&portalThread);
        portalThread.start();
        ASSERT_TRUE(portalBus.registerService(PortalHotKeys::service));
        onGrabsHeld = [this](int held) { portal.grabsHeld = held; };
        auto& center = platform::NotificationCenter::defaultCenter();
        center.observe(HotKeys::failedDidChange, &context, [this](HotKeys*) { ++failureNotices; });
        center.observe(HotKeys::triggersDidChange, &context, [this](HotKeys*) { ++triggerNotices; });
    }
    void TearDown() override {
        if (!bus.isRunning()) return;
        hotKeys.reset();
        EXPECT_EQ(portal.clashes(), 0) << "a session was asked for while the last was open";
        portalBus.unregisterObject(PortalHotKeys::path, QDBusConnection::UnregisterTree);
        portalThread.quit();
        portalThread.wait();
    }

    // A round trip through the portal on each of the program's connections, so that what
    // either side sent before has arrived; where no portal runs, through the bus alone.
    void settle() {
        for (const QString& name : std::as_const(connections)) {
            const QDBusConnection connection(name);
            if (!connection.isConnected()) continue;
            connection.call(QDBusMessage::createMethodCall(PortalHotKeys::service, PortalHotKeys::path,
                                                           FakeShortcutsPortal::settleInterface, "Settle"),
                            QDBus::Block, 5000);
        }
        QCoreApplication::processEvents();
        platform.runPending();
    }
};

struct HotKeysPortalDesktops : HotKeysPortalTest, ::testing::WithParamInterface<Desktop> {
    void SetUp() override {
        HotKeysPortalTest::SetUp();
        portal.answer([](auto& answers) { answers.desktop = GetParam(); });
    }
    bool bindsThemselves() const { return GetParam() != Desktop::plasma527; }
};

} // namespace

// The start asks the portal and goes on: a portal that has not answered yet holds nothing up.
TEST_F(HotKeysPortalTest, UnderWaylandTheSessionGetsThePortalWithGrabsBesideItWithoutWaitingForIt) {
    portal.answer([](auto& answers) { answers.holdReads = true; });
    const auto chosen = platform::sessionHotKeys(connector(), true);
    auto* switching = dynamic_cast<platform::FallbackHotKeys*>(chosen.get());
    ASSERT_TRUE(switching);
    ASSERT_TRUE(waitFor([&] { return portal.reads() == 1; }));
    EXPECT_FALSE(switching->grabsHold());
    EXPECT_TRUE(switching->answersLater());
    portal.releaseReads();
    ASSERT_TRUE(waitFor([&] {
        return platform.capture.contains("HotKeys",
                                         "Global shortcuts go through the desktop portal (version 1)");
    }));
    EXPECT_FALSE(switching->grabsHold());

    EXPECT_TRUE(dynamic_cast<platform::X11HotKeys*>(platform::sessionHotKeys(connector(), false).get()));
    // No bus to find a portal on.
    const auto noBus = platform::sessionHotKeys(
        [](const QString& name) {
            return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), name);
        },
        true);
    EXPECT_TRUE(dynamic_cast<platform::X11HotKeys*>(noBus.get()));
    EXPECT_TRUE(platform.capture.contains(
        "HotKeys", "No session bus to reach a desktop portal on: global shortcuts are taken from XWayland"));
}

TEST_P(HotKeysPortalDesktops, EveryShortcutIsBoundInOneSessionAndItsPressesComeBack) {
    const QUuid evening = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{18, HotKeys::control | HotKeys::shift, "1"},
                         Target::preset(evening));
    make();
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());
    ASSERT_TRUE(waitFor([&] { return hotKeys->triggers().size() == 5; }));

    // One session, under the program's own token, made with every shortcut.
    const auto sessions = portal.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].path.endsWith("/app_mufflin_Mufflin")) << sessions[0].path.toStdString();
    EXPECT_EQ(registrar->boundSession(), sessions[0].path);
    QStringList asked;
    for (const PortalShortcut& shortcut : sessions[0].created)
        asked << QStringList{shortcut.id, shortcut.properties.value("description").toString(),
                             shortcut.properties.value("preferred_trigger").toString()}
                     .join(" | ");
    EXPECT_THAT(
        asked,
        ElementsAre("openPanel | Open Mufflin | CTRL+ALT+LOGO+s",
                    "louder | Turn the app in front up | CTRL+ALT+LOGO+Up",
                    "quieter | Turn the app in front down | CTRL+ALT+LOGO+Down",
                    "mute | Mute or unmute the app in front | CTRL+ALT+LOGO+m",
                    "preset-6F9619FF-8B86-D011-B42D-00C04FC964FF | Turn the preset “\u2068Evening\u2069” on "
                    "or off | CTRL+SHIFT+1"));
    // Bound by the binding where the desktop binds that way; else held from the start, and
    // its settings never opened.
    if (bindsThemselves())
        EXPECT_EQ(portal.asked(), QList<QStringList>{idsOf(sessions[0].created)});
    else
        EXPECT_TRUE(portal.binds().isEmpty());
    EXPECT_EQ(portal.settingsOpened(), 0);
    EXPECT_TRUE(hotKeys->failed().isEmpty());
    EXPECT_EQ(hotKeys->trigger(Target::action(Action::openPanel)), "Ctrl+Alt+Meta+S");
    EXPECT_TRUE(platform.capture.contains("HotKeys", "The desktop bound 5 of 5 global shortcuts"));

    const QString session = registrar->boundSession();
    portal.activate(session, "mute");
    portal.activate(session, "preset-6F9619FF-8B86-D011-B42D-00C04FC964FF");
    portal.activate(session, "unknown");
    portal.activate(session + "x", "openPanel"); // another session's
    portal.activate(session, "louder");          // after the others
    ASSERT_TRUE(waitFor([&] { return pressed.size() == 3; }));
    settle();
    EXPECT_EQ(pressed, (std::vector{Target::action(Action::mute), Target::preset(evening),
                                    Target::action(Action::louder)}));
}

TEST_P(HotKeysPortalDesktops, KeysSetInTheDesktopSurviveARestartAndOnlyNewShortcutsAreBound) {
    make();
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());
    const int firstBinds = portal.binds().size();

    // The user gives "louder" other keys in the desktop's settings.
    portal.setKeys("louder", "Alt+F2");
    ASSERT_TRUE(waitFor([&] { return hotKeys->trigger(Target::action(Action::louder)) == "Alt+F2"; }));

    // The next launch: the same session token, the desktop's keys, nothing asked again.
    hotKeys.reset();
    make();
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());
    ASSERT_TRUE(waitFor([&] { return hotKeys->triggers().size() == 4; }));
    EXPECT_EQ(hotKeys->trigger(Target::action(Action::louder)), "Alt+F2");
    EXPECT_EQ(portal.binds().size(), firstBinds);

    // A new shortcut: the desktop is asked about it alone.
    const QUuid evening = QUuid::createUuid();
    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{18, HotKeys::control | HotKeys::shift, "1"},
                         Target::preset(evening));
    hotKeys->registerHotKeys();
    ASSERT_TRUE(waitFor([&] { return hotKeys->triggers().size() == 5; }));
    if (bindsThemselves()) {
        EXPECT_EQ(portal.binds().size(), firstBinds + 1);
        EXPECT_EQ(portal.asked().last(), QStringList{HotKeys::registrationId(Target::preset(evening))});
    } else {
        EXPECT_TRUE(portal.binds().isEmpty());
    }
    EXPECT_EQ(portal.settingsOpened(), 0);
    EXPECT_EQ(hotKeys->trigger(Target::action(Action::louder)), "Alt+F2");
    EXPECT_EQ(hotKeys->trigger(Target::preset(evening)), "Ctrl+Shift+1");
    portal.activate(registrar->boundSession(), "louder");
    ASSERT_TRUE(waitFor([&] { return pressed.size() == 1; }));
    EXPECT_EQ(pressed.front(), Target::action(Action::louder));
}

INSTANTIATE_TEST_SUITE_P(Desktops, HotKeysPortalDesktops,
                         ::testing::Values(Desktop::documented, Desktop::documentedWithoutList,
                                           Desktop::plasma527),
                         [](const auto& info) {
                             switch (info.param) {
                             case Desktop::documented:
                                 return "Documented";
                             case Desktop::documentedWithoutList:
                                 return "DocumentedWithoutList";
                             case Desktop::plasma527:
                                 return "Plasma527";
                             }
                             return "";
                         });

TEST_F(HotKeysPortalTest, WhatTheDesktopRefusesIsMarkedAndTheKeysItReportsAreKept) {
    portal.answer([](auto& answers) { answers.refused = {"mute"}; });
    make();
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());
    ASSERT_TRUE(waitFor([&] { return failureNotices == 1 && triggerNotices == 1; }));
    EXPECT_EQ(hotKeys->failed(),
              (QHash<Target, qint32>{{Target::action(Action::mute), HotKeyRegistrar::refused}}));
    EXPECT_EQ(hotKeys->trigger(Target::action(Action::quieter)), "Ctrl+Alt+Meta+Down");
    EXPECT_EQ(hotKeys->trigger(Target::action(Action::mute)), std::nullopt);
    EXPECT_TRUE(platform.capture.contains("HotKeys", "The desktop did not bind the shortcut mute"));

    // A program quitting asks the desktop nothing again.
    platform::RunningApplication quitting;
    quitting.pid = 300;
    platform.workspace.launch(quitting);
    platform.runPending();
    platform.workspace.terminate(300);
    settle();
    EXPECT_EQ(portal.sessions().size(), 1u);
}

TEST_F(HotKeysPortalTest, ADeclinedBindingOrAFailedSessionMarksEveryShortcutItHeldNone) {
    struct Case {
        const char* name;
        uint createResponse, bindResponse;
        qint32 status;
    };
    for (const Case& c : {Case{"the user declines", 0, 1, HotKeyRegistrar::refused},
                          Case{"no session", 2, 0, HotKeyRegistrar::unavailable}}) {
        SCOPED_TRACE(c.name);
        portal.answer([&](auto& answers) {
            answers.createResponse = c.createResponse;
            answers.bindResponse = c.bindResponse;
        });
        failureNotices = 0;
        make();
        hotKeys->registerHotKeys();
        ASSERT_TRUE(waitFor([&] { return failureNotices == 1; }));
        EXPECT_EQ(hotKeys->failed().size(), 4);
        EXPECT_EQ(hotKeys->failure(Target::action(Action::openPanel)), c.status);
        EXPECT_TRUE(registrar->boundSession().isEmpty());
    }

    // Declining only new shortcuts keeps those the session held.
    portal.answer([](auto& answers) { answers.createResponse = answers.bindResponse = 0; });
    make();
    hotKeys->registerHotKeys();
    ASSERT_TRUE(waitFor([&] { return hotKeys->triggers().size() == 4; }));
    portal.answer([](auto& answers) { answers.bindResponse = 1; });
    const QUuid evening = QUuid::createUuid();
    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{18, HotKeys::control, "1"},
                         Target::preset(evening));
    hotKeys->registerHotKeys();
    ASSERT_TRUE(waitFor([&] { return hotKeys->failure(Target::preset(evening)).has_value(); }));
    ASSERT_TRUE(bound());
    EXPECT_EQ(hotKeys->failure(Target::preset(evening)), HotKeyRegistrar::refused);
    EXPECT_EQ(hotKeys->failed().size(), 1);
    EXPECT_EQ(hotKeys->triggers().size(), 4);
}

TEST_F(HotKeysPortalTest, EachPassClosesTheLastSessionPausingLeavesNoneAndTheDesktopMayEndIt) {
    make();
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());

    // Other keys for a shortcut: the desktop, which holds them all, is asked nothing.
    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{2, HotKeys::option, "D"},
                         Target::action(Action::openPanel));
    hotKeys->registerHotKeys();
    ASSERT_TRUE(waitFor([&] { return portal.sessions().size() == 2 && hotKeys->triggers().size() == 4; }));
    EXPECT_TRUE(portal.sessions().front().closed);
    EXPECT_EQ(portal.sessions().back().created.value(0).properties.value("preferred_trigger"), "ALT+d");
    EXPECT_EQ(portal.binds().size(), 1);
    // One fewer: the next session leaves it out, so its presses no longer count.
    HotKeys::setShortcut(platform.defaults, std::nullopt, Target::action(Action::mute));
    hotKeys->registerHotKeys();
    ASSERT_TRUE(waitFor([&] { return portal.sessions().size() == 3 && hotKeys->triggers().size() == 3; }));
    EXPECT_THAT(idsOf(portal.sessions().back().created), ElementsAre("openPanel", "louder", "quieter"));
    portal.activate(registrar->boundSession(), "mute");
    portal.activate(registrar->boundSession(), "louder");
    ASSERT_TRUE(waitFor([&] { return pressed.size() == 1; }));
    settle();
    EXPECT_EQ(pressed, std::vector{Target::action(Action::louder)});

    // Pausing closes it; resuming opens the next, with the keys wanted now.
    hotKeys->setPaused(true);
    hotKeys->registerHotKeys();
    settle();
    ASSERT_EQ(portal.sessions().size(), 3u);
    for (const auto& session : portal.sessions())
        EXPECT_TRUE(session.closed);
    EXPECT_TRUE(registrar->boundSession().isEmpty());

    hotKeys->setPaused(false);
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());
    ASSERT_TRUE(waitFor([&] { return hotKeys->triggers().size() == 3; }));
    EXPECT_EQ(portal.sessions().size(), 4u);
    EXPECT_EQ(portal.binds().size(), 1);

    // The desktop ends the session itself: nothing works any more, and it says so.
    portal.endSession(registrar->boundSession());
    ASSERT_TRUE(waitFor([&] { return hotKeys->failed().size() == 3; }));
    EXPECT_EQ(hotKeys->failure(Target::action(Action::louder)), HotKeyRegistrar::unavailable);
    EXPECT_TRUE(hotKeys->triggers().isEmpty());
    EXPECT_TRUE(platform.capture.contains("HotKeys", "The desktop ended Mufflin's global shortcuts"));

    // Going closes the last one.
    hotKeys->setEnabled(false);
    hotKeys->registerHotKeys();
    hotKeys->setEnabled(true);
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());
    hotKeys.reset();
    EXPECT_TRUE(waitFor([&] {
        const auto sessions = portal.sessions();
        return std::all_of(sessions.begin(), sessions.end(),
                           [](const auto& session) { return session.closed; });
    }));
}

TEST_F(HotKeysPortalTest, APassCommittedWhileTheSessionIsBeingMadeWaitsForItAndClosesIt) {
    portal.answer([](auto& answers) { answers.holdSessions = true; });
    make();
    hotKeys->registerHotKeys();
    ASSERT_TRUE(waitFor([&] { return portal.sessions().size() == 1; }));
    HotKeys::setShortcut(platform.defaults, std::nullopt, Target::action(Action::mute));
    hotKeys->registerHotKeys(); // while the first session is still being made
    settle();
    ASSERT_EQ(portal.sessions().size(), 1u);

    portal.releaseSessions();
    ASSERT_TRUE(waitFor([&] { return portal.sessions().size() == 2; }));
    EXPECT_TRUE(portal.sessions().front().closed);
    portal.releaseSessions();
    ASSERT_TRUE(bound());
    const auto sessions = portal.sessions();
    EXPECT_FALSE(sessions.back().closed);
    EXPECT_THAT(idsOf(sessions.back().created), ElementsAre("openPanel", "louder", "quieter"));
    EXPECT_EQ(portal.binds(), QList<QStringList>{idsOf(sessions.back().created)})
        << "the first bound nothing";
}

// Seen where a portal backend of another desktop is installed (the portal offers global
// shortcuts and opens no session for them), and where the portal offers none: the shortcuts
// go to the grabs instead, and stay there for as long as that portal runs; one that takes its
// place is asked again.
TEST_F(HotKeysPortalTest, APortalThatOpensNoSessionOrOffersNoShortcutsLeavesThemToTheGrabsWhileItRuns) {
    struct Case {
        const char* name;
        std::function<void(FakeShortcutsPortal::Answers&)> says;
        const char* logged;
        size_t sessions;
    };
    const quint32 builtIn = HotKeys::control | HotKeys::option | HotKeys::command;
    grabbedElsewhere.insert({46, builtIn}); // mute's
    int reachNotices = 0;
    platform::NotificationCenter::defaultCenter().observe(HotKeys::reachDidChange, &context,
                                                          [&](HotKeys*) { ++reachNotices; });
    for (const Case& c :
         {Case{"no session", [](auto& answers) { answers.createResponse = 2; },
               "The desktop portal opened no session for global shortcuts: they are taken from XWayland "
               "instead",
               1},
          Case{"no global shortcuts", [](auto& answers) { answers.version.reset(); },
               "No desktop portal offers global shortcuts: they are taken from XWayland", 0}}) {
        SCOPED_TRACE(c.name);
        HotKeys::resetToDefaults(platform.defaults);
        portal.answer(c.says);
        const size_t sessions = portal.sessions().size();
        make(Grabs::standIn);
        reachNotices = 0;
        EXPECT_EQ(hotKeys->reach(), HotKeyRegistrar::Reach::everyApp); // the portal's, until it answers
        hotKeys->registerHotKeys();
        ASSERT_TRUE(grabsHold());

        EXPECT_EQ(grabs->registered().size(), 3u);
        EXPECT_EQ(hotKeys->failed(),
                  (QHash<Target, qint32>{{Target::action(Action::mute), HotKeyRegistrar::inUse}}));
        EXPECT_EQ(hotKeys->reach(), HotKeyRegistrar::Reach::x11Apps);
        EXPECT_EQ(reachNotices, 1);
        EXPECT_FALSE(fallback->answersLater());
        // Known by its grab now, not waiting for a desktop to name its keys.
        EXPECT_EQ(hotKeys->workingKeyCaps(Target::action(Action::louder)),
                  (QStringList{"Ctrl", "Alt", "Super", "↑"}));
        EXPECT_TRUE(platform.capture.contains("HotKeys", c.logged));
        grabs->press(126, builtIn);
        EXPECT_EQ(pressed, std::vector{Target::action(Action::louder)});
        pressed.clear();

        // The next pass goes to the grabs alone; however long it runs, that portal is asked
        // nothing more.
        HotKeys::setShortcut(platform.defaults, std::nullopt, Target::action(Action::louder));
        hotKeys->registerHotKeys();
        const int reads = portal.reads();
        platform.advance(3600);
        settle();
        EXPECT_EQ(grabs->registered().size(), 2u);
        EXPECT_EQ(portal.sessions().size(), sessions + c.sessions);
        EXPECT_EQ(portal.reads(), reads);

        // Another portal, which offers them, takes its place.
        portal.goAway();
        portal.answer([](auto& answers) {
            answers.createResponse = 0;
            answers.version = 1;
        });
        portal.comeBack();
        ASSERT_TRUE(bound());
        EXPECT_TRUE(grabs->registered().empty());
        ASSERT_TRUE(waitFor([&] { return hotKeys->failed().isEmpty(); }));
        EXPECT_EQ(hotKeys->reach(), HotKeyRegistrar::Reach::everyApp);
        EXPECT_EQ(portal.overlaps(), 0);
    }
}

// A portal that does not answer (busy, still starting at login, or not there at all) is asked
// again after a back-off that doubles, while the grabs hold the shortcuts; once it answers it
// binds them, and the grabs let go of them before it is asked for its session.
TEST_F(HotKeysPortalTest, APortalThatDoesNotAnswerIsAskedAgainAfterABackOffWhileTheGrabsStandIn) {
    struct Case {
        const char* name;
        QString method; // the call it does not answer, twice; none: nobody owns its name
        QString error;
    };
    for (const Case& c :
         {Case{"no reply to the read", "Get", "org.freedesktop.DBus.Error.NoReply"},
          Case{"a timeout making the session", "CreateSession", "org.freedesktop.DBus.Error.Timeout"},
          Case{"no reply to the list", "ListShortcuts", "org.freedesktop.DBus.Error.NoReply"},
          Case{"no portal yet", "", ""}}) {
        SCOPED_TRACE(c.name);
        const bool there = !c.method.isEmpty();
        portal.answer([&](auto& answers) {
            answers.failMethod = c.method;
            answers.failError = c.error;
            answers.failTimes = there ? 2 : 0;
        });
        if (!there) portal.goAway();
        make(Grabs::standIn);
        hotKeys->registerHotKeys();
        ASSERT_TRUE(grabsHold());
        EXPECT_EQ(grabs->registered().size(), 4u);
        EXPECT_EQ(hotKeys->reach(), HotKeyRegistrar::Reach::x11Apps);
        EXPECT_TRUE(hotKeys->failed().isEmpty());
        EXPECT_TRUE(registrar->boundSession().isEmpty());

        // Asked again after a second, and after two more.
        const int reads = portal.reads();
        platform.advance(0.9);
        settle();
        EXPECT_EQ(portal.reads(), reads);
        platform.advance(0.1);
        ASSERT_TRUE(waitFor(
            [&] { return platform.capture.contains("HotKeys", "Asking the desktop portal again in 2 s"); }));
        EXPECT_TRUE(fallback->grabsHold());
        if (there)
            platform.advance(2);
        else
            portal.comeBack(); // a portal taking the name is asked at once
        ASSERT_TRUE(bound());
        EXPECT_TRUE(grabs->registered().empty());
        EXPECT_EQ(portal.overlaps(), 0) << "the grabs held a combination the portal was asked for";
        ASSERT_TRUE(waitFor([&] { return hotKeys->triggers().size() == 4; }));
        EXPECT_EQ(hotKeys->reach(), HotKeyRegistrar::Reach::everyApp);
        EXPECT_TRUE(hotKeys->failed().isEmpty());
        EXPECT_EQ(platform.capture.messages("HotKeys", platform::LogLevel::Default)
                      .count("The desktop portal came back: global shortcuts are bound again"),
                  1);
        hotKeys.reset();
        platform.capture.clear();
    }
}

// The portal restarts (a crash, an upgrade): the grabs stand in while it is gone; when it is
// back, the session is opened again under the same token, on a connection of its own, the
// shortcuts are bound again without asking the desktop about them, with the keys the user gave
// them there, and presses arrive again.
TEST_P(HotKeysPortalDesktops, APortalThatGoesAwayAndComesBackBindsTheShortcutsAgainWithoutAskingTheDesktop) {
    make(Grabs::standIn);
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());
    const QString first = registrar->boundSession();
    portal.setKeys("louder", "Alt+F2");
    ASSERT_TRUE(waitFor([&] { return hotKeys->trigger(Target::action(Action::louder)) == "Alt+F2"; }));
    const auto binds = portal.binds().size();

    portal.goAway();
    ASSERT_TRUE(grabsHold());
    EXPECT_TRUE(registrar->boundSession().isEmpty());
    EXPECT_EQ(grabs->registered().size(), 4u);
    EXPECT_EQ(hotKeys->reach(), HotKeyRegistrar::Reach::x11Apps);
    EXPECT_TRUE(platform.capture.contains("HotKeys", "The desktop portal went away"));
    const quint32 builtIn = HotKeys::control | HotKeys::option | HotKeys::command;
    grabs->press(125, builtIn);
    EXPECT_EQ(pressed, std::vector{Target::action(Action::quieter)});
    // Looked for after a back-off, as the bus may start a portal again for a call.
    platform.advance(1);
    ASSERT_TRUE(waitFor(
        [&] { return platform.capture.contains("HotKeys", "Asking the desktop portal again in 2 s"); }));

    portal.comeBack();
    ASSERT_TRUE(bound());
    EXPECT_TRUE(grabs->registered().empty());
    EXPECT_EQ(portal.overlaps(), 0) << "the grabs held a combination the portal was asked for";
    const QString again = registrar->boundSession();
    EXPECT_NE(again, first) << "the same connection";
    EXPECT_EQ(again.section('/', -1), first.section('/', -1));
    EXPECT_EQ(portal.binds().size(), binds) << "the desktop was asked again";
    EXPECT_EQ(portal.settingsOpened(), 0);
    ASSERT_TRUE(waitFor([&] { return hotKeys->triggers().size() == 4; }));
    EXPECT_EQ(hotKeys->trigger(Target::action(Action::louder)), "Alt+F2");
    EXPECT_TRUE(hotKeys->failed().isEmpty());
    EXPECT_EQ(hotKeys->reach(), HotKeyRegistrar::Reach::everyApp);
    EXPECT_TRUE(platform.capture.contains("HotKeys",
                                          "The desktop portal came back: global shortcuts are bound again"));
    portal.activate(again, "openPanel");
    ASSERT_TRUE(waitFor([&] { return pressed.size() == 2; }));
    EXPECT_EQ(pressed.back(), Target::action(Action::openPanel));

    // The desktop ends the session while its portal runs: that is its decision, which the
    // grabs do not override.
    portal.endSession(again);
    ASSERT_TRUE(waitFor([&] { return hotKeys->failed().size() == 4; }));
    EXPECT_EQ(hotKeys->failure(Target::action(Action::openPanel)), HotKeyRegistrar::unavailable);
    EXPECT_FALSE(fallback->grabsHold());
    EXPECT_TRUE(grabs->registered().empty());
}
