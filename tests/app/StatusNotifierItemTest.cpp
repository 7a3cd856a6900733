// The tray item against the trays it meets, on a private session bus: which way each tray's
// wheel counts, what else each does with the icon, and the item's own menu as trays read it
// and choose in it.
#include "platform/tray/StatusNotifierItem.hpp"
#include "platform/tray/StatusNotifierMenu.hpp"

#include "support/DesktopSession.hpp"
#include "support/SessionBus.hpp"
#include "support/TrayHost.hpp"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using platform::StatusNotifierItem;
using platform::StatusNotifierMenu;
using platform::StatusNotifierMenuLayout;

struct StatusNotifierItemTest : ::testing::Test {
    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
        host = std::make_unique<test::TrayHost>(bus.connect("tray"));
        item = std::make_unique<StatusNotifierItem>(bus.connect("program"), "mufflin", "Mufflin");
    }
    // A method of the item's menu, called as a tray does; waits for the answer.
    QDBusMessage callMenu(const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(item->serviceName(), StatusNotifierMenu::path,
                                                              StatusNotifierMenu::interface, method);
        message.setArguments(arguments);
        return trayBus().call(message, QDBus::BlockWithGui, 10000);
    }
    QDBusConnection trayBus() { return bus.connect("tray"); }

    test::SessionBus bus;
    std::unique_ptr<test::TrayHost> host;
    std::unique_ptr<StatusNotifierItem> item;
};

// Each tray's wheel turned up raises the volume: the Qt trays send the wheel's angle, GNOME
// Shell's extension, waybar and swaybar (and any tray the item does not know) steps that
// are negative for up. The item tells them apart by the program that calls, whatever the
// size of the delta, and the watcher's owner stands in for a caller it cannot trace.
TEST_F(StatusNotifierItemTest, TheWheelTurnedUpCountsAsUpWhicheverTrayCalls) {
    struct Case {
        const char* program; // the caller's, or "" where it cannot be traced
        int delta;
        const char* orientation;
        int up; // what reaches the program: Qt's angle, positive for up
    };
    const Case cases[] = {
        {"plasmashell", 120, "vertical", 120},
        {"plasmashell", -24, "vertical", -24}, // a touchpad's small step down
        {"lxqt-panel", 240, "vertical", 240},
        {"lxqt-panel", -120, "Vertical", -120},
        {"gnome-shell", -1, "vertical", 120},
        {"gnome-shell", 1, "vertical", -120},
        {"waybar", -1, "vertical", 120},
        {"waybar", -2, "vertical", 240},
        {"waybar", 1, "horizontal", -120},
        {"swaybar", -1, "vertical", 120},
        {"swaybar", 1, "vertical", -120},
        {"xfce4-panel", -1, "vertical", 120}, // not in the table: GTK's count
        {"gnome-shell", 120, "vertical", -120 * 120},
        {"waybar", -2000000000, "vertical", 1000 * 120}, // cut short, not overflowed
        {"", -1, "vertical", 120},                       // neither caller nor watcher known
    };
    QString program;
    int lookups = 0;
    item->findCaller = [&](const QString&) {
        ++lookups;
        return StatusNotifierItem::Host{42, program};
    };
    QList<std::pair<int, Qt::Orientation>> received;
    QObject::connect(item.get(), &platform::TrayIcon::scrolled, [&](int delta, Qt::Orientation orientation) {
        received.push_back({delta, orientation});
    });
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + std::to_string(c.delta));
        program = c.program;
        received.clear();
        item->hostScroll(c.delta, c.orientation, QStringLiteral(":1.%1").arg(++n));
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0].first, c.up);
        EXPECT_EQ(received[0].second,
                  QString(c.orientation).toLower() == "horizontal" ? Qt::Horizontal : Qt::Vertical);
    }
    // A caller is traced once, however often it scrolls.
    const int before = lookups;
    program = "lxqt-panel";
    item->hostScroll(-1, "vertical", ":1.1");
    EXPECT_EQ(lookups, before);
    EXPECT_EQ(received.last().first, -1) << "still plasmashell's";

    // A caller that cannot be traced: the tray that took the item is the one that scrolls.
    item->findHost = [] { return StatusNotifierItem::Host{7, "lxqt-panel"}; };
    ASSERT_TRUE(test::DesktopSession::waitUntil([&] { return item->isShown(); }));
    program.clear();
    item->hostScroll(120, "vertical", ":1.99");
    EXPECT_EQ(received.last().first, 120);
    item->hostScroll(-120, "vertical");
    EXPECT_EQ(received.last().first, -120);
}

// What else a tray keeps to itself, told by the program that took the item: whether it draws
// a named icon as its file has it (it gets the pictures alone) and whether it keeps its bar
// dark whatever the desktop's look (said in the backdrop, where no colour is seen).
TEST_F(StatusNotifierItemTest, WhatATrayDoesWithTheIconComesFromItsProgram) {
    QTemporaryDir icons;
    const QString file = icons.filePath("hicolor/symbolic/apps/app.mufflin.Mufflin-symbolic.svg");
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(QFile::copy(":/images/app.mufflin.Mufflin-symbolic.svg", file));
    item.reset(); // its object path is the new one's
    item = std::make_unique<StatusNotifierItem>(bus.connect("program"), "mufflin", "Mufflin", icons.path());
    item->setIcon({{QImage(22, 22, QImage::Format_ARGB32)}, "app.mufflin.Mufflin-symbolic"});
    struct Case {
        const char* program;
        bool picturesAlone;
        std::optional<bool> darkBar;
    };
    const Case cases[] = {{"plasmashell", false, std::nullopt},
                          {"lxqt-panel", true, std::nullopt},
                          {"gnome-shell", false, true},
                          {"waybar", true, true},
                          {"swaybar", false, true},
                          {"xfce4-panel", false, std::nullopt}};
    QString program;
    item->findHost = [&] { return StatusNotifierItem::Host{0, program}; };
    QSignalSpy backdrops(item.get(), &platform::TrayIcon::backdropChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const bool wasDark = item->backdrop().dark.has_value();
        program = c.program;
        host->stop();
        ASSERT_TRUE(test::DesktopSession::waitUntil([&] { return !item->isShown(); }));
        backdrops.clear();
        host->restart();
        ASSERT_TRUE(test::DesktopSession::waitUntil([&] { return item->isShown(); }));
        EXPECT_EQ(host->property(item->serviceName(), "IconName").toString().isEmpty(), c.picturesAlone);
        EXPECT_EQ(item->backdrop().dark, c.darkBar);
        EXPECT_EQ(backdrops.size(), wasDark != c.darkBar.has_value() ? 1 : 0);
    }
}

// Over the bus, the caller is traced by its unique name, whatever tray took the item: here
// the tests' tray took it, and the caller is made out to be LXQt's.
TEST_F(StatusNotifierItemTest, AScrollOverTheBusIsCountedByTheProgramThatSentIt) {
    QString traced;
    item->findCaller = [&](const QString& caller) {
        traced = caller;
        return StatusNotifierItem::Host{1, "lxqt-panel"};
    };
    QSignalSpy scrolled(item.get(), &platform::TrayIcon::scrolled);
    ASSERT_TRUE(test::DesktopSession::waitUntil([&] { return item->isShown(); }));
    host->scroll(item->serviceName(), 120, "vertical");
    ASSERT_TRUE(test::DesktopSession::waitUntil([&] { return scrolled.size() == 1; }));
    EXPECT_EQ(scrolled[0][0].toInt(), 120);
    EXPECT_EQ(traced, trayBus().baseService());
}

// The menu as trays read it: named in the item once it has entries, one level of items under
// the root, plain labels, a separator; a click on an entry runs its action, other events
// and unknown items do nothing, and each change announces a new layout.
TEST_F(StatusNotifierItemTest, TheMenuIsReadAndChosenInAsTraysDo) {
    EXPECT_EQ(host->property(item->serviceName(), "Menu").value<QDBusObjectPath>().path(), "/NO_DBUSMENU");
    EXPECT_FALSE(host->menu(item->serviceName()));

    QStringList chosen;
    item->setMenu({{"Open Mufflin", [&] { chosen << "open"; }},
                   {"", {}},
                   {"Keep_Going", [&] { chosen << "keep"; }},
                   {"Not now", {}}});
    EXPECT_EQ(host->property(item->serviceName(), "Menu").value<QDBusObjectPath>().path(), "/MenuBar");
    EXPECT_EQ(host->property(item->serviceName(), "ItemIsMenu").toBool(), false);

    const auto layout = host->menu(item->serviceName());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->id, 0);
    EXPECT_EQ(layout->properties.value("children-display").toString(), "submenu");
    ASSERT_EQ(layout->children.size(), 4);
    QStringList seen;
    for (const StatusNotifierMenuLayout& child : layout->children) {
        EXPECT_TRUE(child.children.isEmpty());
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(child.id)
                    .arg(child.properties.value("type", "standard").toString(),
                         child.properties.value("label").toString(),
                         child.properties.value("enabled", true).toBool() ? "" : "(disabled)")
                    .trimmed();
    }
    EXPECT_EQ(seen, QStringList({"1 standard Open Mufflin", "2 separator", "3 standard Keep__Going",
                                 "4 standard Not now (disabled)"}));

    // Only the properties asked for, of the items asked for; an item alone at depth 0.
    QDBusMessage reply =
        callMenu("GetGroupProperties", {QVariant::fromValue(QList<int>{3, 9}), QStringList{"label"}});
    platform::StatusNotifierMenuItemPropertiesList properties;
    reply.arguments().at(0).value<QDBusArgument>() >> properties;
    ASSERT_EQ(properties.size(), 1);
    EXPECT_EQ(properties[0].id, 3);
    EXPECT_EQ(properties[0].properties, QVariantMap({{"label", "Keep__Going"}}));
    reply = callMenu("GetLayout", {0, 0, QStringList()});
    StatusNotifierMenuLayout root;
    reply.arguments().at(1).value<QDBusArgument>() >> root;
    EXPECT_TRUE(root.children.isEmpty());
    EXPECT_EQ(callMenu("GetLayout", {9, -1, QStringList()}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(callMenu("AboutToShow", {0}).arguments().value(0).toBool(), false);

    // Choosing: a click runs the entry's action once; a hover, the separator, the disabled
    // entry and an unknown item run nothing.
    host->chooseInMenu(item->serviceName(), 3);
    EXPECT_TRUE(test::DesktopSession::waitUntil([&] { return chosen == QStringList{"keep"}; }));
    const QDBusVariant none(QString{});
    EXPECT_EQ(callMenu("Event", {1, "hovered", QVariant::fromValue(none), 0u}).type(),
              QDBusMessage::ReplyMessage);
    callMenu("Event", {2, "clicked", QVariant::fromValue(none), 0u});
    callMenu("Event", {4, "clicked", QVariant::fromValue(none), 0u});
    EXPECT_EQ(callMenu("Event", {9, "clicked", QVariant::fromValue(none), 0u}).type(),
              QDBusMessage::ErrorMessage);
    platform::StatusNotifierMenuEventList group{{1, "clicked", none, 0}, {9, "clicked", none, 0}};
    reply = callMenu("EventGroup", {QVariant::fromValue(group)});
    EXPECT_EQ(qdbus_cast<QList<int>>(reply.arguments().value(0)), QList<int>{9});
    EXPECT_EQ(chosen, QStringList({"keep", "open"}));

    // A new menu: a new revision, announced.
    QSignalSpy updated(item.get()->findChild<StatusNotifierMenu*>(), &StatusNotifierMenu::layoutUpdated);
    const uint revision = callMenu("GetLayout", {0, -1, QStringList()}).arguments().value(0).toUInt();
    item->setMenu({{"Open Mufflin", [] {}}});
    ASSERT_EQ(updated.size(), 1);
    EXPECT_GT(updated[0][0].toUInt(), revision);
    EXPECT_EQ(host->menu(item->serviceName())->children.size(), 1);
}

} // namespace
} // namespace mufflin
