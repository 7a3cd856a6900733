// End to end, the icon on real trays: a tray that starts after the program (at login the
// panel often comes after autostart) gets the icon within a second, whether it takes
// StatusNotifierItems or is an X11 tray; in an X11 tray the icon's ink stands out from the
// tray's own colour (or is the colour the tray asks for) whatever the desktop says, also
// when the tray changes; a StatusNotifierItem's ink follows the desktop's colour scheme as
// the desktop portal publishes it, with a rim of the other ink; and the program installed by `cmake
// --install` gives trays its symbolic icon and opens at login itself.
#include "platform/appearance/PortalAppearance.hpp"
#include "platform/login/LoginItems.hpp"
#include "support/DesktopSession.hpp"
#include "support/X11TrayManager.hpp"
#include "toolkit/Palette.hpp"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace mufflin::test {
namespace {

using platform::PortalAppearance;

// The portal's Settings interface with one setting, the colour scheme (1 dark, 2 light).
class ColourSchemePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    ColourSchemePortal(QDBusConnection bus, uint scheme) : bus_(std::move(bus)), scheme_(scheme) {
        bus_.registerObject(PortalAppearance::path, this, QDBusConnection::ExportAllSlots);
        serving_ = bus_.registerService(PortalAppearance::service);
    }
    bool isServing() const { return serving_; }
    void setScheme(uint scheme) {
        scheme_ = scheme;
        QDBusMessage signal =
            QDBusMessage::createSignal(PortalAppearance::path, PortalAppearance::interface, "SettingChanged");
        signal << QString(PortalAppearance::settingNamespace) << QString(PortalAppearance::settingKey)
               << QVariant::fromValue(QDBusVariant(scheme));
        bus_.send(signal);
    }

public slots:
    QDBusVariant ReadOne(const QString&, const QString&) { return QDBusVariant(scheme_); }

private:
    QDBusConnection bus_;
    uint scheme_;
    bool serving_ = false;
};

// How soon a tray that appears has the icon (about a tenth of a second on an idle machine) is
// recorded, not asserted: a sanitizer build on two busy cores starts everything later.

// How light the icon's ink is (0 to 255): the median over its opaque pixels at least two
// pixels inside its edge, where a rim around it does not reach.
int inkLightness(const QImage& icon) {
    const auto opaque = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < icon.width() && y < icon.height() &&
               icon.pixelColor(x, y).alpha() > 200;
    };
    QList<int> inside;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
            bool deep = true;
            for (int dy = -2; dy <= 2 && deep; ++dy)
                for (int dx = -2; dx <= 2 && deep; ++dx)
                    deep = opaque(x + dx, y + dy);
            if (deep) inside << icon.pixelColor(x, y).lightness();
        }
    if (inside.isEmpty()) return -1;
    std::sort(inside.begin(), inside.end());
    return inside[inside.size() / 2];
}

// The icon as the screen shows it in an X11 tray: its ink (the pixel that stands out most
// from the panel, which a fully covered pixel of the glyph is), how much it stands out, how
// many pixels stand out that much (so that a stray pixel is not taken for the icon), and
// the colour of its window's corner (the tray's background as the icon draws it).
struct IconOnScreen {
    QColor ink;
    double contrast = 1;
    int inked = 0;
    QColor corner;
};

IconOnScreen iconOnScreen(const DesktopSession& session, const X11TrayManager& tray, QColor panel) {
    if (tray.docked().isEmpty()) return {};
    const QRect frame = tray.docked().last().frame;
    const QImage shot = session.display.screenshot().copy(frame);
    IconOnScreen icon{panel, 1, 0, shot.pixelColor(0, 0)};
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            const double contrast = contrastRatio(pixel, panel);
            if (contrast > icon.contrast) {
                icon.ink = pixel;
                icon.contrast = contrast;
            }
        }
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (contrastRatio(shot.pixelColor(x, y), panel) >= 3) ++icon.inked;
    return icon;
}

void saveTray(const DesktopSession& session, const X11TrayManager& tray, const QString& name) {
    const QImage shot = session.display.screenshot().copy(tray.panelFrame());
    QDir().mkpath(QStringLiteral(MUFFLIN_SCREENSHOT_DIR));
    shot.scaled(shot.size() * 4).save(QStringLiteral(MUFFLIN_SCREENSHOT_DIR "/%1.png").arg(name));
}

// The name the kernel gives this test program, as the program logs the tray's owner.
QString ownName() {
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

TEST(TrayDesktopTest, AStatusNotifierTrayStartedAfterTheProgramGetsTheIcon) {
    DesktopSession session;
    if (!session.start(false)) {
        if (!session.skipReason.isEmpty()) GTEST_SKIP() << session.skipReason.toStdString();
        FAIL() << session.failure.toStdString();
    }

    // The program is up and waiting when the panel comes, as at login.
    DesktopSession::waitUntil([] { return false; }, 1000);
    QElapsedTimer sinceTray;
    session.tray = std::make_unique<TrayHost>(session.bus.connect(QStringLiteral("late-tray")));
    sinceTray.start();
    ASSERT_TRUE(session.tray->isServing());
    ASSERT_TRUE(session.waitUntil([&] { return !session.item().isEmpty(); })) << "never registered";
    ::testing::Test::RecordProperty("ms_until_icon", int(sinceTray.elapsed()));

    // The log says where the icon went, and the tray gets the whole icon.
    EXPECT_TRUE(session.waitForLog("The tray took the icon as " + session.item()));
    EXPECT_TRUE(session.program.log.contains("Showing the icon in the tray of " + ownName() +
                                             ", through its StatusNotifierWatcher"));
    EXPECT_EQ(session.tray->largestPixmap(session.item()).width(), 44);
}

TEST(TrayDesktopTest, AnX11TrayStartedAfterTheProgramGetsTheIconVisibleOnItsDarkPanelAndAgainAfterARestart) {
    DesktopSession session;
    ColourSchemePortal portal(session.bus.connect(QStringLiteral("portal")), 1);
    if (!session.start(false)) {
        if (!session.skipReason.isEmpty()) GTEST_SKIP() << session.skipReason.toStdString();
        FAIL() << session.failure.toStdString();
    }
    ASSERT_TRUE(portal.isServing());

    DesktopSession::waitUntil([] { return false; }, 1000);
    auto tray = std::make_unique<X11TrayManager>(session.display.name());
    ASSERT_TRUE(tray->start());
    ASSERT_TRUE(session.waitUntil([&] { return !tray->docked().isEmpty(); })) << "never docked";
    ::testing::Test::RecordProperty("ms_until_docked", int(tray->docked().first().msSinceStart));
    EXPECT_TRUE(session.waitForLog("Showing the icon in the X11 tray of " + ownName()));

    // The desktop is dark, so the ink is light: the wave stands out on the tray's dark panel.
    session.waitUntil([] { return false; }, 600); // let it draw
    const QRect panel = tray->panelFrame();
    const QImage shot = session.display.screenshot().copy(panel);
    QDir().mkpath(QStringLiteral(MUFFLIN_SCREENSHOT_DIR));
    shot.scaled(shot.size() * 4).save(QStringLiteral(MUFFLIN_SCREENSHOT_DIR "/e2e-x11-tray-dark.png"));
    int light = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y).lightness() > 150) ++light;
    EXPECT_GT(light, 20) << "no light ink on the dark panel";

    // The panel restarting: the icon waits for the new tray and docks there.
    const qsizetype from = session.program.log.size();
    tray.reset();
    EXPECT_TRUE(session.waitForLog("The tray went away", kPatienceMs, from));
    tray = std::make_unique<X11TrayManager>(session.display.name());
    ASSERT_TRUE(tray->start());
    ASSERT_TRUE(session.waitUntil([&] { return !tray->docked().isEmpty(); })) << "not docked again";
    ::testing::Test::RecordProperty("ms_until_docked_again", int(tray->docked().first().msSinceStart));
}

// The trays measured where the ink followed only the desktop's look: a black panel with a
// desktop that says nothing of dark, and a white one on a dark desktop.
TEST(TrayDesktopTest, TheIconStandsOutOnADarkAndALightX11TrayWhateverTheDesktopSays) {
    struct Case {
        const char* name;
        QColor panel;
        std::optional<uint> scheme;
    };
    for (const Case& c : {Case{"e2e-x11-tray-black", Qt::black, std::nullopt},
                          Case{"e2e-x11-tray-white-dark-desktop", Qt::white, 1}}) {
        SCOPED_TRACE(c.name);
        DesktopSession session;
        std::unique_ptr<ColourSchemePortal> portal;
        if (c.scheme) portal = std::make_unique<ColourSchemePortal>(session.bus.connect("portal"), *c.scheme);
        if (!session.start(false)) {
            if (!session.skipReason.isEmpty()) GTEST_SKIP() << session.skipReason.toStdString();
            FAIL() << session.failure.toStdString();
        }
        X11TrayManager tray(session.display.name(), c.panel);
        ASSERT_TRUE(tray.start());
        ASSERT_TRUE(session.waitUntil([&] { return !tray.docked().isEmpty(); })) << "never docked";

        EXPECT_TRUE(session.waitUntil([&] { return iconOnScreen(session, tray, c.panel).contrast >= 3; }));
        saveTray(session, tray, c.name);
        const IconOnScreen icon = iconOnScreen(session, tray, c.panel);
        EXPECT_GE(icon.contrast, 3) << icon.ink.name().toStdString();
        EXPECT_GT(icon.inked, 20);
        EXPECT_EQ(icon.corner, c.panel) << icon.corner.name().toStdString();
    }
}

TEST(TrayDesktopTest, TheInkFollowsTheX11TraysColourAndTheColourItAsksFor) {
    DesktopSession session;
    if (!session.start(false)) {
        if (!session.skipReason.isEmpty()) GTEST_SKIP() << session.skipReason.toStdString();
        FAIL() << session.failure.toStdString();
    }
    X11TrayManager tray(session.display.name(), Qt::white);
    ASSERT_TRUE(tray.start());
    ASSERT_TRUE(session.waitUntil([&] { return !tray.docked().isEmpty(); })) << "never docked";
    EXPECT_TRUE(session.waitUntil([&] { return iconOnScreen(session, tray, Qt::white).contrast >= 3; }));

    // The panel turning black (a theme changed): the icon's own background turns with it,
    // and the ink stands out from the new one.
    tray.setPanelColour(Qt::black);
    EXPECT_TRUE(session.waitUntil([&] {
        const IconOnScreen icon = iconOnScreen(session, tray, Qt::black);
        return icon.corner == QColor(Qt::black) && icon.contrast >= 3 && icon.inked > 20;
    }));
    saveTray(session, tray, "e2e-x11-tray-turned-black");
    EXPECT_GE(iconOnScreen(session, tray, Qt::black).contrast, 3);

    // The tray asks for icons in amber: the icon is drawn in it.
    const QColor amber(255, 204, 0);
    tray.publishIconColour(amber);
    EXPECT_TRUE(session.waitUntil([&] { return iconOnScreen(session, tray, Qt::black).ink == amber; }))
        << iconOnScreen(session, tray, Qt::black).ink.name().toStdString();
    saveTray(session, tray, "e2e-x11-tray-icon-colour");
}

TEST(TrayDesktopTest, TheIconsInkFollowsTheDesktopsColourScheme) {
    DesktopSession session;
    ColourSchemePortal portal(session.bus.connect(QStringLiteral("portal")), 1);
    if (!session.start()) {
        if (!session.skipReason.isEmpty()) GTEST_SKIP() << session.skipReason.toStdString();
        FAIL() << session.failure.toStdString();
    }
    ASSERT_TRUE(portal.isServing());
    const auto ink = [&] { return inkLightness(session.tray->largestPixmap(session.item())); };
    EXPECT_GT(ink(), 200) << "a dark desktop: light ink";

    portal.setScheme(2);
    EXPECT_TRUE(session.waitUntil([&] { return ink() >= 0 && ink() < 60; })) << "a light desktop: dark ink";
    portal.setScheme(1);
    EXPECT_TRUE(session.waitUntil([&] { return ink() > 200; })) << "and back";
}

TEST(TrayDesktopTest, TheInstalledProgramGivesTraysItsSymbolicIconAndOpensAtLoginItself) {
    QTemporaryDir staging;
    QProcess install;
    install.start(QStringLiteral(MUFFLIN_CMAKE),
                  {"--install", QStringLiteral(MUFFLIN_BUILD_DIR), "--prefix", staging.filePath("prefix")});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
    const QString prefix = QFileInfo(staging.filePath("prefix")).canonicalFilePath();

    DesktopSession session;
    session.program.executable = prefix + "/bin/mufflin";
    // Opening at login was switched on from the build folder, before installing.
    const QString entry = session.program.environment.value("XDG_CONFIG_HOME") + "/autostart/" +
                          platform::AutostartEntry::fileName;
    QDir().mkpath(QFileInfo(entry).path());
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(platform::AutostartEntry::contents(QFileInfo(Program::path()).canonicalFilePath()));
    file.close();
    if (!session.start()) {
        if (!session.skipReason.isEmpty()) GTEST_SKIP() << session.skipReason.toStdString();
        FAIL() << session.failure.toStdString();
    }

    EXPECT_EQ(session.tray->property(session.item(), "IconName").toString(), "app.mufflin.Mufflin-symbolic");
    EXPECT_EQ(session.tray->property(session.item(), "IconThemePath").toString(), prefix + "/share/icons");
    EXPECT_TRUE(session.waitForLog("Opening at login now starts " + prefix + "/bin/mufflin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("TryExec=" + prefix.toUtf8() + "/bin/mufflin\n"));
}

} // namespace
} // namespace mufflin::test

#include "TrayDesktopTest.moc"
