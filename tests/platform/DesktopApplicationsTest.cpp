// The desktop's running apps and the app in front, as the compositor's list of windows tells
// them: app ids mapped through the desktop entries to the processes of the process table.
#include "platform/system/DesktopApplications.hpp"

#include "platform/VirtualScheduler.hpp"
#include "platform/system/DesktopEntries.hpp"
#include "platform/system/ProcessTable.hpp"
#include "platform/windowing/Toplevels.hpp"
#include "support/QtPrinting.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace mufflin::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct FakeProcess {
    QString executable;
    std::int32_t parent = 1;
};

// Processes by pid; a process works for its oldest ancestor running the same executable.
class FakeProcessTable final : public ProcessTable {
public:
    std::map<std::int32_t, FakeProcess> processes;
    std::int32_t own = 0;

    std::vector<std::int32_t> allPIDs() const override {
        std::vector<std::int32_t> pids;
        for (const auto& [pid, process] : processes)
            pids.push_back(pid);
        return pids;
    }
    std::optional<QString> executablePath(std::int32_t pid) const override {
        const auto it = processes.find(pid);
        if (it == processes.end()) return std::nullopt;
        return it->second.executable;
    }
    std::optional<QString> name(std::int32_t pid) const override {
        const auto exe = executablePath(pid);
        if (!exe) return std::nullopt;
        return QFileInfo(*exe).fileName();
    }
    std::int32_t ownPID() const override { return own; }
    ResponsiblePIDFunction responsiblePIDFunction() const override {
        return [this](std::int32_t pid) {
            std::int32_t responsible = pid;
            while (processes.contains(responsible) && processes.contains(processes.at(responsible).parent) &&
                   processes.at(processes.at(responsible).parent).executable == processes.at(pid).executable)
                responsible = processes.at(responsible).parent;
            return responsible;
        };
    }
    std::int32_t parentPID(std::int32_t pid) const override {
        return processes.contains(pid) ? processes.at(pid).parent : 0;
    }
    QString flatpakID(std::int32_t) const override { return {}; }
};

class FakeToplevels final : public Toplevels {
public:
    bool available = true;
    QList<Toplevel> list;

    bool isAvailable() const override { return available; }
    QList<Toplevel> toplevels() const override { return list; }
    void tell(QList<Toplevel> now) {
        list = std::move(now);
        emit changed();
    }
};

// A window of an app; the one with the keyboard when `active`.
Toplevel window(const QString& appId, bool active = false) {
    return Toplevel{appId, 0, active};
}

class DesktopApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No X11 session: the compositor's list is the only source of windows here.
        display_ = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        dataHome_ = qgetenv("XDG_DATA_HOME");
        dataDirs_ = qgetenv("XDG_DATA_DIRS");
        ASSERT_TRUE(folder_.isValid());
        qputenv("XDG_DATA_HOME", folder_.path().toUtf8());
        qputenv("XDG_DATA_DIRS", folder_.filePath(QStringLiteral("none")).toUtf8());
        QDir(folder_.path()).mkpath(QStringLiteral("applications"));
        entry("org.example.Player", "Name=Player\nExec=/usr/bin/player-bin %U\n");
        entry("term", "Name=Term\nExec=term-bin\nStartupWMClass=TermWindow\n");
        entry("app.mufflin.Mufflin", "Name=Mufflin\nExec=mufflin\n");
        entry("web-radio", "Name=Web Radio\nExec=player-bin --app=radio\n");
        DesktopEntries::reload();

        processes.own = 50;
        processes.processes = {
            {50, {"/usr/bin/mufflin"}},          {100, {"/usr/bin/player-bin"}},
            {101, {"/usr/bin/player-bin", 100}},                           // the player's helper
            {200, {"/usr/bin/term-bin"}},        {300, {"/usr/bin/foot"}}, // no entry: named by its binary
            {400, {"/usr/bin/editor"}},
        };
    }
    void TearDown() override {
        apps.reset();
        restore("DISPLAY", display_);
        restore("XDG_DATA_HOME", dataHome_);
        restore("XDG_DATA_DIRS", dataDirs_);
        DesktopEntries::reload();
    }

    void entry(const char* id, const char* body) {
        QFile file(folder_.filePath(QStringLiteral("applications/%1.desktop").arg(QLatin1String(id))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[Desktop Entry]\nType=Application\n") + body);
    }
    static void restore(const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    void start() { apps = std::make_unique<DesktopApplications>(workspace, processes, &toplevels); }
    qint32 frontPID() const {
        const auto front = workspace.frontmostApplication();
        return front ? front->pid : 0;
    }
    // "pid id" for every regular (windowed) running app.
    QStringList windowed() const {
        QStringList list;
        for (const RunningApplication& app : workspace.runningApplications())
            if (app.isRegular) list << QStringLiteral("%1 %2").arg(app.pid).arg(app.bundleIdentifier);
        return list;
    }

    VirtualScheduler scheduler;
    ScopedScheduler installedScheduler{scheduler};
    Applications workspace;
    FakeProcessTable processes;
    FakeToplevels toplevels;
    std::unique_ptr<DesktopApplications> apps;

private:
    QTemporaryDir folder_;
    QByteArray display_, dataHome_, dataDirs_;
};

TEST_F(DesktopApplicationsTest, TheActiveWindowsAppIdNamesTheAppInFrontThroughTheDesktopEntries) {
    struct Case {
        const char* appId;
        qint32 front; // 0: no app in front
        const char* bundleIdentifier;
    };
    const Case cases[] = {
        {"org.example.Player", 100, "org.example.Player"}, // the entry's id; the helper is the player's
        {"ORG.EXAMPLE.PLAYER", 100, "org.example.Player"}, // in any case
        {"termwindow", 200, "term"},                       // its StartupWMClass
        {"term-bin", 200, "term"},                         // the program its entry starts
        {"foot", 300, "foot"},                             // no entry: the binary's name
        {"web-radio", 100, "web-radio"},                   // an entry of its own for the player's program
        {"mufflin", 0, ""},                                // Mufflin's own windows, by its program
        {"app.mufflin.Mufflin", 0, ""},                    // and by its id
        {"ghost", 0, ""},                                  // no process of that app runs
        {"", 0, ""},                                       // not named yet
    };
    start();
    for (const Case& c : cases) {
        toplevels.tell({window(QStringLiteral("editor")), window(QString::fromUtf8(c.appId), true)});
        EXPECT_EQ(frontPID(), c.front) << c.appId;
        if (const auto front = workspace.frontmostApplication()) {
            EXPECT_EQ(front->bundleIdentifier, QString::fromUtf8(c.bundleIdentifier)) << c.appId;
        }
    }
}

TEST_F(DesktopApplicationsTest, AppsWithWindowsAreRegularAndFollowTheFocusUntilTheirWindowsClose) {
    start();
    QList<qint32> activated;
    QObject::connect(&workspace, &Applications::didActivateApplication,
                     [&](qint32 pid) { activated << pid; });

    toplevels.tell({window("foot", true), window("org.example.Player"), window("mufflin")});
    EXPECT_THAT(windowed(), ElementsAre("300 foot", "100 org.example.Player")); // never Mufflin itself
    EXPECT_EQ(frontPID(), 300);

    toplevels.tell({window("foot"), window("org.example.Player", true), window("mufflin")});
    EXPECT_EQ(frontPID(), 100);
    // Mufflin's own window takes the keyboard: no app is in front, as on X11.
    toplevels.tell({window("foot"), window("org.example.Player"), window("mufflin", true)});
    EXPECT_EQ(frontPID(), 0);
    // Two entries start the player's program: its process is listed once, and is in front
    // for either window.
    toplevels.tell({window("org.example.Player"), window("web-radio", true)});
    EXPECT_EQ(frontPID(), 100);
    toplevels.tell({window("foot", true), window("org.example.Player")});
    // The app in front closes its window: it is no longer a running app, and nothing is in front.
    toplevels.tell({window("org.example.Player")});
    EXPECT_THAT(windowed(), ElementsAre("100 org.example.Player"));
    EXPECT_EQ(frontPID(), 0);

    scheduler.runPending();
    EXPECT_THAT(activated, ElementsAre(300, 100, 100, 300));
}

TEST_F(DesktopApplicationsTest, AProcessThatEndedWhileItsAppKeptAWindowIsFoundAgain) {
    start();
    toplevels.tell({window("foot", true)});
    ASSERT_EQ(frontPID(), 300);
    // The terminal quits and starts again between two reads of the list, which stays the same.
    processes.processes.erase(300);
    processes.processes[310] = {"/usr/bin/foot"};
    toplevels.tell({window("foot", true)});
    EXPECT_EQ(frontPID(), 310);
    EXPECT_THAT(windowed(), ElementsAre("310 foot"));
}

TEST_F(DesktopApplicationsTest, AWindowWhoseProcessTheCompositorNamesIsThatProcesssApp) {
    start();
    // The player's helper holds a window of its own; Mufflin's window is never the app in front.
    toplevels.tell({Toplevel{"org.example.Player", 101, true}, Toplevel{"whatever", 50, false}});
    EXPECT_EQ(frontPID(), 101);
    EXPECT_THAT(windowed(), ElementsAre("101 org.example.Player"));
    toplevels.tell({Toplevel{"org.example.Player", 101, false}, Toplevel{"whatever", 50, true}});
    EXPECT_EQ(frontPID(), 0);
}

TEST_F(DesktopApplicationsTest, WithoutTheCompositorsListOnlyAudioAppsAreKnownAndNoneIsInFront) {
    toplevels.available = false;
    start();
    apps->noteAudioProcesses({{100, QStringLiteral("org.example.Player")}});
    toplevels.tell({window("foot", true)});
    EXPECT_EQ(frontPID(), 0);
    ASSERT_EQ(workspace.runningApplications().size(), 1);
    EXPECT_FALSE(workspace.runningApplications().front().isRegular); // a background app

    // The list arrives: the same data makes the windowed apps regular and one of them front.
    toplevels.available = true;
    toplevels.tell({window("foot", true), window("org.example.Player")});
    EXPECT_EQ(frontPID(), 300);
    EXPECT_THAT(windowed(), ElementsAre("300 foot", "100 org.example.Player"));
}

} // namespace
} // namespace mufflin::platform
