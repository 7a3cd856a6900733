// The session's tray icon moving between trays as they come and go: a StatusNotifierWatcher
// before an X11 tray, the icon and tooltip carried over, an item kept while its watcher is
// away, and the log saying where the icon went.
#include "platform/tray/SessionTrayIcon.hpp"
#include "platform/Log.hpp"

#include <QPointer>

#include <gtest/gtest.h>

using namespace mufflin::platform;
using Kind = TrayIcon::Kind;

namespace {

// Stands in for a real tray icon of either kind: it keeps what it is given for the tests to
// compare, and emits the signals a tray would cause.
class RecordingTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    explicit RecordingTrayIcon(Kind kind) : kind_(kind) {}
    Kind kind() const override { return kind_; }
    bool isShown() const override { return true; }
    void setIcon(const Icon& icon) override { this->icon = icon; }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(const QList<MenuEntry>& entries) override {
        // Only the texts are kept, and clearing first makes a second menu replace the first.
        menu.clear();
        for (const MenuEntry& entry : entries)
            menu << entry.text;
    }
    Backdrop backdrop() const override { return backdrop_; }
    void click() { emit activated(QPoint(5, 6), QStringLiteral("token")); }
    void sitOn(const Backdrop& backdrop) {
        // Stored before the signal, so a listener that asks for the backdrop gets the new one.
        backdrop_ = backdrop;
        emit backdropChanged();
    }

    Icon icon;
    QString toolTip;
    QStringList menu;

private:
    Backdrop backdrop_;
    Kind kind_;
};

// Builds a SessionTrayIcon over two fake trays that tests switch on and off with set(). The icon
// owns both presences and is declared last, so it is destroyed while the log capture and the list
// its factory writes to still exist.
struct SessionTrayIconTest : ::testing::Test {
    LogCapture capture;
    QPointer<FakeTrayPresence> watcher;
    QPointer<FakeTrayPresence> x11Tray;
    // Holds each icon the factory built, in order; an entry turns null once its icon is destroyed.
    QList<QPointer<RecordingTrayIcon>> made;
    std::unique_ptr<SessionTrayIcon> icon;

    void SetUp() override {
        auto watcherPresence = std::make_unique<FakeTrayPresence>();
        auto x11Presence = std::make_unique<FakeTrayPresence>();
        watcherPresence->name = QStringLiteral("a panel");
        x11Presence->name = QStringLiteral("an old panel");
        // The plain pointers are taken before the presences are moved into the icon.
        watcher = watcherPresence.get();
        x11Tray = x11Presence.get();
        icon = std::make_unique<SessionTrayIcon>(std::move(watcherPresence), std::move(x11Presence),
                                                 [this](Kind kind) {
                                                     auto made = std::make_unique<RecordingTrayIcon>(kind);
                                                     // The local variable hides the member of the same
                                                     // name, hence the explicit this.
                                                     this->made << made.get();
                                                     return made;
                                                 });
    }
    // The cast holds because the factory in SetUp() builds nothing but this type. The tests call
    // it only after a tray has appeared.
    RecordingTrayIcon& current() { return static_cast<RecordingTrayIcon&>(icon->current()); }
    QStringList logged() const { return capture.messages(QStringLiteral("StatusItem")); }
};

// Two calls with the same arguments give equal icons, as images compare by their pixels, so tests
// build the expected picture afresh.
TrayIcon::Icon picture(int side, const QString& themedName = {}) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return {{image}, themedName};
}

} // namespace

TEST_F(SessionTrayIconTest, TheIconMovesToWhicheverTrayRunsAndTakesItsPictureToolTipAndMenuAlong) {
    EXPECT_EQ(icon->kind(), Kind::none);
    EXPECT_FALSE(icon->isShown());
    EXPECT_TRUE(
        logged().value(0).startsWith("No tray to show the icon in: it shows as soon as a tray appears"));
    // No tray icon exists yet, so these three values have to be remembered and handed to the first
    // one made.
    icon->setToolTip("Mufflin");
    icon->setIcon(picture(22, "app.mufflin.Mufflin-symbolic"));
    icon->setMenu({{"Open Mufflin", [] {}}});
    int shown = 0;
    QObject::connect(icon.get(), &TrayIcon::shownChanged, [&] { ++shown; });

    x11Tray->set(true);
    ASSERT_EQ(icon->kind(), Kind::xembed);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(current().toolTip, "Mufflin");
    EXPECT_EQ(current().icon, picture(22, "app.mufflin.Mufflin-symbolic"));
    EXPECT_EQ(current().menu, QStringList{"Open Mufflin"});
    EXPECT_EQ(logged().last(), "Showing the icon in the X11 tray of an old panel");

    // A StatusNotifierWatcher wins over an X11 tray; the X11 icon goes.
    watcher->set(true);
    ASSERT_EQ(icon->kind(), Kind::statusNotifierItem);
    // No event loop runs in between, so the X11 icon is destroyed within the switch itself, not
    // later.
    EXPECT_TRUE(made[0].isNull());
    EXPECT_EQ(current().icon, picture(22, "app.mufflin.Mufflin-symbolic"));
    EXPECT_EQ(current().menu, QStringList{"Open Mufflin"});
    EXPECT_EQ(logged().last(), "Showing the icon in the tray of a panel, through its StatusNotifierWatcher");
    // Changed while the watcher's tray shows the icon, so that the X11 icon made afterwards can be
    // seen to get the 44-pixel picture and not the earlier one of 22.
    icon->setIcon(picture(44));
    EXPECT_EQ(current().icon, picture(44));
    std::optional<QPoint> clicked;
    QString token;
    // Listeners connect to the session's icon once; clicks on whichever inner icon is current
    // reach them with position and token unchanged.
    QObject::connect(icon.get(), &TrayIcon::activated, [&](std::optional<QPoint> at, const QString& given) {
        clicked = at;
        token = given;
    });
    current().click();
    EXPECT_EQ(clicked, QPoint(5, 6));
    EXPECT_EQ(token, "token");

    // The watcher gone, the X11 tray takes the icon back, as it is now.
    watcher->set(false);
    ASSERT_EQ(icon->kind(), Kind::xembed);
    EXPECT_EQ(current().icon, picture(44));
    x11Tray->set(false);
    EXPECT_EQ(icon->kind(), Kind::none);
    EXPECT_EQ(logged().last(), "The tray went away: the icon shows again as soon as a tray appears");
    // One icon per move: X11, then the watcher's, then X11 again, which is a new object and not
    // the first one revived.
    EXPECT_EQ(made.size(), 3);
}

TEST_F(SessionTrayIconTest, AnItemWhoseWatcherWentAwayIsKeptUntilItComesBack) {
    watcher->set(true);
    ASSERT_EQ(icon->kind(), Kind::statusNotifierItem);
    const QPointer<RecordingTrayIcon> item = &current();
    // There is no X11 tray to move to here, unlike in the test above, so the item stays.
    watcher->set(false);
    // Had the item been destroyed, the QPointer would be null and this would fail.
    EXPECT_EQ(&current(), item.data());
    EXPECT_EQ(logged().last(), "The tray went away: the icon shows again as soon as a tray appears");
    watcher->set(true);
    EXPECT_EQ(&current(), item.data()) << "it registers again by itself";
    EXPECT_EQ(made.size(), 1);
}

TEST_F(SessionTrayIconTest, WhatTheIconSitsOnIsWhatTheTrayOfTheMomentSays) {
    int told = 0;
    QObject::connect(icon.get(), &TrayIcon::backdropChanged, [&] { ++told; });
    x11Tray->set(true);
    EXPECT_EQ(told, 0) << "nothing read yet";
    // The foreground comes first and the background second, so this tray tells only its
    // background.
    current().sitOn({std::nullopt, QColor(Qt::black)});
    EXPECT_EQ(icon->backdrop().background, QColor(Qt::black));
    EXPECT_EQ(told, 1);

    // The icon moves to a tray that tells nothing: what the old one said no longer holds.
    watcher->set(true);
    EXPECT_EQ(icon->backdrop(), TrayIcon::Backdrop());
    // The new icon emitted nothing itself: losing the black background is a change that the
    // session's icon has to announce on its own.
    EXPECT_EQ(told, 2);
    current().sitOn({QColor(Qt::yellow), std::nullopt});
    EXPECT_EQ(icon->backdrop().foreground, QColor(Qt::yellow));
    EXPECT_EQ(told, 3);
}

#include "SessionTrayIconTest.moc"
