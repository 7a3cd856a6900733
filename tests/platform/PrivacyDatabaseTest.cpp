#include "platform/SimulatedWorld.hpp"
#include "platform/privacy/PrivacyDatabase.hpp"

#include "support/TestPlatform.hpp"

#include <QFile>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

using platform::PrivacyDatabase;
using platform::ScopedPrivacyDatabase;
using Answer = PrivacyDatabase::Answer;

constexpr const char* kService = PrivacyDatabase::audioCaptureService;

class PrivacyDatabaseTest : public ::testing::Test {
protected:
    test::TestPlatform platform; // a scheduler, and a granting database underneath
    PrivacyDatabase database;
};

TEST_F(PrivacyDatabaseTest, PreflightReadsTheInstalledDatabasesFileOnEveryCall) {
    {
        ScopedPrivacyDatabase installed(database);
        EXPECT_EQ(qEnvironmentVariable(PrivacyDatabase::fileVariable), database.filePath());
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
    QFile(platform.privacy.filePath()).remove();
    EXPECT_EQ(platform::TCCAccessPreflight(kService, nullptr), 2); // an unreadable database decides nothing
}

TEST_F(PrivacyDatabaseTest, ConsentPromptResolvesOnceAfterTheUserTakesTheirTime) {
    database.setAudioCapture(Answer::undecided);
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
    platform.advance(5);
    EXPECT_EQ(database.audioCapture(), Answer::undecided);

    PrivacyDatabase decided; // an answer already given is not asked for
    decided.setAudioCapture(Answer::denied);
    decided.setConsent({Answer::granted, 0});
    decided.promptForAudioCapture();
    EXPECT_FALSE(decided.hasPrompted());
    EXPECT_EQ(decided.audioCapture(), Answer::denied);

    PrivacyDatabase quick;
    quick.setAudioCapture(Answer::undecided);
    quick.setConsent({Answer::granted, 0});
    quick.promptForAudioCapture();
    EXPECT_EQ(quick.audioCapture(), Answer::granted);
}

TEST_F(PrivacyDatabaseTest, SceneSetsTheAnswerAndTheConsent) {
    EXPECT_TRUE(database.loadScene(QJsonDocument::fromJson(R"({"privacy": {"audioCapture": "undecided",
        "consent": "granted", "consentDelay": 1.5}})")
                                       .object()));
    EXPECT_EQ(database.audioCapture(), Answer::undecided);
    EXPECT_EQ(database.consent(), (PrivacyDatabase::Consent{Answer::granted, 1.5}));
    EXPECT_TRUE(database.loadScene(QJsonObject{})); // nothing said, nothing changed
    EXPECT_EQ(database.audioCapture(), Answer::undecided);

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
    EXPECT_EQ(database.audioCapture(), Answer::undecided);

    // The demo starts as a first launch would: undecided, and the user says yes.
    PrivacyDatabase demo;
    const auto scene = platform::SimulatedWorld::readScene(platform::SimulatedWorld::demoScenePath());
    ASSERT_TRUE(scene && demo.loadScene(*scene));
    EXPECT_EQ(demo.audioCapture(), Answer::undecided);
    EXPECT_EQ(demo.consent(), (PrivacyDatabase::Consent{Answer::granted, 1}));
}

} // namespace
} // namespace mufflin
