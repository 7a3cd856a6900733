// End to end on sway, which gives apps no global shortcuts: its own bindings run the program's
// commands, as a person sets them up in sway's configuration. Each key reaches the running
// program, which acts on the app in front once, also where an X11 window of its own has the
// keyboard and its own key grabs would see the same keys; and each copy the desktop starts
// ends.
#include "support/SceneBuilder.hpp"
#include "support/SwayDesktop.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace mufflin::test {
namespace {

// The processes that run `executable`.
int copiesOf(const QString& executable) {
    int copies = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs))
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == executable) ++copies;
    return copies;
}

class ShortcutCommandsSwayTest : public testing::TestWithParam<SwayDesktop::XWayland> {};

TEST_P(ShortcutCommandsSwayTest, SwaysOwnBindingsRunTheFourCommandsInTheRunningProgram) {
    const bool xwayland = GetParam() == SwayDesktop::XWayland::with;
    SwayDesktop desktop(SwayDesktop::Bar::none, GetParam());
    if (!desktop.start()) {
        if (!desktop.skipReason.isEmpty()) GTEST_SKIP() << desktop.skipReason.toStdString();
        FAIL() << desktop.failure.toStdString();
    }
    // The demo's game in front, at its full level, with no preset to hold it and no timeline
    // to bring another app to the front.
    Program& program = desktop.program;
    const QString scene = program.folder.filePath(QStringLiteral("scene.json"));
    {
        QFile file(scene);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SceneBuilder::demo()
                       .withoutTimeline()
                       .withoutSaved("presets")
                       .withoutSaved("appVolumes")
                       .toJson());
    }
    program.environment.insert(QStringLiteral("MUFFLIN_SCENE"), scene);
    // An X11 window of the program's own takes the keyboard, where its grabs would see keys.
    if (xwayland)
        program.environment.insert(QStringLiteral("MUFFLIN_TEST_OPEN_SETTINGS"), QStringLiteral("1"));
    ASSERT_TRUE(desktop.startProgram()) << desktop.failure.toStdString();

    // The program where the desktop's user, who runs sway and what it starts, may run it.
    QTemporaryDir shared(QDir::tempPath() + QStringLiteral("/mufflin-commands-XXXXXX"));
    const QString copy = shared.filePath(QStringLiteral("mufflin"));
    ASSERT_TRUE(QFile::copy(Program::path(), copy));
    QFile::setPermissions(shared.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther);
    for (const auto& [keys, arguments] : {std::pair{"s", ""}, std::pair{"Up", " --louder"},
                                          std::pair{"Down", " --quieter"}, std::pair{"m", " --mute"}})
        ASSERT_TRUE(desktop.swaymsg(QStringLiteral("bindsym Ctrl+Mod1+Mod4+%1 exec %2%3")
                                        .arg(QLatin1String(keys), copy, QLatin1String(arguments))));
    if (xwayland) {
        ASSERT_TRUE(desktop.waitUntil([&] {
            for (const SwayDesktop::Window& window : desktop.windowsOf(program))
                if (window.xwayland && window.focused) return true;
            return false;
        })) << "no window of the program's on XWayland with the keyboard";
    }

    // The game's level as the program stored it: its volume and mute.
    const auto game = [&]() -> std::pair<double, bool> {
        QFile file(program.settingsFile());
        if (!file.open(QIODevice::ReadOnly)) return {-1, false};
        const QJsonObject level = QJsonDocument::fromJson(file.readAll())
                                      .object()
                                      .value(QStringLiteral("appVolumes"))
                                      .toObject()
                                      .value(QStringLiteral("$json"))
                                      .toObject()
                                      .value(QStringLiteral("org.example.spacegame"))
                                      .toObject();
        return {level.value(QStringLiteral("volume")).toDouble(1),
                level.value(QStringLiteral("isMuted")).toBool()};
    };
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.001; };
    const auto press = [&](const QString& keys, const QString& logged) {
        const qsizetype from = program.log.size();
        EXPECT_TRUE(desktop.typist.key(keys)) << keys.toStdString();
        EXPECT_TRUE(desktop.waitForLog(logged, kPatienceMs, from))
            << keys.toStdString() << ":\n"
            << program.log.mid(from).toStdString() << "\nsway's log:\n"
            << desktop.compositorLog().toStdString();
    };

    press(QStringLiteral("ctrl+alt+super+Down"),
          QStringLiteral("Another launch pressed the shortcut quieter"));
    EXPECT_TRUE(desktop.waitUntil([&] { return near(game().first, 0.95); })) << game().first;
    press(QStringLiteral("ctrl+alt+super+m"), QStringLiteral("Another launch pressed the shortcut mute"));
    EXPECT_TRUE(desktop.waitUntil([&] { return game().second; }));
    press(QStringLiteral("ctrl+alt+super+Up"), QStringLiteral("Another launch pressed the shortcut louder"));
    EXPECT_TRUE(desktop.waitUntil([&] { return near(game().first, 1); })) << game().first;
    // One step each: sway took the keys before any window, the program's grabs included.
    EXPECT_TRUE(near(game().first, 1) && game().second) << game().first;
    press(QStringLiteral("ctrl+alt+super+s"), QStringLiteral("Another launch asked to open the panel"));
    EXPECT_TRUE(desktop.waitForLog(QStringLiteral("Showing panel")));
    for (const char* action : {"quieter", "mute", "louder"})
        EXPECT_EQ(desktop.countInLog(QStringLiteral("Another launch pressed the shortcut %1").arg(action)), 1)
            << action;

    // Every copy the desktop started has ended; the program runs on.
    EXPECT_TRUE(desktop.waitUntil([&] { return copiesOf(copy) == 0; })) << copiesOf(copy);
    EXPECT_EQ(program.process.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Sway, ShortcutCommandsSwayTest,
                         testing::Values(SwayDesktop::XWayland::with, SwayDesktop::XWayland::without),
                         [](const auto& info) {
                             return info.param == SwayDesktop::XWayland::with ? "WithXWayland"
                                                                              : "WithoutXWayland";
                         });

} // namespace
} // namespace mufflin::test
