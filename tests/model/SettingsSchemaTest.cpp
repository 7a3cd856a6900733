// The settings schema: the stored keys, their defaults and bounds, which a file saved by an
// earlier version must keep reading the same, and the two reading rules.
#include "model/SettingsSchema.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/PresetController.hpp"
#include "model/AppRecords.hpp"
#include "model/HotKeys.hpp"
#include "model/Preferences.hpp"
#include "model/SavedAppSettings.hpp"
#include "platform/update/UpdateController.hpp"
#include "support/TestPlatform.hpp"

#include <QDirIterator>
#include <QFile>
#include <QMultiHash>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mufflin {
namespace {

using Kind = SettingKey::Kind;

// Gives each test that uses it a new simulated platform, whose `defaults` is the store the
// settings accessors read. The tests written with plain `TEST` call the schema directly and need
// no store.
struct SettingsSchemaTest : ::testing::Test {
    test::TestPlatform platform;
};

// The table repeats the schema by hand on purpose: expected values taken from the schema would
// change along with it, and a renamed key or moved bound would still pass.
TEST(SettingsSchema, EveryKeyKeepsItsStoredNameKindDefaultAndBounds) {
    struct Row {
        const char* name;
        Kind kind;
        QVariant fallback;
        // Rows that leave these out expect 0 for both, so the loop also checks that choices and
        // booleans carry no bounds.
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
    // The loop below looks up only the names in the table, so a key added to the schema alone
    // would go unnoticed without this count.
    ASSERT_EQ(settings::keys().size(), std::size(rows)) << "a key added or lost: add it to this table";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SettingKey* key = settings::key(QLatin1String(row.name));
        // Fatal, because the checks below dereference the pointer.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->kind, row.kind);
        EXPECT_EQ(key->fallback, row.fallback);
        EXPECT_DOUBLE_EQ(key->min, row.min);
        EXPECT_DOUBLE_EQ(key->max, row.max);
        // A choice falls back to its default word for unknown input, so that word must itself be
        // one of the accepted ones.
        if (key->kind == Kind::choice) {
            EXPECT_TRUE(key->choices.contains(key->fallback.toString()));
        }
    }
    // Bounds alone don't describe this key: 20 lies between 5 and 60 and is still refused, because
    // only these five values are accepted.
    EXPECT_EQ(settings::key(u"breakMinutes")->accepted, (std::vector<double>{5, 10, 15, 30, 60}));
    EXPECT_EQ(settings::key(u"settingsPage")->choices.size(), 12);
    // An unknown name gives null, not a default key, so code that dereferences the result at once,
    // as the tests below do, must pass a name the schema holds.
    EXPECT_EQ(settings::key(u"nothing"), nullptr);
}

// A choice's stored words are its enumeration's raw values: each names its own case and
// comes back from it, and anything else reads as the default case.
template <class E>
void expectChoiceReadsItsCases(const settings::Choice<E>& choice, const QStringList& words) {
    SCOPED_TRACE(choice.key);
    const SettingKey& key = *settings::key(settings::name(choice));
    // List equality includes order, so moving a word fails here as well as renaming one.
    EXPECT_EQ(key.choices, words) << "a stored word changed";
    // The schema holds the default as its stored word while the choice holds it as an enumeration
    // case; `rawValueIn` turns the case into its word so the two can be compared.
    EXPECT_EQ(key.fallback, platform::rawValueIn(choice.values, choice.fallback));
    // Each word goes through both readers: `chosen` must give the enumeration case, and the key's
    // own `read` must give the word back unchanged.
    for (const auto& [value, raw] : choice.values) {
        EXPECT_EQ(settings::chosen(choice, QString::fromLatin1(raw)), value) << raw;
        EXPECT_EQ(key.read(QString::fromLatin1(raw)), QString::fromLatin1(raw)) << raw;
    }
    // Three inputs that name no case: a word in the wrong letter case ("AUTO" for the theme), a
    // number, and no value at all. The number must not act as an index: for the theme, 1 would
    // pick "light", but the default "dark" is expected.
    for (const QVariant& other : {QVariant(words.first().toUpper()), QVariant(qint64(1)), QVariant()})
        EXPECT_EQ(settings::chosen(choice, other), choice.fallback) << other.toString().toStdString();
}

// Covers the eight keys of kind choice in the table above. Nothing here counts them, so a new
// choice needs its own call.
TEST(SettingsSchema, EveryChoiceIsACaseOfItsEnumerationAndBack) {
    expectChoiceReadsItsCases(settings::theme, {"auto", "light", "dark", "liquidGlass", "marshmallow"});
    expectChoiceReadsItsCases(settings::panelBackground,
                              {"frosted", "solid", "tinted", "clear", "marshmallow"});
    expectChoiceReadsItsCases(settings::accent, {"graphite", "violet", "bubblegum"});
    expectChoiceReadsItsCases(settings::popoverLayout, {"cards", "mixer"});
    expectChoiceReadsItsCases(settings::menuBarIcon, {"wave", "faders", "speaker"});
    expectChoiceReadsItsCases(settings::edgeSlideSide, {"left", "right"});
    expectChoiceReadsItsCases(settings::edgeSlideTarget, {"frontApp", "mac"});
    expectChoiceReadsItsCases(settings::settingsPage,
                              {"appearance", "apps", "controls", "breaks", "calls", "boost", "eq", "outputs",
                               "presets", "help", "advanced", "about"});
}

TEST(SettingsSchema, BothRulesKeepNumbersWithinBoundsAndAcceptedValues) {
    // Infinity is a double, so a check of the type alone would let it through. The typed rule must
    // fall back to 0.3, while the coerced one bounds it to 0.8.
    const double infinity = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        QVariant stored;
        // `typed` is what `read` gives, which takes a value only in a fitting type and otherwise
        // uses the default; `coerced` is what `readCoerced` gives, which converts first. Both then
        // apply the bounds.
        QVariant typed, coerced;
    };
    // Out of bounds and not accepted end differently: 2.0 for `duckLevel` moves to the nearest
    // bound, 0.8, but 20 for `breakMinutes` goes to the default 15, not to a neighbour such as 15
    // or 30 by distance. A fraction for the integer `panelTip` isn't cut either: 1.5 gives the
    // default 3, not 1, under both rules.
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
        // Rows share key names, so the stored value is part of the trace. An absent value prints
        // as nothing after the equals sign.
        SCOPED_TRACE(std::string(row.name) + " = " + row.stored.toString().toStdString());
        const SettingKey& key = *settings::key(QLatin1String(row.name));
        EXPECT_EQ(key.read(row.stored), row.typed);
        EXPECT_EQ(key.readCoerced(row.stored), row.coerced);
    }
}

TEST_F(SettingsSchemaTest, TypedAccessorsReadTheInstalledStoreAndNeverWrite) {
    // Read before anything is stored, so these two show the defaults coming through an empty
    // store.
    EXPECT_DOUBLE_EQ(settings::current(settings::duckLevel), settings::duckLevel.fallback);
    EXPECT_EQ(settings::current(settings::theme), settings::theme.fallback);
    // One value of each sort: above the maximum, a number written as a string, and two that are
    // valid as they stand.
    platform.defaults.set("duckLevel", 5.0);
    platform.defaults.set("breakVolume", "0.5");
    platform.defaults.set("panelTip", qint64(1));
    platform.defaults.set("theme", "marshmallow");
    EXPECT_DOUBLE_EQ(settings::current(settings::duckLevel), settings::duckLevel.max);
    // The same stored string gives two answers: the typed read refuses it and returns the default
    // 0.4, the coerced read below takes it as 0.5.
    EXPECT_DOUBLE_EQ(settings::current(settings::breakVolume), settings::breakVolume.fallback);
    EXPECT_DOUBLE_EQ(settings::coerced(settings::breakVolume), 0.5);
    EXPECT_EQ(settings::current(settings::panelTip), 1);
    EXPECT_EQ(settings::current(settings::theme), AppTheme::marshmallow);
    // Reading by name has no default to give for a key outside the schema, so the result is an
    // invalid variant.
    EXPECT_EQ(settings::current(QStringLiteral("unknown")), QVariant());
    // Runs whatever the reads may have queued, so that a delayed write would show in the checks
    // that follow.
    platform.runPending();
    EXPECT_EQ(platform.defaults.object("duckLevel"), QVariant(5.0)) << "the clamp is on reading only";
    EXPECT_EQ(platform.defaults.object("breakVolume"), QVariant("0.5"));
}

// Each stored key is typed once, where it is described or owned; every other reader and
// writer names it through that constant, so no two of them can drift apart.
TEST(SettingsSchemaSourcesTest, EachStoredKeyIsTypedInOnePlace) {
    // A multi-hash, because one word can be allowed in several files: "boostAmount" is allowed in
    // the schema and again in `SoundSettings.cpp`.
    QMultiHash<QString, QString> places; // a key, and the file that types it
    for (const SettingKey& key : settings::keys())
        places.insert(key.name, QStringLiteral("model/SettingsSchema.hpp"));
    const std::pair<const char*, const char*> owned[] = {
        {appVolumesKey, "model/AppRecords.hpp"},
        {appOutputsKey, "model/AppRecords.hpp"},
        {SavedAppSettings::pinnedAppsKey, "model/SavedAppSettings.hpp"},
        {SavedAppSettings::heardAppsKey, "model/SavedAppSettings.hpp"},
        {SavedAppSettings::knownAppNamesKey, "model/SavedAppSettings.hpp"},
        {SavedAppSettings::callIgnoredAppsKey, "model/SavedAppSettings.hpp"},
        {HotKeys::presetShortcutsKey, "model/HotKeys.hpp"},
        {Preferences::legacyLouderKey, "model/Preferences.hpp"},
        {Preferences::legacyEQOnKey, "model/Preferences.hpp"},
        {"maxBoost", "model/Preferences.cpp"},
        {"bassBoost", "model/Preferences.cpp"},
        {"macBassBoost", "model/Preferences.cpp"},
        {OutputDeviceMonitor::outputVolumesKey, "audio/OutputDeviceMonitor.hpp"},
        {PresetController::storageKey, "features/PresetController.hpp"},
        {OutputProfiles::storageKey, "features/OutputProfiles.hpp"},
        {platform::UpdateController::checksKey, "platform/update/UpdateController.hpp"},
        {platform::UpdateController::installsKey, "platform/update/UpdateController.hpp"},
        // Words equal to a key that are something else: a settings page's stored name, a
        // field of an output's stored sound, and the break volume as the output monitor
        // reads it for a safe level, in the audio layer below the schema.
        {"presets", "model/StoredEnums.hpp"},
        {"boostAmount", "features/SoundSettings.cpp"},
        {"breakVolume", "audio/OutputDeviceMonitorVolume.cpp"},
    };
    // Inserting adds a place and keeps the earlier ones, so the exceptions at the end of the list
    // widen what the schema loop allowed.
    for (const auto& [key, file] : owned)
        places.insert(QLatin1String(key), QLatin1String(file));
    // A key that already has a place keeps only that one; without the check, `HotKeys.cpp` would
    // become a second file allowed to type it.
    for (const QString& key : HotKeys::storageKeys())
        if (!places.contains(key)) places.insert(key, QStringLiteral("model/HotKeys.cpp"));

    // The closing slash matters: cutting this prefix off a path must leave "model/HotKeys.hpp",
    // the form used in `places`, with no slash in front.
    const QString root = QStringLiteral(MUFFLIN_SOURCE_DIR "/src/");
    // Matches a quoted literal made only of word characters, so include paths and sentences are
    // passed over. The raw string needs its own delimiter because the pattern contains a
    // parenthesis followed by a quote, which would end a plain one.
    const QRegularExpression literal(QStringLiteral(R"re("(\w+)")re"));
    int files = 0;
    QDirIterator it(root, {"*.cpp", "*.hpp"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString file = path.mid(root.size());
        QFile source(path);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        ++files;
        int number = 0;
        for (const QString& line : QString::fromUtf8(source.readAll()).split(u'\n')) {
            ++number;
            // Drops a trailing comment, where a key may be quoted freely. With no comment on the
            // line, `indexOf` gives -1 and `left` then returns the whole line.
            const QString code = line.left(line.indexOf(QLatin1String("//")));
            for (const auto& match : literal.globalMatch(code)) {
                const QString word = match.captured(1);
                // Words that aren't keys pass at once, and a key passes in any file listed for it.
                // The failure isn't fatal, so one run reports every misplaced key.
                if (places.contains(word) && !places.values(word).contains(file))
                    ADD_FAILURE() << file.toStdString() << ":" << number << " types the stored key \""
                                  << word.toStdString() << "\"; name it through "
                                  << places.values(word).first().toStdString();
            }
        }
    }
    // With a wrong source root the loop would never run and the test would pass having checked
    // nothing; the count rules that out.
    EXPECT_GT(files, 100);
}

} // namespace
} // namespace mufflin
