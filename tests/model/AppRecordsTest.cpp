/*
 * Checks how the records kept for each app are read from JSON, written back and compared. Small
 * JSON texts go through a parsing helper into the fromJson functions, which answer with a record
 * or with nothing when the value can't be used. Volumes also make the whole trip through the saved
 * dictionary. The last test needs no JSON: it compares app values in memory.
 */
#include "model/AppRecords.hpp"
#include "model/SavedData.hpp"
#include "support/Helpers.hpp"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

using namespace mufflin;
using test::level;

namespace {

// The brackets let a bare value such as 0.5 or null be parsed, as Qt's older parsers take only an
// array or object at the top. Text that isn't valid JSON comes back as an undefined value, not as
// an error.
QJsonValue parse(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

TEST(AppVolume, DecodesWithItsDefaultsAndRules) {
    struct Case {
        const char* json;
        std::optional<AppVolume> expected;
    };
    for (const Case& c : {
             // A missing or null key takes its default, and a placement that isn't known, even a
             // number, reads as automatic. A wrong type for the volume or a flag refuses the whole
             // record. A volume above 1 is cut to 1 and turns the boost on: 1.5 gives 1 with
             // boost, although the text says false.
             Case{"{}", AppVolume{}},
             Case{R"({"volume": 0.5})", level(0.5f)},
             Case{R"({"volume": null, "isMuted": null, "placement": null})", AppVolume{}},
             Case{R"({"volume": 1.5, "isBoosted": false})", level(1, false, true)},
             Case{R"({"volume": -0.25})", level(-0.25f)}, // no lower bound here
             Case{R"({"placement": "sideways"})", AppVolume{}},
             Case{R"({"placement": 2})", AppVolume{}},
             Case{R"({"placement": "Hidden"})", AppVolume{}},
             Case{R"({"placement": "quiet", "isMuted": true})",
                  level(1, true, false, false, PanelPlacement::quiet)},
             Case{R"({"isBassBoosted": true})", level(1, false, false, true)},
             Case{R"({"isEQOn": true})", AppVolume{}}, // the field's own name is not the key
             Case{R"({"isMuted": "yes"})", std::nullopt},
             Case{R"({"isBoosted": 1})", std::nullopt},
             Case{R"({"isBassBoosted": {}})", std::nullopt},
             Case{R"({"volume": "0.5"})", std::nullopt},
             Case{R"({"volume": 1e39})", std::nullopt}, // beyond any float
             Case{R"([])", std::nullopt},
             Case{R"(0.5)", std::nullopt},
         }) {
        EXPECT_EQ(AppVolume::fromJson(parse(c.json)), c.expected) << c.json;
    }
}

TEST(AppVolume, EncodesAllFiveKeysWithTheEqualiserUnderItsStoredName) {
    // Whole objects are compared, so an extra or missing key fails too.
    EXPECT_EQ(AppVolume{}.toJson(), (QJsonObject{{"volume", 1.0},
                                                 {"isMuted", false},
                                                 {"isBoosted", false},
                                                 {"placement", "automatic"},
                                                 {"isBassBoosted", false}}));
    const AppVolume hidden = level(0.25f, true, true, true, PanelPlacement::hidden);
    EXPECT_EQ(hidden.toJson().value("placement"), QJsonValue("hidden"));
    EXPECT_EQ(hidden.toJson().value("isBassBoosted"), QJsonValue(true));
}

TEST(AppVolume, FloatVolumesComeBackExactlyThroughStoredText) {
    // The hard cases for text: the float just below 1, which too few digits would round to 1, and
    // the smallest normal and subnormal floats.
    std::vector<float> volumes{0.1f,   1.0f / 3, 0.7f, std::nextafter(1.0f, 0.0f), FLT_MIN, FLT_TRUE_MIN,
                               1e-30f, -0.0f,    0.0f};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i)
        volumes.push_back(unit(random));
    for (float v : volumes) {
        const AppLevels levels{{"app", level(v)}};
        const auto decoded = SavedData::decodeDictionary<AppVolume>(SavedData::encodeDictionary(levels));
        // A lost entry must stop the test here, because looking up a missing key would quietly
        // give a default record.
        ASSERT_EQ(decoded.value.size(), 1);
        const float back = decoded.value.value("app").volume;
        EXPECT_EQ(back, v); // exact: float ==, not a tolerance
    }
}

TEST(AppVolume, PlainAndDefaultLevels) {
    EXPECT_TRUE(AppVolume{}.isDefault());
    // Placement is what separates the two: a plain level may sit in any group, while a default one
    // must also be placed automatically.
    const AppVolume pinnedPlain = level(1, false, false, false, PanelPlacement::hidden);
    EXPECT_TRUE(pinnedPlain.isPlain());
    EXPECT_FALSE(pinnedPlain.isDefault());
    for (const AppVolume& notPlain :
         {level(0.99f), level(1, true), level(1, false, true), level(1, false, false, true)})
        EXPECT_FALSE(notPlain.isPlain());
}

TEST(AppOutput, NeedsBothStringsAndRoundTrips) {
    EXPECT_EQ(AppOutput::fromJson(parse(R"({"uid": "u", "name": "Desk", "extra": 1})")),
              (AppOutput{"u", "Desk"}));
    for (const char* bad :
         {R"({"uid": "u"})", R"({"uid": 3, "name": "n"})", R"({"uid": "u", "name": null})", "null"})
        EXPECT_EQ(AppOutput::fromJson(parse(bad)), std::nullopt) << bad;
    // Empty strings are still strings, so this output is valid; only a missing key or another type
    // is refused.
    const AppOutput output{"", ""};
    EXPECT_EQ(AppOutput::fromJson(output.toJson()), output);
}

TEST(AudioApp, EveryFieldAndTheOrderOfProcessesCount) {
    const AudioApp app{"com.example.music", "Music", 42, {1, 2}, {2}, true, false, true};
    AudioApp reordered = app;
    reordered.processIDs = {2, 1};
    EXPECT_NE(app, reordered);
    EXPECT_EQ(app, AudioApp(app));
    // Equal apps must hash alike for Qt's hashed containers to find them. Unequal ones may share a
    // hash, so that isn't checked.
    EXPECT_EQ(qHash(app), qHash(AudioApp(app)));
    AudioApp input = app;
    input.isUsingInput = true;
    EXPECT_NE(app, input);
}
