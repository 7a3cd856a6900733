/*
 * Checks the file-backed store of the audio capture answer: how long its file lives, how the
 * preflight call reads it, how a consent prompt changes it and how a scene sets it. The preflight
 * finds the file through an environment variable that ScopedPrivacyDatabase points at the
 * installed database and puts back afterwards. Prompts with a delay resolve on the virtual clock,
 * so those tests move time with platform.advance.
 */
#include "platform/privacy/PrivacyDatabase.hpp"
#include "simulated/SimulatedWorld.hpp"

#include "support/TestPlatform.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using platform::PrivacyDatabase;
using platform::ScopedPrivacyDatabase;
using Answer = PrivacyDatabase::Answer;

constexpr const char* kService = PrivacyDatabase::audioCaptureService;

class PrivacyDatabaseTest : public ::testing::Test {
protected:
    // Declared first, so it is set up before the database and outlives it. The member does not
    // hide the namespace of the same name: lookup in front of :: skips variables, so
    // platform::TCCAccessPreflight still compiles inside the tests.
    test::TestPlatform platform; // a scheduler, and a granting database underneath
    PrivacyDatabase database;
};

TEST_F(PrivacyDatabaseTest, KeepsItsFileInTheRuntimeFolderOnlyWhileItLives) {
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(QFileInfo(database.filePath()).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(QFile::exists(database.filePath()));
    QString another;
    {
        // Two databases in one process need different paths, so the process id alone cannot make
        // the name. Leaving the scope must remove this one's file and not the fixture's.
        PrivacyDatabase second;
        another = second.filePath();
        EXPECT_NE(another, database.filePath());
        EXPECT_TRUE(QFile::exists(another));
    }
    EXPECT_FALSE(QFile::exists(another));
    EXPECT_TRUE(QFile::exists(database.filePath()));
}

// A run that is killed cannot take its file along: the next one removes it, and leaves the
// files of runs that are still going.
TEST_F(PrivacyDatabaseTest, TheFileOfARunThatIsGoneIsRemovedByTheNext) {
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    // Read while the process is known to have started, because QProcess reports 0 once it has
    // finished. Waiting for the end then reaps it, so the id no longer belongs to a running
    // process.
    const qint64 gonePID = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const QDir folder(PrivacyDatabase::folder());
    const QString stale = folder.filePath(QStringLiteral("mufflin-privacy-%1-1.json").arg(gonePID));
    // Carries this test's own process id, which is running, so the cleanup has to keep it although
    // no database object owns the file.
    const QString live = folder.filePath(
        QStringLiteral("mufflin-privacy-%1-999999.json").arg(QCoreApplication::applicationPid()));
    for (const QString& path : {stale, live}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Constructing a database is what triggers the cleanup.
    PrivacyDatabase next;
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(QFile::exists(live));
    // No database owns this file, so the test removes it itself.
    QFile::remove(live);
}

TEST_F(PrivacyDatabaseTest, PreflightReadsTheInstalledDatabasesFileOnEveryCall) {
    {
        ScopedPrivacyDatabase installed(database);
        EXPECT_EQ(qEnvironmentVariable(PrivacyDatabase::fileVariable), database.filePath());
        // No answer has been set yet, so a new database starts out granted. The preflight gives 0
        // for granted, 1 for denied and 2 for undecided.
        EXPECT_EQ(platform::TCCAccessPreflight(kService, nullptr), 0);
        database.setAudioCapture(Answer::denied);
        EXPECT_EQ(platform::TCCAccessPreflight(kService, nullptr), 1);
        EXPECT_EQ(platform::installedAudioCaptureAnswer(), Answer::denied);
        database.setAudioCapture(Answer::undecided);
        EXPECT_EQ(platform::TCCAccessPreflight(kService, nullptr), 2);
        EXPECT_EQ(platform::TCCAccessPreflight("kTCCServiceCamera", nullptr), 2); // not in the file
    }
    // The one underneath is back.
    EXPECT_EQ(qEnvironmentVariable(PrivacyDatabase::fileVariable), platform.privacy.filePath());
    EXPECT_EQ(platform::installedAudioCaptureAnswer(), Answer::granted);
    // The variable still names this path, so the next call looks for a file that is gone. It must
    // answer 2 and not fall back to the granted answer it gave before.
    QFile(platform.privacy.filePath()).remove();
    EXPECT_EQ(platform::TCCAccessPreflight(kService, nullptr), 2); // an unreadable database decides nothing
}

TEST_F(PrivacyDatabaseTest, ConsentPromptResolvesOnceAfterTheUserTakesTheirTime) {
    database.setAudioCapture(Answer::undecided);
    // The answer the simulated user will give, and the seconds they take. At 2.9 nothing has
    // changed; the further 0.1 reaches 3 and the denial is stored.
    database.setConsent({Answer::denied, 3});
    database.promptForAudioCapture();
    EXPECT_TRUE(database.hasPrompted());
    platform.advance(2.9);
    EXPECT_EQ(database.audioCapture(), Answer::undecided);
    platform.advance(0.1);
    EXPECT_EQ(database.audioCapture(), Answer::denied);

    // The system asks once: undecided again later, it does not ask again.
    database.setAudioCapture(Answer::undecided);
    database.promptForAudioCapture();
    // Longer than the delay of 3, so a second prompt would have resolved by now.
    platform.advance(5);
    EXPECT_EQ(database.audioCapture(), Answer::undecided);

    PrivacyDatabase decided; // an answer already given is not asked for
    decided.setAudioCapture(Answer::denied);
    // With no delay a prompt would change the answer at once, so the denial below shows that none
    // was made.
    decided.setConsent({Answer::granted, 0});
    decided.promptForAudioCapture();
    EXPECT_FALSE(decided.hasPrompted());
    EXPECT_EQ(decided.audioCapture(), Answer::denied);

    PrivacyDatabase quick;
    quick.setAudioCapture(Answer::undecided);
    quick.setConsent({Answer::granted, 0});
    // A delay of 0 resolves inside the call, without advancing the clock.
    quick.promptForAudioCapture();
    EXPECT_EQ(quick.audioCapture(), Answer::granted);
}

TEST_F(PrivacyDatabaseTest, SceneSetsTheAnswerAndTheConsent) {
    // Text that fails to parse becomes an empty object, which loads successfully, so the two
    // checks after this one are what prove the scene was read.
    EXPECT_TRUE(database.loadScene(QJsonDocument::fromJson(R"({"privacy": {"audioCapture": "undecided",
        "consent": "granted", "consentDelay": 1.5}})")
                                       .object()));
    EXPECT_EQ(database.audioCapture(), Answer::undecided);
    EXPECT_EQ(database.consent(), (PrivacyDatabase::Consent{Answer::granted, 1.5}));
    EXPECT_TRUE(database.loadScene(QJsonObject{})); // nothing said, nothing changed
    EXPECT_EQ(database.audioCapture(), Answer::undecided);

    // Each scene has one bad value, paired with the path its error message must begin with.
    const std::vector<std::pair<const char*, const char*>> malformed{
        {R"({"privacy": true})", "privacy"},
        {R"({"privacy": {"audioCapture": "maybe"}})", "privacy.audioCapture"},
        {R"({"privacy": {"consent": 0}})", "privacy.consent"},
        {R"({"privacy": {"consentDelay": -1}})", "privacy.consentDelay"},
    };
    for (const auto& [json, where] : malformed) {
        QString error;
        EXPECT_FALSE(database.loadScene(QJsonDocument::fromJson(json).object(), &error)) << json;
        EXPECT_TRUE(error.startsWith(where)) << error.toStdString();
    }
    // The rejected scenes have left the earlier answer in place.
    EXPECT_EQ(database.audioCapture(), Answer::undecided);

    // The demo starts as a first launch would: undecided, and the user says yes.
    PrivacyDatabase demo;
    // Reads the demo's real scene file, so changing its privacy settings means changing the
    // expectations here.
    const auto scene = platform::SimulatedWorld::readScene(platform::SimulatedWorld::demoScenePath());
    ASSERT_TRUE(scene && demo.loadScene(*scene));
    EXPECT_EQ(demo.audioCapture(), Answer::undecided);
    EXPECT_EQ(demo.consent(), (PrivacyDatabase::Consent{Answer::granted, 1}));
}

} // namespace
} // namespace mufflin
