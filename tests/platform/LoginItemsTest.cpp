// Opening at login on this desktop: an autostart entry in the user's autostart folder,
// for the program's own resolved path, whose Exec line starts exactly that file however
// odd its path is.
#include "platform/login/LoginItems.hpp"

#include "support/Helpers.hpp"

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
