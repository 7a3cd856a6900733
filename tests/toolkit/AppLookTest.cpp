// The application's look: the theme-to-appearance table, applying the stored theme only on
// a real change, following the system's look for "auto", and the desktop portal's colour
// scheme on a private message bus.
#include "toolkit/AppLook.hpp"
#include "platform/appearance/PortalAppearance.hpp"
#include "platform/appearance/SystemAppearance.hpp"
#include "toolkit/Theme.hpp"

#include "support/SessionBus.hpp"
#include "support/TestPlatform.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace mufflin {
namespace {

using Appearance = AppLook::Appearance;

// A world with the system's look under the test's hand and a look of its own.
struct LookFixture : ::testing::Test {
    test::TestPlatform platform;
    platform::SimulatedAppearance& system = platform.appearance;
    AppLook look;
    ScopedAppLook installedLook{look};

    void store(const char* key, const QVariant& value) {
        platform.defaults.set(QLatin1String(key), value);
        platform.runPending(); // the store's change notice
    }
};

TEST(AppLookTableTest, EachThemeGivesItsAppearance) {
    EXPECT_EQ(AppLook::appearanceFor(AppTheme::light), Appearance::light);
    EXPECT_EQ(AppLook::appearanceFor(AppTheme::marshmallow), Appearance::light);
    EXPECT_EQ(AppLook::appearanceFor(AppTheme::dark), Appearance::dark);
    EXPECT_EQ(AppLook::appearanceFor(AppTheme::automatic), std::nullopt);
    EXPECT_EQ(AppLook::appearanceFor(AppTheme::liquidGlass), std::nullopt);
    // Views draw marshmallow light whatever the application's look; the others follow it.
    EXPECT_EQ(AppLook::colorSchemeFor(AppTheme::marshmallow, ColorScheme::dark), ColorScheme::light);
    EXPECT_EQ(AppLook::colorSchemeFor(AppTheme::automatic, ColorScheme::dark), ColorScheme::dark);
    EXPECT_EQ(AppLook::colorSchemeFor(AppTheme::light, ColorScheme::light), ColorScheme::light);
}

TEST_F(LookFixture, StoredDarkGivesTheDarkLookAtLaunchAndOnlyARealThemeChangeTouchesIt) {
    store("theme", "dark");
    look.followStoredTheme(platform.defaults);
    EXPECT_EQ(look.appearance(), Appearance::dark);
    EXPECT_TRUE(look.isDark()) << "dark even though the system is light";

    QSignalSpy changes(&look, &AppLook::appearanceChanged);
    store("theme", "light");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(look.isDark());
    store("accent", "violet");
    store("scrollSpeed", 2.0);
    EXPECT_EQ(changes.count(), 1) << "other keys leave the look alone";
    store("theme", "marshmallow"); // light as well
    EXPECT_EQ(changes.count(), 1);
    // Following twice still applies once per change.
    look.followStoredTheme(platform.defaults);
    store("theme", "dark");
    EXPECT_EQ(changes.count(), 2);
}

TEST_F(LookFixture, AutoAndLiquidGlassFollowTheSystemsLook) {
    for (const char* theme : {"auto", "liquidGlass"}) {
        SCOPED_TRACE(theme);
        system.setSystemDark(false);
        store("theme", theme);
        look.followStoredTheme(platform.defaults);
        EXPECT_EQ(look.appearance(), std::nullopt);
        EXPECT_FALSE(look.isDark());
        QSignalSpy schemes(&look, &AppLook::colorSchemeChanged);
        system.setSystemDark(true);
        EXPECT_TRUE(look.isDark());
        EXPECT_EQ(schemes.count(), 1);
    }
    // A forced look ignores the system's switches.
    store("theme", "light");
    system.setSystemDark(false);
    system.setSystemDark(true);
    EXPECT_FALSE(look.isDark());
}

TEST_F(LookFixture, ThemeLookFollowsTheStoredThemeAccentAndSystem) {
    look.followStoredTheme(platform.defaults);
    Theme theme{platform.defaults};
    Look& colours = *theme.look();
    EXPECT_TRUE(colours.isDark()) << "an absent theme reads as dark";
    EXPECT_EQ(colours.accent(), Accent::graphite);

    system.setSystemDark(true);
    store("theme", "marshmallow");
    EXPECT_FALSE(colours.isDark()) << "marshmallow draws light with the system dark";
    EXPECT_TRUE(colours.isMarshmallow());

    store("theme", "auto");
    EXPECT_TRUE(colours.isDark());
    EXPECT_FALSE(colours.isMarshmallow());
    system.setSystemDark(false);
    EXPECT_FALSE(colours.isDark()) << "the views switch without being rebuilt";

    store("accent", "bubblegum");
    EXPECT_EQ(colours.accent(), Accent::bubblegum);
    store("accent", "VIOLET");
    EXPECT_EQ(colours.accent(), Accent::graphite);
}

// The portal's Settings interface, answering the colour-scheme read as portals older than
// ReadOne do, or failing ReadOne with the error it is given.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;
    QString readOneError = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");

public slots:
    QDBusVariant ReadOne(const QString&, const QString&) {
        sendErrorReply(readOneError, QStringLiteral("not now"));
        return {};
    }
    QDBusVariant Read(const QString& group, const QString& key) {
        reads << group + "|" + key;
        // Older portals wrap the value in one more variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

public:
    QStringList reads;
};

class PortalAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
        portalBus = std::make_unique<QDBusConnection>(bus.connect("portal"));
        clientBus = std::make_unique<QDBusConnection>(bus.connect("client"));
        ASSERT_TRUE(portalBus->isConnected() && clientBus->isConnected());
    }
    void TearDown() override {
        portalThread.quit();
        portalThread.wait();
        appearance.reset();
        portalBus.reset();
        clientBus.reset();
    }
    // The portal answers from a thread of its own, so the program's blocking read returns.
    void startPortal() {
        portal.moveToThread(&portalThread);
        portalThread.start();
        ASSERT_TRUE(portalBus->registerObject(platform::PortalAppearance::path, &portal,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus->registerService(platform::PortalAppearance::service));
    }
    void announce(const QString& group, const QString& key, uint scheme) {
        QDBusMessage signal = QDBusMessage::createSignal(
            platform::PortalAppearance::path, platform::PortalAppearance::interface, "SettingChanged");
        signal << group << key << QVariant::fromValue(QDBusVariant(scheme));
        portalBus->send(signal);
    }
    bool waitFor(const std::function<bool()>& done) {
        QDeadlineTimer deadline(10000);
        while (!done()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    test::SessionBus bus;
    FakePortal portal;
    QThread portalThread;
    std::unique_ptr<QDBusConnection> portalBus;
    std::unique_ptr<QDBusConnection> clientBus;
    std::unique_ptr<platform::PortalAppearance> appearance;
};

TEST_F(PortalAppearanceTest, WithoutAPortalThePaletteDecidesUntilOneStarts) {
    appearance = platform::PortalAppearance::follow(*clientBus);
    ASSERT_NE(appearance, nullptr);
    EXPECT_FALSE(appearance->hasPortal());
    EXPECT_FALSE(appearance->isDark()) << "the offscreen palette is light";

    // At login the portal may start after the program: its answer counts from then on.
    startPortal();
    EXPECT_TRUE(waitFor([&] { return appearance->isDark(); }));
    EXPECT_TRUE(appearance->hasPortal());
    announce("org.freedesktop.appearance", "color-scheme", 2);
    EXPECT_TRUE(waitFor([&] { return !appearance->isDark(); })) << "its changes are followed too";
}

TEST_F(PortalAppearanceTest, ReadsTheColourSchemeAndFollowsItsChanges) {
    startPortal();
    appearance = platform::PortalAppearance::follow(*clientBus);
    ASSERT_NE(appearance, nullptr);
    EXPECT_NE(dynamic_cast<platform::PortalAppearance*>(platform::sessionAppearance(*clientBus).get()),
              nullptr);
    EXPECT_TRUE(appearance->hasPortal());
    EXPECT_TRUE(appearance->isDark());
    EXPECT_EQ(portal.reads.value(0), "org.freedesktop.appearance|color-scheme");

    QSignalSpy changed(appearance.get(), &platform::SystemAppearance::changed);
    announce("org.freedesktop.appearance", "accent-color", 2); // another setting: ignored
    announce("org.freedesktop.appearance", "color-scheme", 2);
    ASSERT_TRUE(waitFor([&] { return changed.count() == 1; }));
    EXPECT_FALSE(appearance->isDark());
}

// A portal still starting, as at login, holds the start for one read at most: it is not asked
// the older way too.
TEST_F(PortalAppearanceTest, APortalThatDoesNotAnswerInTimeIsAskedOnce) {
    portal.readOneError = QStringLiteral("org.freedesktop.DBus.Error.NoReply");
    startPortal();
    appearance = platform::PortalAppearance::follow(*clientBus);
    ASSERT_NE(appearance, nullptr);
    EXPECT_FALSE(appearance->hasPortal());
    EXPECT_TRUE(portal.reads.isEmpty());
}

TEST(PortalSchemeTest, PreferDarkAndPreferLightDecideNoPreferenceAsksThePalette) {
    EXPECT_TRUE(platform::PortalAppearance::isDarkScheme(1u));
    EXPECT_FALSE(platform::PortalAppearance::isDarkScheme(2u));
    // The offscreen platform's palette is light.
    EXPECT_FALSE(platform::PortalAppearance::isDarkScheme(0u));
    EXPECT_FALSE(platform::PortalAppearance::isDarkScheme(std::nullopt));
}

} // namespace
} // namespace mufflin

#include "AppLookTest.moc"
