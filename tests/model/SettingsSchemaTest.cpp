// The settings schema: the stored keys, their defaults and bounds, which a file saved by an
// earlier version must keep reading the same, and the two reading rules.
#include "model/SettingsSchema.hpp"

#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mufflin {
namespace {

using Kind = SettingKey::Kind;

struct SettingsSchemaTest : ::testing::Test {
    test::TestPlatform platform;
};

TEST(SettingsSchema, EveryKeyKeepsItsStoredNameKindDefaultAndBounds) {
    struct Row {
        const char* name;
        Kind kind;
        QVariant fallback;
        double min = 0, max = 0;
    };
    const Row rows[] = {
        {"theme", Kind::choice, "dark"},
        {"panelBackground", Kind::choice, "frosted"},
        {"accent", Kind::choice, "graphite"},
        {"popoverLayout", Kind::choice, "cards"},
        {"menuBarIcon", Kind::choice, "wave"},
        {"scrollSpeed", Kind::number, 1.0, 0.25, 4},
        {"scrollsOnIcon", Kind::boolean, true},
        {"middleClickMutes", Kind::boolean, true},
        {"hotKeys", Kind::boolean, true},
        {"edgeSlide", Kind::boolean, false},
        {"edgeSlideSide", Kind::choice, "right"},
        {"edgeSlideTarget", Kind::choice, "frontApp"},
        {"edgeSlideWidth", Kind::number, 0.08, 0.04, 0.16},
        {"keepsPanelOpen", Kind::boolean, false},
        {"showsDiagnostics", Kind::boolean, false},
        {"panelTip", Kind::integer, 3, 0, 3},
        {"ducksDuringCalls", Kind::boolean, false},
        {"duckLevel", Kind::number, 0.3, 0, 0.8},
        {"ducksDuringSystemCalls", Kind::boolean, true},
        {"ducksDuringScreenSharing", Kind::boolean, false},
        {"lowersVolumeAfterBreak", Kind::boolean, false},
        {"breakMinutes", Kind::number, 15.0, 5, 60},
        {"breakVolume", Kind::number, 0.4, 0.1, 0.8},
        {"keepsAppLevelsPerOutput", Kind::boolean, false},
        {"acceptedBoostTerms", Kind::boolean, false},
        {"boostAmount", Kind::number, 0.1, 0.05, 1},
        {"eqBass", Kind::number, 6.0, -12, 12},
        {"eqMids", Kind::number, 0.0, -12, 12},
        {"eqTreble", Kind::number, 0.0, -12, 12},
        {"hasSeenWelcome", Kind::boolean, false},
        {"hasOpenedSettings", Kind::boolean, false},
        {"gettingStartedHidden", Kind::boolean, false},
        {"startedChangingApp", Kind::boolean, false},
        {"startedPinningApp", Kind::boolean, false},
        {"settingsPage", Kind::choice, "appearance"},
    };
    ASSERT_EQ(settings::keys().size(), std::size(rows)) << "a key added or lost: add it to this table";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SettingKey* key = settings::key(QLatin1String(row.name));
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->kind, row.kind);
        EXPECT_EQ(key->fallback, row.fallback);
        EXPECT_DOUBLE_EQ(key->min, row.min);
        EXPECT_DOUBLE_EQ(key->max, row.max);
        if (key->kind == Kind::choice) {
            EXPECT_TRUE(key->choices.contains(key->fallback.toString()));
        }
    }
    EXPECT_EQ(settings::key(u"breakMinutes")->accepted, (std::vector<double>{5, 10, 15, 30, 60}));
    EXPECT_EQ(settings::key(u"settingsPage")->choices.size(), 12);
    EXPECT_EQ(settings::key(u"nothing"), nullptr);
}

TEST(SettingsSchema, BothRulesKeepNumbersWithinBoundsAndAcceptedValues) {
    const double infinity = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        QVariant stored;
        QVariant typed, coerced;
    };
    const Row rows[] = {
        {"duckLevel", QVariant(), 0.3, 0.3},
        {"duckLevel", 2.0, 0.8, 0.8},
        {"duckLevel", -1.0, 0.0, 0.0},
        {"duckLevel", qint64(0), 0.0, 0.0},
        {"duckLevel", "0.5", 0.3, 0.5},    // a hand-edited string counts only when coerced
        {"duckLevel", "quiet", 0.3, 0.0},  // coerced to 0
        {"duckLevel", true, 0.3, 0.8},     // coerced to 1, then bounded
        {"duckLevel", infinity, 0.3, 0.8}, // not a number the typed rule takes
        {"breakVolume", 0.01, 0.1, 0.1},
        {"breakMinutes", 20.0, 15.0, 15.0}, // not offered
        {"breakMinutes", "60", 15.0, 60.0},
        {"eqBass", -40.0, -12.0, -12.0},
        {"eqBass", QVariant(), 6.0, 6.0},
        {"lowersVolumeAfterBreak", "YES", false, true},
        {"lowersVolumeAfterBreak", qint64(1), false, true},
        {"lowersVolumeAfterBreak", QVariant(), false, false},
        {"panelTip", qint64(4), 3, 3},
        {"panelTip", 1.5, 3, 3},
        {"panelTip", qint64(0), 0, 0},
        {"edgeSlideSide", "Left", "right", "right"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " = " + row.stored.toString().toStdString());
        const SettingKey& key = *settings::key(QLatin1String(row.name));
        EXPECT_EQ(key.read(row.stored), row.typed);
        EXPECT_EQ(key.readCoerced(row.stored), row.coerced);
    }
}

TEST_F(SettingsSchemaTest, TypedAccessorsReadTheStoreTheyAreGivenAndNeverWrite) {
    const platform::UserDefaults& store = platform.defaults;
    EXPECT_DOUBLE_EQ(settings::current(settings::duckLevel, store), settings::duckLevel.fallback);
    EXPECT_EQ(settings::current(settings::theme, store), QLatin1String(settings::theme.fallback));
    platform.defaults.set("duckLevel", 5.0);
    platform.defaults.set("breakVolume", "0.5");
    platform.defaults.set("panelTip", qint64(1));
    platform.defaults.set("theme", "marshmallow");
    EXPECT_DOUBLE_EQ(settings::current(settings::duckLevel, store), settings::duckLevel.max);
    EXPECT_DOUBLE_EQ(settings::current(settings::breakVolume, store), settings::breakVolume.fallback);
    EXPECT_DOUBLE_EQ(settings::coerced(settings::breakVolume, store), 0.5);
    EXPECT_EQ(settings::current(settings::panelTip, store), 1);
    EXPECT_EQ(settings::current(settings::theme, store), "marshmallow");
    EXPECT_EQ(settings::current(QStringLiteral("unknown"), store), QVariant());
    platform.runPending();
    EXPECT_EQ(platform.defaults.object("duckLevel"), QVariant(5.0)) << "the clamp is on reading only";
    EXPECT_EQ(platform.defaults.object("breakVolume"), QVariant("0.5"));
}

} // namespace
} // namespace mufflin
