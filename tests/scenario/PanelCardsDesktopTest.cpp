// End to end, the panel's main road: the real program on the demo scene with the tests' own
// tray; a person opens the panel, drags the music player's track to about half, mutes it
// and moves it to the earbuds, and hears each change on the simulated outputs.
#include "simulated/SimulatedWorld.hpp"
#include "support/DesktopSession.hpp"
#include "support/SceneBuilder.hpp"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>

namespace mufflin::test {
namespace {

constexpr int cardClickX = 900;
constexpr int cardClickY = 12;
// The height of a card's header row: its name over its status line.
constexpr int kHeaderHeight = 31;
// The panel's header row (the output menu's height) and the stack's spacing under it.
constexpr int kPanelHeader = 24 + 12;
constexpr const char* speakers = "BuiltInSpeakerDevice";
constexpr const char* earbuds = "4C-A1-7E-20-9B-33:output";

// The demo scene with only the music player playing (its sine at 0.3), at its full saved
// level, with no preset and no timeline, so what the outputs carry is its sound alone.
QByteArray musicAloneScene() {
    return test::SceneBuilder::demo()
        .withoutTimeline()
        .silenceAllBut(501)
        .withoutSaved("presets")
        .withoutSaved("appVolumes")
        .toJson();
}

class PanelCardsDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString scenePath = session.program.folder.filePath(QStringLiteral("scene.json"));
        QFile file(scenePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(musicAloneScene());
        file.close();
        // The scene's icons, where the scene names them.
        const QDir demo(platform::SimulatedWorld::folderOf(platform::SimulatedWorld::demoScenePath()));
        QDir(session.program.folder.path()).mkpath(QStringLiteral("icons"));
        for (const QString& icon : QDir(demo.filePath(QStringLiteral("icons"))).entryList(QDir::Files))
            QFile::copy(demo.filePath(QStringLiteral("icons/") + icon),
                        session.program.folder.filePath(QStringLiteral("icons/") + icon));
        session.program.environment.insert(QStringLiteral("MUFFLIN_SCENE"), scenePath);
        session.program.environment.insert(QStringLiteral("MUFFLIN_TEST_OUTPUT_METER"), QStringLiteral("1"));
        if (!session.start()) {
            if (!session.skipReason.isEmpty()) GTEST_SKIP() << session.skipReason.toStdString();
            FAIL() << session.failure.toStdString();
        }
    }

    // The loudest sample an output carried at the meter's last reading after `from`.
    std::optional<double> peakAfter(const QString& uid, qsizetype from) {
        session.readLog();
        const QRegularExpression line(
            QStringLiteral("Output %1 peak ([0-9.]+)").arg(QRegularExpression::escape(uid)));
        std::optional<double> last;
        auto it = line.globalMatch(session.program.log.mid(from));
        while (it.hasNext())
            last = it.next().captured(1).toDouble();
        return last;
    }
    // Waits until the output's meter reads within `tolerance` of `expected`.
    bool outputSettles(const QString& uid, double expected, double tolerance, int ms = kPatienceMs) {
        const qsizetype from = session.program.log.size();
        std::optional<double> peak;
        const bool settled = session.waitUntil(
            [&] {
                peak = peakAfter(uid, from);
                return peak && std::abs(*peak - expected) <= tolerance;
            },
            ms);
        if (!settled) std::cerr << uid.toStdString() << " peaks at " << peak.value_or(-1) << "\n";
        return settled;
    }
    QJsonObject saved(const QString& key) {
        QFile file(session.program.settingsFile());
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QJsonValue value = QJsonDocument::fromJson(file.readAll()).object().value(key);
        // Dictionaries of records are stored as JSON text.
        if (value.isObject() && value.toObject().contains(QStringLiteral("$json")))
            return value.toObject().value(QStringLiteral("$json")).toObject();
        return QJsonDocument::fromJson(value.toString().toUtf8()).object();
    }
    // Opens the panel from the tray and waits until it shows; its window's frame.
    std::optional<QRect> openPanel() {
        session.tray->activate(session.item(), cardClickX, cardClickY);
        if (!session.waitForLog("Showing panel")) return std::nullopt;
        if (!session.waitUntil([&] { return session.panelWindow().has_value(); })) return std::nullopt;
        DesktopSession::waitUntil([] { return false; }, 500); // the panel draws and settles
        return session.panelFrame();
    }
    void click(QPoint at) {
        session.display.xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
        DesktopSession::waitUntil([] { return false; }, 150);
        session.display.xdotool({"click", "1"});
    }

    DesktopSession session;
};

TEST_F(PanelCardsDesktopTest, ThePanelSetsTheMusicPlayersLevelMuteAndOutputAndTheOutputsCarryIt) {
    ASSERT_TRUE(outputSettles(speakers, 0.3, 0.02)) << session.program.log.right(2000).toStdString();
    // After a second of sound the player is listed as playing, with a card of its own.
    ASSERT_TRUE(session.waitForLog("pinned, 1 playing"));

    session.tray->activate(session.item(), cardClickX, cardClickY);
    ASSERT_TRUE(session.waitForLog("Showing panel"));
    ASSERT_TRUE(session.waitUntil([&] { return session.panelWindow().has_value(); })) << [&] {
        QString names;
        for (quint32 w : session.display.windowsOf(session.program.process.processId()))
            names += session.display.xdotool({"getwindowname", QString::number(w)}) + " " +
                     session.display.xdotool({"getwindowgeometry", QString::number(w)}) + "\n";
        return names.toStdString();
    }() << session.program.log.right(3000).toStdString();
    DesktopSession::waitUntil([] { return false; }, 500); // the panel draws and settles
    const auto frame = session.panelFrame();
    ASSERT_TRUE(frame);

    // The panel's content starts inside the window's shadow margins (24 left, 4 top) and its
    // own padding of 12, under the panel's header; the system card comes first, then the music
    // player's card, each a header row and a 20-point track padded by 10.
    const QPoint content = frame->topLeft() + QPoint(24 + 12, 4 + 12 + kPanelHeader);
    const int width = 320 - 2 * 12;
    const int macCard = 10 + kHeaderHeight + 8 + 20 + 10;
    const int cardTop = content.y() + macCard + 8;
    const int trackY = cardTop + 10 + kHeaderHeight + 8 + 10;
    const int trackLeft = content.x() + 10;
    const int trackLength = width - 2 * 10 - 36 - 8;
    session.display.screenshot().copy(*frame).save(
        QStringLiteral(MUFFLIN_SCREENSHOT_DIR "/e2e-panel-cards.png"));
    // Half way along the knob's travel.
    click({trackLeft + 10 + (trackLength - 20) / 2, trackY});
    ASSERT_TRUE(session.waitUntil([&] {
        const QJsonObject level =
            saved(QStringLiteral("appVolumes")).value("org.example.musicplayer").toObject();
        return std::abs(level.value(QStringLiteral("volume")).toDouble(1) - 0.5) < 0.03;
    })) << QJsonDocument(saved(QStringLiteral("appVolumes"))).toJson().toStdString()
        << session.program.log.right(1500).toStdString();
    // Half the level is a quarter of the amplitude: the model's loudness curve squares it.
    EXPECT_TRUE(outputSettles(speakers, 0.3 * 0.25, 0.01));

    // The card's folded buttons open under the pointer, or at a press of their summary when
    // the pointer's arrival did not open them; the last of them is mute.
    const QPoint cluster(content.x() + width - 10 - 12, cardTop + 10 + kHeaderHeight / 2);
    click(cluster);
    if (!outputSettles(speakers, 0.0, 0.005, 1500)) click(cluster);
    EXPECT_TRUE(outputSettles(speakers, 0.0, 0.005));
    click(cluster);
    EXPECT_TRUE(outputSettles(speakers, 0.075, 0.01));

    // Output, second from the right: its menu lists the default output, then every output.
    click(cluster - QPoint(24 + 6, 0));
    DesktopSession::waitUntil([] { return false; }, 400);
    session.display.xdotool({"key", "Down", "Down", "Down", "Return"});
    EXPECT_TRUE(session.waitUntil([&] {
        return saved(QStringLiteral("appOutputs")).value("org.example.musicplayer").toObject().value("uid") ==
               QLatin1String(earbuds);
    }));
    EXPECT_TRUE(outputSettles(earbuds, 0.075, 0.01));
    EXPECT_TRUE(outputSettles(speakers, 0.0, 0.005));
}

TEST_F(PanelCardsDesktopTest, CtrlQTwiceQuitsAndWhatWasJustChangedIsSaved) {
    ASSERT_TRUE(session.waitForLog("pinned, 1 playing"));
    const auto frame = openPanel();
    ASSERT_TRUE(frame) << session.program.log.right(2000).toStdString();
    const QPoint content = frame->topLeft() + QPoint(24 + 12, 4 + 12 + kPanelHeader);
    const int width = 320 - 2 * 12;
    const int cardTop = content.y() + 10 + kHeaderHeight + 8 + 20 + 10 + 8;
    const int trackY = cardTop + 10 + kHeaderHeight + 8 + 10;
    const int trackLength = width - 2 * 10 - 36 - 8;

    // Once: the footer asks, and the program goes on.
    session.display.xdotool({"key", "ctrl+q"});
    DesktopSession::waitUntil([] { return false; }, 300);
    EXPECT_EQ(session.program.process.state(), QProcess::Running);
    session.display.screenshot().copy(*frame).save(
        QStringLiteral(MUFFLIN_SCREENSHOT_DIR "/e2e-footer-confirm.png"));

    // A level set just before quitting, still waiting to be written, reaches the file.
    click({content.x() + 10 + 10 + (trackLength - 20) / 4, trackY});
    session.display.xdotool({"key", "ctrl+q"});
    ASSERT_TRUE(session.program.process.waitForFinished(kPatienceMs))
        << session.program.log.right(2000).toStdString();
    EXPECT_EQ(session.program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(session.program.process.exitCode(), 0);
    const QJsonObject level = saved(QStringLiteral("appVolumes")).value("org.example.musicplayer").toObject();
    EXPECT_NEAR(level.value(QStringLiteral("volume")).toDouble(1), 0.25, 0.03)
        << QJsonDocument(saved(QStringLiteral("appVolumes"))).toJson().toStdString();
}

} // namespace
} // namespace mufflin::test
