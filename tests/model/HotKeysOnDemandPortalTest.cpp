// Global shortcuts against a desktop portal that the private bus starts on demand, in a
// process of its own, as a desktop starts its portal (mufflin_test_portal), over Mufflin's
// first minutes on virtual time. A portal that dies on one of Mufflin's calls is started
// again by the next read and takes the name again, so the back-off has to count the portals
// that come and go; every start of one also ends every other program's portal sessions.
#include "model/HotKeysPortalFixture.hpp"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace mufflin;
using platform::PortalHotKeys;

namespace {

// The portal's folder, and a bus configuration that starts the portal from it on demand
// (the tests' own configuration, with this folder's services and no other).
struct OnDemandPortalFolder {
    QTemporaryDir folder;
    QString busConfig;

    OnDemandPortalFolder() {
        const QString services = folder.filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        QFile service(services + QStringLiteral("/org.freedesktop.portal.Desktop.service"));
        if (service.open(QIODevice::WriteOnly))
            service.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=\"%2\" \"%3\"\n")
                              .arg(QLatin1String(PortalHotKeys::service), QStringLiteral(MUFFLIN_TEST_PORTAL),
                                   folder.path())
                              .toUtf8());
        QFile ours(test::SessionBus::configFile());
        QFile config(folder.filePath(QStringLiteral("bus.conf")));
        if (ours.open(QIODevice::ReadOnly) && config.open(QIODevice::WriteOnly)) {
            QByteArray text = ours.readAll();
            text.replace("</busconfig>",
                         "  <servicedir>" + services.toUtf8() + "</servicedir>\n</busconfig>");
            config.write(text);
            busConfig = config.fileName();
        }
    }
};

struct HotKeysOnDemandPortalTest : OnDemandPortalFolder, test::HotKeysPortalFixture {
    HotKeysOnDemandPortalTest() : HotKeysPortalFixture(busConfig) {}

    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
    }
    void TearDown() override { hotKeys.reset(); }

    // The method the next portal to start dies on; none: it dies on nothing.
    void diesOn(const QString& method) {
        QFile mode(folder.filePath(QStringLiteral("mode")));
        ASSERT_TRUE(mode.open(QIODevice::WriteOnly | QIODevice::Truncate));
        mode.write(method.toUtf8());
    }
    QStringList lines(const QString& name) const {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The process ids of the portals the bus started, in order.
    QStringList starts() const { return lines(QStringLiteral("starts")); }
    // The waits Mufflin announced before asking the portal again, in seconds.
    QList<int> waits() const {
        static const QRegularExpression pattern(
            QStringLiteral("^Asking the desktop portal again in (\\d+) s$"));
        QList<int> found;
        for (const QString& message :
             platform.capture.messages(QStringLiteral("HotKeys"), platform::LogLevel::Info))
            if (const auto match = pattern.match(message); match.hasMatch())
                found << match.captured(1).toInt();
        return found;
    }

    // `seconds` of Mufflin's life on virtual time. The clock stops at each wait Mufflin
    // announces until the portal started before it has answered or died, which a real portal
    // does in a few milliseconds, so the test sees every start a real clock would.
    bool live(Seconds seconds) {
        while (seconds > 0) {
            if (waitLeft_ == 0) {
                if (!waitFor([&] {
                        return waits().size() > announced_ || !registrar->boundSession().isEmpty();
                    })) {
                    ADD_FAILURE() << "the portal neither bound the shortcuts nor failed";
                    return false;
                }
                if (waits().size() == announced_) { // bound: nothing more to wait for
                    platform.advance(seconds);
                    return true;
                }
                waitLeft_ = waits().at(announced_++);
            }
            const Seconds step = std::min(waitLeft_, seconds);
            platform.advance(step);
            waitLeft_ -= step;
            seconds -= step;
        }
        return true;
    }
    Seconds waitLeft_ = 0;    // of the wait under way
    qsizetype announced_ = 0; // waits lived through or under way

    // Another program calls the portal, which has the bus start it.
    void callFromAnotherProgram() {
        QDBusMessage get = QDBusMessage::createMethodCall(PortalHotKeys::service, PortalHotKeys::path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QString::fromLatin1(PortalHotKeys::interface) << QStringLiteral("version");
        bus.connect(QStringLiteral("another-program")).asyncCall(get);
    }
};

// Seen on a desktop whose portal crashed in its handler of one of these calls: started by the
// bus once a second for as long as Mufflin ran, each start taking down every other program's
// screen sharing and file dialogs.
TEST_F(HotKeysOnDemandPortalTest, APortalThatDiesOnACallIsStartedAgainLessAndLessOftenUntilOneServes) {
    for (const QString& method : {QStringLiteral("CreateSession"), QStringLiteral("BindShortcuts")}) {
        SCOPED_TRACE(method.toStdString());
        QFile::remove(folder.filePath(QStringLiteral("starts")));
        QFile::remove(folder.filePath(QStringLiteral("calls")));
        platform.capture.clear();
        waitLeft_ = 0;
        announced_ = 0;
        diesOn(method);
        make(Grabs::standIn);
        hotKeys->registerHotKeys();

        // The first minute: a start, then one after each wait, which doubles.
        ASSERT_TRUE(live(60));
        const auto inFirstMinute = starts().size();
        EXPECT_EQ(inFirstMinute, 6);
        EXPECT_EQ(waits(), (QList<int>{1, 2, 4, 8, 16, 32}));
        EXPECT_EQ(lines(QStringLiteral("calls")).count(method), inFirstMinute) << "each died on it";
        // Then once a minute.
        ASSERT_TRUE(live(120));
        EXPECT_EQ(waits().mid(6), (QList<int>{60, 60}));
        EXPECT_EQ(starts().size(), inFirstMinute + 2);
        ASSERT_TRUE(grabsHold());
        EXPECT_EQ(grabs->registered().size(), 4u);
        EXPECT_TRUE(registrar->boundSession().isEmpty());

        // Said once, and then only the waits; the rest of it is in the details.
        const QStringList notices =
            platform.capture.messages(QStringLiteral("HotKeys"), platform::LogLevel::Default);
        EXPECT_EQ(
            notices.filter(QStringLiteral("The desktop portal keeps going away before it answers")).size(), 1)
            << notices.join('\n').toStdString();
        EXPECT_EQ(notices.filter(QStringLiteral("taken from XWayland until the desktop portal")).size(), 1);
        EXPECT_LE(notices.size(), 4) << notices.join('\n').toStdString();

        // A portal fixed meanwhile, which another program has the bus start, binds them at once,
        // with no wait passing.
        diesOn({});
        callFromAnotherProgram();
        ASSERT_TRUE(bound());
        EXPECT_TRUE(platform.capture.contains("HotKeys", "The desktop bound 4 of 4 global shortcuts"));
        EXPECT_TRUE(grabs->registered().empty());
        // It served: when it goes, the count starts over.
        const qsizetype announced = waits().size();
        ASSERT_EQ(::kill(starts().last().toInt(), SIGTERM), 0);
        ASSERT_TRUE(waitFor([&] { return waits().size() > announced; }));
        EXPECT_EQ(waits().last(), 1);
        hotKeys.reset();
    }
}

TEST_F(HotKeysOnDemandPortalTest, APortalThatDiesOnNothingIsStartedOnceAndBindsEveryShortcut) {
    diesOn({});
    make(Grabs::standIn);
    hotKeys->registerHotKeys();
    ASSERT_TRUE(bound());
    ASSERT_TRUE(live(60));
    EXPECT_EQ(starts().size(), 1);
    EXPECT_TRUE(platform.capture.contains("HotKeys", "The desktop bound 4 of 4 global shortcuts"));
    EXPECT_TRUE(waits().isEmpty());
    EXPECT_EQ(lines(QStringLiteral("calls")).count(QStringLiteral("BindShortcuts")), 1);
    EXPECT_FALSE(fallback->grabsHold());
}

} // namespace
