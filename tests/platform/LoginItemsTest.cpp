// Opening at login on this desktop: an autostart entry in the user's autostart folder,
// for the installed program or else the program's own resolved path, whose Exec line starts
// exactly that file however odd its path is.
#include "platform/login/LoginItems.hpp"
#include "platform/Installation.hpp"

#include "support/WaitFor.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mufflin::platform;
using Status = LoginItems::Status;

namespace {

// What a desktop makes of an Exec value: the string escapes undone, then the one quoted
// argument read back (its backslash escapes and doubled "%" undone), through env when the
// line starts with it. Written from the Desktop Entry rules, apart from the code under
// test.
QString programOf(const QString& fileValue) {
    QString value;
    for (qsizetype i = 0; i < fileValue.size(); ++i) {
        if (fileValue[i] != u'\\' || i + 1 == fileValue.size()) {
            value += fileValue[i];
            continue;
        }
        const QChar n = fileValue[++i];
        value += n == u'n'   ? QChar(u'\n')
                 : n == u't' ? QChar(u'\t')
                 : n == u'r' ? QChar(u'\r')
                 : n == u's' ? QChar(u' ')
                             : n;
    }
    // env runs its one argument.
    if (value.startsWith(QLatin1String("env "))) value = value.mid(4);
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"'))
        return QStringLiteral("<not quoted>");
    QString program;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\') {
            const QChar n = value[++i];
            if (n != u'"' && n != u'`' && n != u'$' && n != u'\\') return QStringLiteral("<bad escape>");
            program += n;
        } else if (c == u'%') {
            if (value[++i] != u'%') return QStringLiteral("<field code>");
            program += u'%';
        } else if (c == u'"' || c == u'`' || c == u'$') {
            return QStringLiteral("<unescaped>");
        } else {
            program += c;
        }
    }
    return program;
}

QString lineOf(const QByteArray& contents, const QString& key) {
    for (const QString& line : QString::fromUtf8(contents).split(u'\n'))
        if (line.startsWith(key + u'=')) return line.mid(key.size() + 1);
    return {};
}

struct LoginItemsTest : ::testing::Test {
    QTemporaryDir home;
    QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", savedConfigHome); }

    // An executable file at a path below the temporary folder.
    QString makeProgram(const QString& relative, const QByteArray& script = "#!/bin/sh\n") {
        const QString path = home.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return QFileInfo(path).canonicalFilePath();
    }
    // The program and its desktop entry as `cmake --install` lays them out under a prefix.
    QString install(const QString& prefix) {
        makeProgram(prefix + "/bin/mufflin");
        const QString entry = home.filePath(prefix + "/share/applications/app.mufflin.Mufflin.desktop");
        QDir().mkpath(QFileInfo(entry).path());
        QFile file(entry);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QFileInfo(home.filePath(prefix)).canonicalFilePath();
    }
};

} // namespace

TEST_F(LoginItemsTest, ExecValuesQuoteEveryPathAndEscapeWhatTheRulesReserve) {
    const QString paths[] = {
        "/usr/bin/mufflin",         "/opt/My Apps/mufflin", "/opt/100%/muff%lin", "/opt/a\"b/$HOME/`x`/c\\d",
        "/opt/tab\there/new\nline", "/opt/ünïcødé/mufflin", "/opt/a=b%c/mufflin",
    };
    for (const QString& path : paths) {
        const QString fileValue = AutostartEntry::escapedValue(AutostartEntry::execValue(path));
        EXPECT_FALSE(fileValue.contains(u'\n')) << fileValue.toStdString();
        EXPECT_EQ(programOf(fileValue), path) << fileValue.toStdString();
    }
    EXPECT_EQ(AutostartEntry::execValue("/opt/my app"), "\"/opt/my app\"");
    EXPECT_EQ(AutostartEntry::execValue("/opt/100%/my app"), "env \"/opt/100%%/my app\"");
}

TEST_F(LoginItemsTest, AnEntryIsCreatedForTheResolvedProgramAndRemoved) {
    const QString program = makeProgram("Apps 100%/Muff lin/mufflin");
    const QString link = home.filePath("link to mufflin");
    ASSERT_TRUE(QFile::link(program, link));

    AutostartEntry entry(link);
    EXPECT_EQ(entry.executable(), program); // the link resolved
    EXPECT_EQ(entry.entryPath(), home.filePath("config/autostart/app.mufflin.Mufflin.desktop"));
    EXPECT_EQ(entry.status(), Status::notRegistered);
    // Removing what was never there is no failure and makes nothing.
    EXPECT_TRUE(entry.unregisterItem());
    EXPECT_FALSE(QFileInfo::exists(home.filePath("config/autostart")));

    ASSERT_TRUE(entry.registerItem());
    EXPECT_EQ(entry.status(), Status::enabled);
    QFile file(entry.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    EXPECT_TRUE(contents.startsWith("[Desktop Entry]\n"));
    EXPECT_EQ(lineOf(contents, "Type"), "Application");
    EXPECT_EQ(programOf(lineOf(contents, "Exec")), program);
    EXPECT_EQ(lineOf(contents, "TryExec"), program);
    // Nothing but the entry is left beside it.
    EXPECT_EQ(QDir(home.filePath("config/autostart")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"app.mufflin.Mufflin.desktop"});

    ASSERT_TRUE(entry.unregisterItem());
    EXPECT_EQ(entry.status(), Status::notRegistered);
    EXPECT_FALSE(QFileInfo::exists(entry.entryPath()));
}

TEST_F(LoginItemsTest, AnEntrySwitchedOffInTheDesktopsSettingsCountsAsOffUntilTurnedOnAgain) {
    AutostartEntry entry(makeProgram("bin/mufflin"));
    const QByteArray offs[] = {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"};
    for (const QByteArray& off : offs) {
        ASSERT_TRUE(entry.registerItem());
        QFile file(entry.entryPath());
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(off);
        file.close();
        EXPECT_EQ(entry.status(), Status::notRegistered) << off.constData();
        ASSERT_TRUE(entry.registerItem()); // written over whole
        EXPECT_EQ(entry.status(), Status::enabled);
    }
}

TEST_F(LoginItemsTest, TheDesktopsOwnLauncherStartsTheProgramTheEntryNames) {
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty()) GTEST_SKIP() << "no gio to launch desktop entries with";
    const QString marker = home.filePath("started");
    const QString program =
        makeProgram("My \"Apps\" 100% $HOME/mufflin", "#!/bin/sh\necho \"$0\" > '" + marker.toUtf8() + "'\n");
    AutostartEntry entry(program);
    ASSERT_TRUE(entry.registerItem());
    QProcess launch;
    launch.start(gio, {QStringLiteral("launch"), entry.entryPath()});
    ASSERT_TRUE(launch.waitForFinished(10000));
    ASSERT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    // The launcher starts the program on its own and returns: wait for what it writes.
    mufflin::test::waitFor([&] { return QFileInfo(marker).size() > 0; });
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly)) << "the program did not start";
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(), program);
}

TEST_F(LoginItemsTest, AnInstalledProgramIsTheOneUnderBinWithItsDesktopEntryBeside) {
    const QString build = makeProgram("src tree/build/src/mufflin");
    EXPECT_FALSE(Installation::of(build));
    makeProgram("half/bin/mufflin"); // no desktop entry: not an installation
    EXPECT_FALSE(Installation::of(home.filePath("half/bin/mufflin")));
    EXPECT_FALSE(Installation::preferredFor(build, {home.filePath("half"), home.filePath("nowhere")}));

    const QString prefix = install("my prefix");
    const auto installed = Installation::of(home.filePath("my prefix/bin/mufflin"));
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->prefix, prefix);
    EXPECT_EQ(installed->program(), prefix + "/bin/mufflin");
    EXPECT_EQ(installed->iconThemeFolder(), prefix + "/share/icons");
    // Started through a link, it is still that installation.
    ASSERT_TRUE(QFile::link(installed->program(), home.filePath("mufflin link")));
    EXPECT_EQ(Installation::of(home.filePath("mufflin link"))->prefix, prefix);

    // A program in its build folder prefers the first installation it knows of; an installed
    // one keeps to its own.
    EXPECT_EQ(Installation::preferredFor(build, {home.filePath("half"), prefix})->prefix, prefix);
    const QString other = install("other");
    EXPECT_EQ(Installation::preferredFor(other + "/bin/mufflin", {prefix})->prefix, other);
}

TEST_F(LoginItemsTest, AnEntrySwitchedOnBeforeInstallingMovesToTheInstalledProgram) {
    const QString build = makeProgram("build/src/mufflin");
    const QString installed = install("usr") + "/bin/mufflin";
    AutostartEntry before(build);
    AutostartEntry after(installed);
    const auto tryExec = [&] {
        QFile file(after.entryPath());
        return file.open(QIODevice::ReadOnly) ? lineOf(file.readAll(), "TryExec") : QString();
    };

    EXPECT_FALSE(after.retarget()) << "off stays off";
    EXPECT_FALSE(QFileInfo::exists(after.entryPath()));
    ASSERT_TRUE(before.registerItem());
    EXPECT_TRUE(after.retarget());
    EXPECT_EQ(tryExec(), installed);
    EXPECT_EQ(after.status(), Status::enabled);
    EXPECT_FALSE(after.retarget()) << "already there";

    // Switched off in the desktop's settings, it is left as the user left it.
    ASSERT_TRUE(before.registerItem());
    QFile file(after.entryPath());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("Hidden=true\n");
    file.close();
    EXPECT_FALSE(after.retarget());
    EXPECT_EQ(tryExec(), build);
}
