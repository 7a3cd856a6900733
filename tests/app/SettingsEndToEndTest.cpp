// The real program on a display of its own (Xvfb) and a private session bus: its settings
// window comes up, and the sidebar switches pages when clicked with XTest (xdotool). The
// page the program stores shows which page it switched to.
#include "support/ChildLifetime.hpp"
#include "support/Helpers.hpp"
#include "support/Program.hpp"
#include "support/SessionBus.hpp"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace mufflin::test {
namespace {

// A helper program to run to its end; its standard output, trimmed.
QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A server that started and told where it is on its standard output.
struct Server {
    QProcess process;
    QString answer;

    bool start(const QString& program, const QStringList& arguments) {
        endWithTest(process);
        process.start(program, arguments);
        if (!process.waitForStarted(10000)) return false;
        while (!answer.contains(u'\n') && process.waitForReadyRead(10000))
            answer += QString::fromUtf8(process.readAllStandardOutput());
        answer = answer.trimmed();
        return !answer.isEmpty();
    }
    ~Server() {
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished();
    }
};

// Where the Controls page draws the recorder of "Open Mufflin" in the 900 × 680 window (the
// page's view test measures the same place).
constexpr QPoint openPanelRecorder{800, 368};
// Where the Presets page draws the shortcut recorder of its one preset (measured the same way).
constexpr QPoint presetRecorder{837, 189};

class SettingsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool;
        // A display number the server picks itself, so tests running side by side never meet.
        ASSERT_TRUE(
            display.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}));
        ASSERT_TRUE(bus.isRunning());
        program.environment.insert("DISPLAY", u':' + display.answer);
        program.environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        program.environment.insert("QT_QPA_PLATFORM", "xcb");
        program.environment.insert("MUFFLIN_TEST_OPEN_SETTINGS", "1");
        tools = program.environment;
    }

    QString xdotool(const QStringList& arguments) { return run("xdotool", arguments, tools); }
    // What the program has saved so far.
    QJsonObject saved() const {
        QFile file(program.settingsFile());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    bool waitForSavedPage(const QString& page) {
        return waitFor([&] { return saved().value("settingsPage").toString() == page; });
    }
    // Clicks a point of the settings window's content.
    void click(const QString& window, int x, int y) {
        xdotool({"mousemove", "--window", window, QString::number(x), QString::number(y), "click", "1"});
    }

    Server display;
    SessionBus bus;
    Program program;
    QProcessEnvironment tools;
};

TEST_F(SettingsEndToEndTest, TheSettingsWindowOpensOnTheChecklistAndTheSidebarSwitchesPages) {
    {
        // Past the welcome window, as on any later launch.
        QFile settings(program.settingsFile());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"hasSeenWelcome": true})");
    }
    program.start();
    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Mufflin Settings$"});
    ASSERT_FALSE(window.isEmpty()) << program.log.toStdString();
    EXPECT_EQ(xdotool({"getwindowname", window}), "Mufflin Settings");
    const QString geometry = xdotool({"getwindowgeometry", "--shell", window});
    EXPECT_TRUE(geometry.contains("WIDTH=900")) << geometry.toStdString();
    EXPECT_TRUE(geometry.contains("HEIGHT=680")) << geometry.toStdString();

    // A new install's first opening lands on the help page.
    ASSERT_TRUE(waitForSavedPage("help")) << program.log.toStdString();
    EXPECT_TRUE(saved().value("hasOpenedSettings").toBool());

    // The sidebar's foot: Help & Feedback, Advanced and About, 30 high, 2 apart, 10 above the edge.
    click(window, 90, 680 - 10 - 30 - 2 - 15);
    EXPECT_TRUE(waitForSavedPage("advanced")) << program.log.toStdString();
    // The main group under the logo: Appearance, Apps, Controls, ...
    click(window, 90, 73 + 2 * 32);
    EXPECT_TRUE(waitForSavedPage("controls")) << program.log.toStdString();

    EXPECT_TRUE(program.endWith(SIGTERM)) << program.log.toStdString();
    EXPECT_EQ(program.process.exitCode(), 0);
}

TEST_F(SettingsEndToEndTest, AShortcutRecordedOnTheControlsPageIsStored) {
    {
        QFile settings(program.settingsFile());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"hasSeenWelcome": true, "hasOpenedSettings": true, "settingsPage": "controls"})");
    }
    program.environment.insert("MUFFLIN_LOG", "info");
    program.start();
    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Mufflin Settings$"});
    ASSERT_FALSE(window.isEmpty()) << program.log.toStdString();
    xdotool({"windowfocus", "--sync", window});

    // The recorder of "Open Mufflin", first in the shortcut list, at the content's right.
    click(window, openPanelRecorder.x(), openPanelRecorder.y());
    ASSERT_TRUE(program.waitForLog("Recording a shortcut for openPanel")) << program.log.toStdString();
    // Super alone is refused (a beep) and recording goes on; Ctrl+Alt+K is taken.
    xdotool({"key", "super+k"});
    xdotool({"key", "ctrl+alt+k"});
    ASSERT_TRUE(program.waitForLog("Shortcut for openPanel: Ctrl+Alt+K")) << program.log.toStdString();
    const auto stored = [&] {
        return QJsonDocument(saved().value("hotKey_openPanel").toObject().value("$json").toObject())
            .toJson(QJsonDocument::Compact);
    };
    EXPECT_TRUE(waitFor([&] { return stored() == R"({"key":"K","keyCode":40,"modifiers":6144})"; }))
        << stored().toStdString();

    EXPECT_TRUE(program.endWith(SIGTERM)) << program.log.toStdString();
    EXPECT_EQ(program.process.exitCode(), 0);
}

TEST_F(SettingsEndToEndTest, APresetsShortcutRecordedOnThePresetsPageTurnsItOnFromAnywhereWithTheOverlay) {
    {
        QFile settings(program.settingsFile());
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"hasSeenWelcome": true, "hasOpenedSettings": true, "settingsPage": "presets",
                           "presets": {"$json": [{"id": "5B0E3C4A-2D71-4F0B-9A66-0C1E8D2F7A13",
                                                  "name": "Focus", "levels": {}, "outputs": {}}]}})");
    }
    program.environment.insert("MUFFLIN_LOG", "info");
    program.start();
    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Mufflin Settings$"});
    ASSERT_FALSE(window.isEmpty()) << program.log.toStdString();
    xdotool({"windowfocus", "--sync", window});

    const QString preset = "preset 5B0E3C4A-2D71-4F0B-9A66-0C1E8D2F7A13";
    click(window, presetRecorder.x(), presetRecorder.y());
    ASSERT_TRUE(program.waitForLog("Recording a shortcut for " + preset)) << program.log.toStdString();
    xdotool({"key", "ctrl+alt+p"});
    ASSERT_TRUE(program.waitForLog("Shortcut for " + preset + ": Ctrl+Alt+P")) << program.log.toStdString();
    EXPECT_TRUE(waitFor([&] { return saved().contains("presetHotKeys"); })) << program.log.toStdString();

    // Pressed anywhere, it turns the preset on. The grabs come back a moment after the
    // recording ends: press until it takes.
    bool on = false;
    for (int attempt = 0; attempt < 5 && !on; ++attempt) {
        xdotool({"key", "ctrl+alt+p"});
        on = program.waitForLog("Preset 1 of 1 on", 2000);
    }
    ASSERT_TRUE(on) << program.log.toStdString();
    // The overlay says so, in its window of 240 × 56.
    const QString pid = QString::number(program.process.processId());
    EXPECT_TRUE(waitFor([&] {
        for (const QString& shown : xdotool({"search", "--onlyvisible", "--pid", pid}).split(u'\n')) {
            const QString geometry = xdotool({"getwindowgeometry", "--shell", shown});
            if (geometry.contains("WIDTH=240") && geometry.contains("HEIGHT=56")) return true;
        }
        return false;
    })) << program.log.toStdString();

    EXPECT_TRUE(program.endWith(SIGTERM)) << program.log.toStdString();
    EXPECT_EQ(program.process.exitCode(), 0);
}

TEST_F(SettingsEndToEndTest, AFreshInstallGreetsAndReturnGetsStarted) {
    // A fresh settings file: the welcome window alone.
    program.environment.remove("MUFFLIN_TEST_OPEN_SETTINGS");
    program.start();
    const QString window = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Welcome to Mufflin$"});
    ASSERT_FALSE(window.isEmpty()) << program.log.toStdString();
    const QString geometry = xdotool({"getwindowgeometry", "--shell", window});
    EXPECT_TRUE(geometry.contains("WIDTH=420")) << geometry.toStdString();
    EXPECT_TRUE(waitFor([&] { return saved().value("hasSeenWelcome").toBool(); }))
        << program.log.toStdString();

    // Return presses "Get Started": opening at login is on (the box starts ticked) and the
    // window goes.
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "Return"});
    const QString entry =
        QDir(program.environment.value("XDG_CONFIG_HOME")).filePath("autostart/app.mufflin.Mufflin.desktop");
    EXPECT_TRUE(waitFor([&] { return QFile::exists(entry); })) << program.log.toStdString();
    EXPECT_TRUE(waitFor([&] {
        return xdotool({"search", "--onlyvisible", "--name", "^Welcome to Mufflin$"}).isEmpty();
    })) << program.log.toStdString();

    EXPECT_TRUE(program.endWith(SIGTERM)) << program.log.toStdString();
    EXPECT_EQ(program.process.exitCode(), 0) << program.log.toStdString();
}

} // namespace
} // namespace mufflin::test
