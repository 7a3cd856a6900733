// Global shortcuts through the desktop portal, against a fake portal of our own on a
// private session bus: which registrar a session gets, one session bound per pass with the
// shortcuts' ids, descriptions and preferred triggers, presses, what the desktop refused
// and the keys it reports, and the sessions that passes leave behind.
#include "model/HotKeys.hpp"

#include "features/Preset.hpp"
#include "platform/NotificationCenter.hpp"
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

// The portal's side of GlobalShortcuts, its sessions and requests, answering from a thread
// of its own as the real one answers from its process. Each request's Response goes out
// before the call's reply, as a quick portal may send it.
class FakeShortcutsPortal final : public QDBusVirtualObject {
public:
    struct Session {
        QString path;
        QList<PortalShortcut> shortcuts; // as asked to bind
        bool closed = false;
    };

    explicit FakeShortcutsPortal(const QDBusConnection& bus) : bus_(bus) {}

    // How it answers.
    struct Answers {
        std::optional<uint> version = 1; // none: no GlobalShortcuts here
        uint createResponse = 0;
        uint bindResponse = 0;
        QStringList refused;              // ids it leaves out of what it binds
        QHash<QString, QString> triggers; // ids to the trigger it describes; else the preferred one
        bool holdSessions = false;        // answers CreateSession only when released
    };
    void answer(const std::function<void(Answers&)>& change) {
        QMutexLocker lock(&mutex_);
        change(answers_);
    }

    std::vector<Session> sessions() const {
        QMutexLocker lock(&mutex_);
        return sessions_;
    }
    std::optional<Session> lastBound() const {
        const auto all = sessions();
        for (auto session = all.rbegin(); session != all.rend(); ++session)
            if (!session->shortcuts.isEmpty()) return *session;
        return std::nullopt;
    }
    // Answers the CreateSession calls held back.
    void releaseSessions() {
        QMutexLocker lock(&mutex_);
        for (const auto& [request, session] : held_)
            respond(request, answers_.createResponse, {{"session_handle", session}});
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
            for (Session& session : sessions_)
                if (session.path == message.path()) session.closed = true;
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
            const QString session =
                QString("%1/session/%2/%3")
                    .arg(PortalHotKeys::path, sender, options.value("session_handle_token").toString());
            sessions_.push_back({session, {}, false});
            if (answers_.holdSessions)
                held_.emplace_back(request, session);
            else
                respond(request, answers_.createResponse, {{"session_handle", session}});
        } else if (member == "BindShortcuts") {
            const QString session = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
            const auto asked = qdbus_cast<QList<PortalShortcut>>(args.value(1));
            QList<PortalShortcut> bound;
            for (Session& known : sessions_)
                if (known.path == session) known.shortcuts = asked;
            for (const PortalShortcut& shortcut : asked) {
                if (answers_.refused.contains(shortcut.id)) continue;
                const QString preferred = shortcut.properties.value("preferred_trigger").toString();
                bound.append({shortcut.id,
                              {{"description", shortcut.properties.value("description")},
                               {"trigger_description", answers_.triggers.value(shortcut.id, preferred)}}});
            }
            respond(request, answers_.bindResponse, {{"shortcuts", QVariant::fromValue(bound)}});
        } else {
            return false;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        return true;
    }

private:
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
        QObject::connect(&platform::NotificationCenter::defaultCenter(),
                         &platform::NotificationCenter::posted, &context, [this](const QString& name) {
                             failureNotices += name == QLatin1String(HotKeys::failedDidChange);
                             triggerNotices += name == QLatin1String(HotKeys::triggersDidChange);
                         });
    }
    void TearDown() override {
        hotKeys.reset();
        portalBus.unregisterObject(PortalHotKeys::path, QDBusConnection::UnregisterTree);
        portalThread.quit();
        portalThread.wait();
    }

    void make() {
        auto portalKeys = std::make_unique<PortalHotKeys>(clientBus);
        registrar = portalKeys.get();
        hotKeys = std::make_unique<HotKeys>(
            platform.defaults, [this](const Target& target) { pressed.push_back(target); },
            std::move(portalKeys));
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
    // A round trip through the portal, so that what either side sent before has arrived.
    void settle() {
        ASSERT_TRUE(PortalHotKeys::offeredVersion(clientBus));
        QCoreApplication::processEvents();
        platform.runPending();
    }
};

} // namespace

TEST_F(HotKeysPortalTest, TheSessionGetsThePortalUnderWaylandOnlyWhereItOffersGlobalShortcuts) {
    const auto kind = [&](bool wayland) -> std::string {
        const auto chosen = platform::sessionHotKeys(clientBus, wayland);
        if (dynamic_cast<PortalHotKeys*>(chosen.get())) return "portal";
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

TEST_F(HotKeysPortalTest, EveryShortcutIsBoundInOneSessionAndItsPressesComeBack) {
    const QUuid evening = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{18, HotKeys::control | HotKeys::shift, "1"},
                         Target::preset(evening));
    make();
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());

    const auto session = portal.lastBound();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->path, registrar->boundSession());
    EXPECT_EQ(portal.sessions().size(), 1u);
    QStringList asked;
    for (const PortalShortcut& shortcut : session->shortcuts)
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
    EXPECT_TRUE(hotKeys->failed().isEmpty());

    portal.activate(session->path, "mute");
    portal.activate(session->path, "preset-6F9619FF-8B86-D011-B42D-00C04FC964FF");
    portal.activate(session->path, "unknown");
    portal.activate(session->path + "x", "openPanel"); // another session's
    ASSERT_TRUE(waitFor([&] { return pressed.size() == 2; }));
    settle();
    EXPECT_EQ(pressed, (std::vector{Target::action(Action::mute), Target::preset(evening)}));
}

TEST_F(HotKeysPortalTest, WhatTheDesktopRefusesIsMarkedAndTheKeysItReportsAreKept) {
    portal.answer([](auto& answers) {
        answers.refused = {"mute"};
        answers.triggers = {{"openPanel", "Ctrl+Alt+Meta+S"}, {"louder", "Ctrl+F1"}};
    });
    make();
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());
    ASSERT_TRUE(waitFor([&] { return failureNotices == 1 && triggerNotices == 1; }));
    EXPECT_EQ(hotKeys->failed(),
              (QHash<Target, qint32>{{Target::action(Action::mute), HotKeyRegistrar::refused}}));
    EXPECT_EQ(hotKeys->trigger(Target::action(Action::openPanel)), "Ctrl+Alt+Meta+S");
    EXPECT_EQ(hotKeys->trigger(Target::action(Action::louder)), "Ctrl+F1");
    EXPECT_EQ(hotKeys->trigger(Target::action(Action::quieter)), "CTRL+ALT+LOGO+Down");
    EXPECT_EQ(hotKeys->trigger(Target::action(Action::mute)), std::nullopt);
    EXPECT_TRUE(platform.capture.contains("HotKeys", "The desktop did not bind the shortcut mute"));

    // The user gives a shortcut other keys in the desktop's settings.
    portal.changeTriggers(registrar->boundSession(), {{"louder", {{"trigger_description", "Alt+F2"}}}});
    ASSERT_TRUE(waitFor([&] { return triggerNotices == 2; }));
    EXPECT_EQ(hotKeys->trigger(Target::action(Action::louder)), "Alt+F2");
    EXPECT_EQ(hotKeys->failed().size(), 1);

    // A program quitting asks the desktop nothing again.
    platform::RunningApplication quitting;
    quitting.pid = 300;
    platform.workspace.launch(quitting);
    platform.runPending();
    platform.workspace.terminate(300);
    settle();
    EXPECT_EQ(portal.sessions().size(), 1u);
}

TEST_F(HotKeysPortalTest, ADeclinedBindingOrAFailedSessionMarksEveryShortcut) {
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
}

TEST_F(HotKeysPortalTest, EachPassClosesTheLastSessionPausingLeavesNoneAndTheDesktopMayEndIt) {
    make();
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());
    const QString first = registrar->boundSession();

    HotKeys::setShortcut(platform.defaults, HotKeys::Shortcut{2, HotKeys::option, "D"},
                         Target::action(Action::openPanel));
    hotKeys->registerHotKeys();
    ASSERT_TRUE(
        waitFor([&] { return !registrar->boundSession().isEmpty() && registrar->boundSession() != first; }));
    EXPECT_EQ(portal.lastBound()->shortcuts.value(0).properties.value("preferred_trigger"), "ALT+d");
    // Presses of the closed session no longer count.
    portal.activate(first, "louder");
    settle();
    EXPECT_TRUE(pressed.empty());

    hotKeys->setPaused(true);
    hotKeys->registerHotKeys();
    settle();
    auto sessions = portal.sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(sessions[0].closed && sessions[1].closed);
    EXPECT_TRUE(registrar->boundSession().isEmpty());

    hotKeys->setPaused(false);
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());
    ASSERT_TRUE(waitFor([&] { return hotKeys->triggers().size() == 4; }));

    // The desktop ends the session itself: nothing works any more, and it says so.
    portal.endSession(registrar->boundSession());
    ASSERT_TRUE(waitFor([&] { return hotKeys->failed().size() == 4; }));
    EXPECT_EQ(hotKeys->failure(Target::action(Action::mute)), HotKeyRegistrar::unavailable);
    EXPECT_TRUE(hotKeys->triggers().isEmpty());
    EXPECT_TRUE(platform.capture.contains("HotKeys", "The desktop ended Mufflin's global shortcuts"));

    // Going closes the last one.
    hotKeys->setEnabled(false);
    hotKeys->registerHotKeys();
    hotKeys->setEnabled(true);
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());
    const QString last = registrar->boundSession();
    hotKeys.reset();
    settle();
    for (const auto& session : portal.sessions())
        EXPECT_TRUE(session.closed) << session.path.toStdString();
    EXPECT_EQ(portal.sessions().back().path, last);
}

TEST_F(HotKeysPortalTest, ASessionMadeAfterItsPassEndedIsClosed) {
    portal.answer([](auto& answers) { answers.holdSessions = true; });
    make();
    hotKeys->registerHotKeys();
    HotKeys::setShortcut(platform.defaults, std::nullopt, Target::action(Action::mute));
    hotKeys->registerHotKeys(); // while the first session is still being made
    settle();
    ASSERT_EQ(portal.sessions().size(), 2u);

    portal.releaseSessions();
    ASSERT_TRUE(bound());
    ASSERT_TRUE(waitFor([&] { return portal.sessions().front().closed; }));
    const auto sessions = portal.sessions();
    EXPECT_FALSE(sessions.back().closed);
    EXPECT_EQ(sessions.back().path, registrar->boundSession());
    EXPECT_EQ(sessions.back().shortcuts.size(), 3);
    EXPECT_TRUE(sessions.front().shortcuts.isEmpty()) << "the ended pass bound nothing";
}
