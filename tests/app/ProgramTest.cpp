// The real program, run from outside as a person runs it.
#include "support/Program.hpp"
#include "support/ChildLifetime.hpp"
#include "support/ReadOnlyPath.hpp"
#include "support/SessionBus.hpp"
#include "support/WaitFor.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace mufflin::test {
namespace {

// The permission's fresh check runs in the background right after the first taps start; a
// quit then must wait for it and drop its answer, not crash on the way out.
TEST(Program, QuitsCleanlyOnSIGTERMWhileItsFirstChecksRun) {
    for (int run = 0; run < 4; ++run) {
        Program program;
        program.start();
        ASSERT_TRUE(program.waitForLog("Tap started")) << program.log.toStdString();
        EXPECT_TRUE(program.endWith(SIGTERM)) << "run " << run << ": " << program.log.toStdString();
        EXPECT_EQ(program.process.exitCode(), 0) << "run " << run;
    }
}

// From the moment the application object exists, a SIGTERM ends the program through the
// end of main, even one that comes before the event loop runs.
TEST(Program, ASIGTERMDuringStartUpStillEndsItInOrder) {
    Program program;
    program.environment.insert("MUFFLIN_LOG", "info");
    program.start();
    ASSERT_TRUE(program.waitForLog("Windows on ")) << program.log.toStdString();
    EXPECT_TRUE(program.endWith(SIGTERM)) << program.log.toStdString();
    EXPECT_EQ(program.process.exitCode(), 0);
}

// The copy the permission check starts: no display, no platform asked for, nothing made.
TEST(Program, ThePermissionCheckCopyPrintsOneIntegerWithoutADisplayAndTouchesNoSettings) {
    Program program;
    program.environment.remove("QT_QPA_PLATFORM");
    program.start({"--audio-permission-preflight"});
    ASSERT_TRUE(program.process.waitForFinished(20000));
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
    const QString output = QString::fromUtf8(program.process.readAllStandardOutput());
    EXPECT_TRUE(QRegularExpression("^-?[0-9]+\\n$").match(output).hasMatch()) << output.toStdString();
    EXPECT_FALSE(QFile::exists(program.settingsFile()));
    EXPECT_TRUE(QDir(program.runtimeFolder()).isEmpty());
}

// With a display and no platform asked for, the program runs on X11 (XWayland under a
// Wayland session), where it can place its windows and grab its shortcuts.
TEST(Program, WithADisplayItRunsOnX11) {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) GTEST_SKIP() << "no Xvfb";
    // A display of its own: the server picks a free number and tells it.
    QProcess server;
    endWithTest(server);
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    ASSERT_TRUE(server.waitForReadyRead(10000)) << "the display did not start";
    const QString display = QStringLiteral(":") + QString::fromLatin1(server.readLine()).trimmed();

    Program program;
    program.environment.remove("QT_QPA_PLATFORM");
    program.environment.insert("DISPLAY", display);
    program.environment.insert("MUFFLIN_LOG", "info");
    program.start();
    ASSERT_TRUE(program.waitForLog("Windows on ")) << program.log.toStdString();
    EXPECT_TRUE(program.log.contains("Windows on xcb")) << program.log.toStdString();
    EXPECT_TRUE(program.waitForLog("Tap started")) << program.log.toStdString();
    EXPECT_TRUE(program.endWith(SIGTERM)) << program.log.toStdString();
    server.terminate();
    server.waitForFinished(10000);
}

// Old keys move to their new form before anything reads them, and the store keeps the
// result when the program is ended.
TEST(Program, TheStartUpMigrationsAreSavedWhenItIsEnded) {
    Program program;
    {
        QFile file(program.settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"maxBoost": 0.5, "panelBackground": "clear"})");
    }
    program.start();
    ASSERT_TRUE(program.waitForLog("Tap started")) << program.log.toStdString();
    ASSERT_TRUE(program.endWith(SIGTERM)) << program.log.toStdString();
    QFile file(program.settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(saved.value("boostAmount").toDouble(), 0.5);
    EXPECT_EQ(saved.value("macBoost").toBool(), true);
    EXPECT_EQ(saved.value("theme").toString(), "liquidGlass");
    EXPECT_FALSE(saved.contains("maxBoost"));
    EXPECT_FALSE(saved.contains("panelBackground"));
}

// What a copy printed and how it ended, once it has.
struct Ended {
    int status = -1;
    QString out, err;
};
Ended runToEnd(Program& program, const QStringList& arguments) {
    program.start(arguments);
    if (!program.process.waitForFinished(20000)) return {};
    if (program.process.exitStatus() != QProcess::NormalExit) return {};
    return {program.process.exitCode(), QString::fromUtf8(program.process.readAllStandardOutput()),
            QString::fromUtf8(program.process.readAllStandardError())};
}

// As desktop programs do: help and version print and end, and what the program does not
// take ends it with one line and status 1. None of them starts it, nor claims its place.
TEST(Program, ItsOptionsPrintOrRefuseAndEndStartingNothing) {
    struct Case {
        QStringList arguments;
        int status;
        const char* out; // a pattern
        const char* err;
    };
    const Case cases[] = {
        {{"--version"}, 0, "^mufflin [0-9]+\\.[0-9]+\\.[0-9]+\n$", ""},
        {{"-h"}, 0, "^Usage: .*mufflin \\[options\\]\n.*--louder .*--quieter .*--mute ", ""},
        {{"--volume=3"}, 1, "^$", "mufflin: Unknown option 'volume'.\n"},
        {{"louder"}, 1, "^$", "mufflin: Unexpected argument 'louder'.\n"},
        {{"--louder", "--mute"}, 1, "^$", "mufflin: One command at a time.\n"},
        // A command with nobody to hand it to.
        {{"--louder"}, 1, "^$", "mufflin: Mufflin can't be reached without a session bus\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        Program program;
        const Ended ended = runToEnd(program, c.arguments);
        EXPECT_EQ(ended.status, c.status);
        EXPECT_TRUE(QRegularExpression(c.out, QRegularExpression::DotMatchesEverythingOption)
                        .match(ended.out)
                        .hasMatch())
            << ended.out.toStdString();
        EXPECT_EQ(ended.err, c.err);
        EXPECT_FALSE(QFile::exists(program.settingsFile()));
        EXPECT_TRUE(QDir(program.runtimeFolder()).isEmpty());
    }
}

// A command is a shortcut's action for the copy that runs: handed over the session bus, it
// acts there and the copy that carried it ends at once. With no copy running it starts none.
TEST(Program, ACommandActsInTheRunningCopyAndStartsNoneOfItsOwn) {
    SessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
    Program alone;
    alone.environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    Ended ended = runToEnd(alone, {"--mute"});
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.err, "mufflin: Mufflin is not running\n");
    EXPECT_FALSE(QFile::exists(alone.settingsFile()));
    EXPECT_TRUE(QDir(alone.runtimeFolder()).isEmpty());

    Program first;
    first.environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    first.environment.insert("MUFFLIN_LOG", "info");
    {
        // Without the scene's preset, which would hold the game's level while it is in front.
        QFile settings(first.settingsFile());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"presets": {"$json": []}})");
    }
    first.start();
    ASSERT_TRUE(first.waitForLog("Tap started")) << first.log.toStdString();
    // The game is in front and muted by the scene's settings; the command unmutes it.
    const auto gameMuted = [&]() -> std::optional<bool> {
        QFile file(first.settingsFile());
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QJsonObject levels = QJsonDocument::fromJson(file.readAll())
                                       .object()
                                       .value("appVolumes")
                                       .toObject()
                                       .value("$json")
                                       .toObject();
        if (levels.isEmpty()) return std::nullopt;
        // An app at its defaults has no entry.
        return levels.value("org.example.spacegame").toObject().value("isMuted").toBool();
    };
    ASSERT_TRUE(waitFor([&] { return gameMuted() == true; }));
    Program command;
    command.environment = first.environment;
    ended = runToEnd(command, {"--mute"});
    EXPECT_EQ(ended.status, 0) << ended.err.toStdString();
    EXPECT_EQ(ended.err, "");
    EXPECT_TRUE(first.waitForLog("Another launch pressed the shortcut mute")) << first.log.toStdString();
    EXPECT_TRUE(waitFor([&] { return gameMuted() == false; }));
    EXPECT_FALSE(first.log.contains("Another launch asked to open the panel"));
    EXPECT_EQ(first.process.state(), QProcess::Running);
    EXPECT_TRUE(first.endWith(SIGTERM));
}

// Runs a second copy beside `first` (same runtime folder and settings) and gives how long
// it took to end.
qint64 runSecondCopy(const Program& first, Program& second) {
    second.environment = first.environment;
    QElapsedTimer timer;
    timer.start();
    second.start();
    second.process.waitForFinished(20000);
    second.log += QString::fromUtf8(second.process.readAllStandardError());
    return timer.elapsed();
}

TEST(Program, ASecondLaunchAsksTheFirstToOpenItsPanelAndEnds) {
    SessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no dbus-daemon";
    Program first;
    first.environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    first.start();
    ASSERT_TRUE(first.waitForLog("Tap started")) << first.log.toStdString();

    Program second;
    const qint64 took = runSecondCopy(first, second);
    // It ends on its own, at once (tens of milliseconds on an idle machine; how long a
    // loaded machine takes to start a process is no part of it).
    EXPECT_EQ(second.process.state(), QProcess::NotRunning) << "a second launch ends by itself";
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    std::printf("The second launch ended after %lld ms\n", took);
    EXPECT_TRUE(second.log.contains("asked it to open its panel")) << second.log.toStdString();
    EXPECT_FALSE(second.log.contains("Tap started")) << "only the first copy runs taps";
    EXPECT_TRUE(first.waitForLog("Another launch asked to open the panel")) << first.log.toStdString();
    EXPECT_TRUE(first.endWith(SIGTERM));
}

TEST(Program, WithoutASessionBusTheLockFileKeepsASecondCopyOut) {
    Program first;
    first.start();
    ASSERT_TRUE(first.waitForLog("Tap started")) << first.log.toStdString();
    Program second;
    runSecondCopy(first, second);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.log.contains("Mufflin is already running")) << second.log.toStdString();
    EXPECT_FALSE(second.log.contains("Tap started"));
    EXPECT_TRUE(first.endWith(SIGTERM));

    // Gone, it leaves the way free.
    Program third;
    third.environment = first.environment;
    third.start();
    EXPECT_TRUE(third.waitForLog("Tap started")) << third.log.toStdString();
    EXPECT_TRUE(third.endWith(SIGTERM));
}

// A runtime folder that takes no lock file, and no bus: the first copy holds a socket name
// instead, which keeps a second copy out as the lock would.
TEST(Program, WithAReadOnlyRuntimeFolderAndNoBusASecondCopyStillStaysOut) {
    Program first;
    first.environment.insert("MUFFLIN_LOG", "info");
    ReadOnlyPath runtime(first.runtimeFolder());
    // A runtime folder of another mode is not used at all.
    if (!runtime.keepsItsMode()) GTEST_SKIP() << "only root can make a folder read-only and keep its mode";
    first.start();
    ASSERT_TRUE(first.waitForLog("Tap started")) << first.log.toStdString();
    EXPECT_TRUE(first.log.contains("a socket name keeps other copies out")) << first.log.toStdString();

    Program second;
    runSecondCopy(first, second);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(second.log.contains("Mufflin is already running")) << second.log.toStdString();
    EXPECT_FALSE(second.log.contains("Tap started"));

    // The name goes with the first copy, however it ends.
    first.endWith(SIGKILL);
    Program third;
    third.environment = first.environment;
    third.start();
    EXPECT_TRUE(third.waitForLog("Tap started")) << third.log.toStdString();
    EXPECT_TRUE(third.endWith(SIGTERM));
}

} // namespace
} // namespace mufflin::test
