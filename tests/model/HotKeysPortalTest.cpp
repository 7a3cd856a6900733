// Global shortcuts through the desktop portal, against fake portals of our own on a private
// session bus: which registrar a session gets; one session per pass, made with the same
// token every time and with the shortcuts' ids, descriptions and preferred triggers; only
// what the session does not hold yet is bound; presses; what the desktop refused and the
// keys it reports, kept across a restart; the sessions that passes leave behind; and a
// portal that opens no session, which leaves the shortcuts to grabs.
#include "model/HotKeys.hpp"

#include "features/Preset.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/hotkeys/FallbackHotKeys.hpp"
#include "platform/hotkeys/PortalHotKeys.hpp"
#include "platform/hotkeys/X11HotKeys.hpp"
#include "support/SessionBus.hpp"
#include "support/TestPlatform.hpp"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>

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
        if (message.interface() == "org.freedesktop.DBus.Properties" && member == "Get") {
            if (!answers_.version || args.value(0).toString() != PortalHotKeys::interface) {
                connection.send(message.createErrorReply(QDBusError::InvalidArgs, "no such interface"));
                return true;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(*answers_.version))));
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

private:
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
};

struct HotKeysPortalTest : ::testing::Test {
    test::TestPlatform platform;
    test::SessionBus bus;
    QDBusConnection portalBus = bus.connect("portal");
    QDBusConnection clientBus = bus.connect("client");
    FakeShortcutsPortal portal{portalBus};
    QThread portalThread;
    std::unique_ptr<HotKeys> hotKeys;
    PortalHotKeys* registrar = nullptr;
    std::vector<Target> pressed;
    int failureNotices = 0, triggerNotices = 0;
    QObject context;

    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
        PortalHotKeys::registerTypes();
        ASSERT_TRUE(portalBus.registerVirtualObject(PortalHotKeys::path, &portal, QDBusConnection::SubPath));
        portal.moveToThread(&portalThread);
        portalThread.start();
        ASSERT_TRUE(portalBus.registerService(PortalHotKeys::service));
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

    void make() {
        auto portalKeys = std::make_unique<PortalHotKeys>(clientBus);
        registrar = portalKeys.get();
        hotKeys = std::make_unique<HotKeys>(
            platform.defaults, platform.workspace,
            [this](const Target& target) { pressed.push_back(target); }, std::move(portalKeys));
        hotKeys->presetName = [](const QUuid&) { return QStringLiteral("Evening"); };
        hotKeys->setEnabled(true);
    }
    // The bus is another process: its messages arrive when they arrive.
    bool waitFor(const std::function<bool()>& done) {
        QDeadlineTimer deadline(10000);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            platform.runPending();
        }
        return true;
    }
    bool bound() {
        return waitFor([&] { return !registrar->boundSession().isEmpty(); });
    }
    QString sessionPath() const {
        QString sender = clientBus.baseService().mid(1);
        sender.replace('.', '_');
        return QString("%1/session/%2/app_mufflin_Mufflin").arg(PortalHotKeys::path, sender);
    }
    // A round trip through the portal, so that what either side sent before has arrived.
    void settle() {
        ASSERT_TRUE(PortalHotKeys::offeredVersion(clientBus));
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

TEST_F(HotKeysPortalTest, TheSessionGetsThePortalUnderWaylandOnlyWhereItOffersGlobalShortcuts) {
    const auto kind = [&](bool wayland) -> std::string {
        const auto chosen = platform::sessionHotKeys(clientBus, wayland);
        if (dynamic_cast<platform::FallbackHotKeys*>(chosen.get())) return "portal";
        if (dynamic_cast<platform::X11HotKeys*>(chosen.get())) return "x11";
        return "other";
    };
    EXPECT_EQ(kind(false), "x11");
    EXPECT_EQ(kind(true), "portal");
    EXPECT_EQ(PortalHotKeys::offeredVersion(clientBus), 1u);
    portal.answer([](auto& answers) { answers.version.reset(); });
    EXPECT_EQ(kind(true), "x11");
    EXPECT_EQ(PortalHotKeys::offeredVersion(QDBusConnection(QStringLiteral("not connected"))), std::nullopt);
    EXPECT_TRUE(platform.capture.contains(
        "HotKeys", "No desktop portal offers global shortcuts: they are taken from XWayland"));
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
    EXPECT_EQ(sessions[0].path, sessionPath());
    EXPECT_EQ(registrar->boundSession(), sessionPath());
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

    portal.activate(sessionPath(), "mute");
    portal.activate(sessionPath(), "preset-6F9619FF-8B86-D011-B42D-00C04FC964FF");
    portal.activate(sessionPath(), "unknown");
    portal.activate(sessionPath() + "x", "openPanel"); // another session's
    ASSERT_TRUE(waitFor([&] { return pressed.size() == 2; }));
    settle();
    EXPECT_EQ(pressed, (std::vector{Target::action(Action::mute), Target::preset(evening)}));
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
    portal.activate(sessionPath(), "louder");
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
    portal.activate(sessionPath(), "mute");
    portal.activate(sessionPath(), "louder");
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
    settle();
    for (const auto& session : portal.sessions())
        EXPECT_TRUE(session.closed) << session.path.toStdString();
}

TEST_F(HotKeysPortalTest, APassCommittedWhileTheSessionIsBeingMadeWaitsForItAndClosesIt) {
    portal.answer([](auto& answers) { answers.holdSessions = true; });
    make();
    hotKeys->registerHotKeys();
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

// Seen where a portal backend of another desktop is installed: the portal offers global
// shortcuts and opens no session for them. The shortcuts go to the grabs instead, as where
// no portal offers them, and stay there.
TEST_F(HotKeysPortalTest, APortalThatOpensNoSessionLeavesTheShortcutsToTheGrabs) {
    portal.answer([](auto& answers) { answers.createResponse = 2; });
    platform::FakeHotKeyRegistrar* grabs = nullptr;
    auto fallback = std::make_unique<
        platform::FallbackHotKeys>(std::make_unique<PortalHotKeys>(clientBus), [&] {
        auto fake = std::make_unique<platform::FakeHotKeyRegistrar>();
        fake->reachesOnly = HotKeyRegistrar::Reach::x11Apps;
        fake->takenElsewhere.insert({46, HotKeys::control | HotKeys::option | HotKeys::command}); // mute's
        grabs = fake.get();
        return fake;
    });
    platform::FallbackHotKeys* registrar = fallback.get();
    hotKeys = std::make_unique<HotKeys>(
        platform.defaults, platform.workspace, [this](const Target& target) { pressed.push_back(target); },
        std::move(fallback));
    int reachNotices = 0;
    platform::NotificationCenter::defaultCenter().observe(HotKeys::reachDidChange, &context,
                                                          [&](HotKeys*) { ++reachNotices; });
    hotKeys->setEnabled(true);
    EXPECT_EQ(hotKeys->reach(), HotKeyRegistrar::Reach::everyApp); // the portal's, until it answers
    hotKeys->registerHotKeys();
    ASSERT_TRUE(waitFor([&] { return registrar->hasFallenBack(); }));

    EXPECT_EQ(grabs->registered().size(), 3u);
    EXPECT_EQ(hotKeys->failed(),
              (QHash<Target, qint32>{{Target::action(Action::mute), HotKeyRegistrar::inUse}}));
    EXPECT_EQ(hotKeys->reach(), HotKeyRegistrar::Reach::x11Apps);
    EXPECT_EQ(reachNotices, 1);
    EXPECT_FALSE(registrar->answersLater());
    // Known by its grab now, not waiting for a desktop to name its keys.
    EXPECT_EQ(hotKeys->workingKeyCaps(Target::action(Action::louder)),
              (QStringList{"Ctrl", "Alt", "Super", "↑"}));
    EXPECT_TRUE(platform.capture.contains("HotKeys",
                                          "The desktop portal opened no session for global shortcuts: "
                                          "they are taken from XWayland instead"));
    grabs->press(126, HotKeys::control | HotKeys::option | HotKeys::command);
    EXPECT_EQ(pressed, std::vector{Target::action(Action::louder)});

    // The next pass goes to the grabs alone; the portal is asked nothing more.
    HotKeys::setShortcut(platform.defaults, std::nullopt, Target::action(Action::louder));
    hotKeys->registerHotKeys();
    settle();
    EXPECT_EQ(grabs->registered().size(), 2u);
    EXPECT_EQ(portal.sessions().size(), 1u);
}
