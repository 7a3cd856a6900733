/*
 * Checks how sound settings and the list of known outputs are read from JSON, written back,
 * summarised, compared and merged. Much of it goes through OutputProfiles::Stored: decode()
 * refuses the whole text if the top level or the global settings are damaged, but merely skips and
 * counts single outputs it cannot read. Separate cases cover the summary text, the identity of
 * targets and the merging of outputs whose keys come to the same stable form.
 */
#include "features/SoundSettings.hpp"
#include "features/OutputProfiles.hpp"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace mufflin;

namespace {

const char* const settingsJson = R"({"isLouder": true, "boostAmount": 0.25, "isEQOn": false,
                                     "eq": {"bass": 1, "mids": 2, "treble": 3}})";

QByteArray stored(const QByteArray& outputs, const char* global = settingsJson) {
    return QByteArray(R"({"global": )") + global + R"(, "outputs": )" + outputs + "}";
}

SoundSettings settings(bool louder, double amount, bool eqOn, EQ eq) {
    return SoundSettings{louder, amount, eqOn, eq, std::nullopt};
}

KnownOutput output(const QString& id, const QString& name, std::optional<SoundSettings> own = std::nullopt) {
    return KnownOutput{id, name, "hifispeaker", own};
}

} // namespace

TEST(SoundSettings, StoredOutputProfilesDecodeEntryByEntry) {
    const auto good = OutputProfiles::Stored::decode(stored(R"([
        {"id": "a", "name": "A", "symbolName": "display"},
        {"id": "b", "name": "B"},
        {"id": "c", "name": "C", "symbolName": "headphones", "own": null, "extra": 1},
        {"id": "d", "name": "D", "symbolName": "x", "own": {"isLouder": false, "boostAmount": 0.1, "isEQOn": true,
            "eq": {"bass": 0, "mids": 0, "treble": 0}, "appLevels": {"app": {"isMuted": "no"}}}},
        7])"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->global, settings(true, 0.25, false, {1, 2, 3}));
    // a and c survive: a null own reads as none, and the unknown extra key is ignored. b lacks its
    // symbolName, d has text where isMuted needs a boolean, and 7 is no object, which makes the 3
    // unreadable ones.
    EXPECT_EQ(good->outputs, (QList<KnownOutput>{KnownOutput{"a", "A", "display", std::nullopt},
                                                 KnownOutput{"c", "C", "headphones", std::nullopt}}));
    EXPECT_EQ(good->unreadableOutputs, 3);

    // Here the whole text is refused: a missing boostAmount, a number for isLouder, an eq without
    // treble, outputs that are an object or absent, a top level that is an array, and cut-off
    // JSON.
    for (
        const QByteArray& whole : {
            stored("[]", R"({"isLouder": true, "isEQOn": false, "eq": {"bass": 1, "mids": 2, "treble": 3}})"),
            stored(
                "[]",
                R"({"isLouder": 1, "boostAmount": 0.1, "isEQOn": false, "eq": {"bass": 0, "mids": 0, "treble": 0}})"),
            stored(
                "[]",
                R"({"isLouder": true, "boostAmount": 0.1, "isEQOn": false, "eq": {"bass": 0, "mids": 0}})"),
            stored(R"({"a": {}})"),
            QByteArray(R"({"global": )") + settingsJson + "}",
            QByteArray("[]"),
            QByteArray("{"),
        })
        EXPECT_EQ(OutputProfiles::Stored::decode(whole), std::nullopt) << whole.toStdString();
}

TEST(SoundSettings, StoredBoostAmountIsClampedToTheBoostRange) {
    // A damaged amount would otherwise go squared into every tapped app's gain.
    for (const auto& [amount, expected] : std::vector<std::pair<const char*, double>>{
             {"5", 1}, {"1e300", 1}, {"0", 0.05}, {"-3", 0.05}, {"0.5", 0.5}}) {
        const QByteArray global = QByteArray(R"({"isLouder": true, "boostAmount": )") + amount +
                                  R"(, "isEQOn": false, "eq": {"bass": 0, "mids": 0, "treble": 0}})";
        const auto decoded = OutputProfiles::Stored::decode(stored("[]", global.constData()));
        // An amount outside 0.05 to 1 is moved to the nearer limit, not refused, so 5 reads as 1
        // and -3 as 0.05 while the decode still succeeds.
        ASSERT_TRUE(decoded) << amount;
        EXPECT_EQ(decoded->global.boostAmount, expected) << amount;
    }
}

TEST(SoundSettings, EncodingLeavesOutMissingAppLevelsAndOwnSettingsAndRoundTrips) {
    SoundSettings global = settings(false, 0.1, true, {6, 0, 0});
    const QJsonObject bare = global.toJson();
    EXPECT_FALSE(bare.contains("appLevels"));
    EXPECT_EQ(bare.keys(), (QStringList{"boostAmount", "eq", "isEQOn", "isLouder"}));
    EXPECT_FALSE(output("a", "A").toJson().contains("own"));

    SoundSettings own = settings(true, 0.35, false, {-3, 4, 2});
    own.appLevels = AppLevels{{"app", AppVolume{0.3f, true, false, false, PanelPlacement::automatic}}};
    SoundSettings emptyLevels = global;
    emptyLevels.appLevels = AppLevels{};
    EXPECT_NE(emptyLevels, global); // none and empty differ
    // One output with full own settings, one without, and one whose app levels are present but
    // empty; the last must not come back as none. The closing 0 is the unreadable count, which
    // decoding has to give again.
    const OutputProfiles::Stored state{
        global, {output("a", "A", own), output("b", "B"), output("c", "C", emptyLevels)}, 0};
    EXPECT_EQ(OutputProfiles::Stored::decode(state.encode()), state);
}

TEST(SoundSettings, SummaryNamesTheBoostAndTheEqualiserPreset) {
    struct Case {
        SoundSettings settings;
        const char* summary;
    };
    // 0.125 is 12.5 %, rounded up to 13. The amount counts only while louder is on and the
    // equaliser only while EQ is on, so the fifth row reports neither. {1, 0, 0} fits no preset
    // and is Custom. NaN has its own row because converting it to an integer is undefined in C++.
    for (const Case& c : {
             Case{settings(true, 0.125, false, {}), "Louder +13%"},
             Case{settings(true, 0.125, true, {6, 0, 0}), "Louder +13% \u00B7 EQ More bass"},
             Case{settings(false, 0.1, true, {1, 0, 0}), "EQ Custom"},
             Case{settings(false, 0.1, true, {0, 0, 0}), "EQ Flat"},
             Case{settings(false, 0.1, false, {-3, 4, 2}), "No boost or EQ"},
             Case{settings(true, 1, false, {}), "Louder +100%"},
             Case{settings(true, std::numeric_limits<double>::quiet_NaN(), false, {}), "Louder +0%"},
         })
        EXPECT_EQ(c.settings.summary(), QString::fromUtf8(c.summary));
}

TEST(SoundSettings, TargetsCompareByCaseAndKey) {
    EXPECT_EQ(SoundTarget::global(), SoundTarget::global());
    EXPECT_EQ(SoundTarget::output("a"), SoundTarget::output("a"));
    EXPECT_NE(SoundTarget::output("a"), SoundTarget::output("b"));
    EXPECT_NE(SoundTarget::output(""), SoundTarget::global());
    // An empty key has to hash apart from global, so hashing the key alone is not enough.
    EXPECT_NE(qHash(SoundTarget::output("")), qHash(SoundTarget::global()));
}

TEST(SoundSettings, MergingStoredKeysKeepsTheFirstAndTakesLaterOwnSettingsOnlyWhenItHasNone) {
    const SoundSettings mine = settings(true, 0.5, false, {});
    const SoundSettings theirs = settings(false, 0.1, true, {});
    // The two differ only in the last four digits of the first group, which the stable form
    // replaces with stars, so both come to the same key.
    const QString uidA = "1A2B3C4D-0000-0000-5555-666666666666",
                  uidB = "1A2B9999-0000-0000-5555-666666666666";
    const QString stable = "1A2B****-0000-0000-5555-666666666666";
    struct Case {
        const char* what;
        QList<KnownOutput> stored;
        QList<KnownOutput> merged;
    };
    // The first entry keeps its place and name, and gains own settings from a later duplicate only
    // if it has none. The number after # stays part of the key, so #3 and #4 remain apart.
    for (const Case& c : {
             Case{"first without own takes the later one's",
                  {output(uidA, "Old name"), output("other", "O"), output(uidB, "New name", theirs)},
                  {output(stable, "Old name", theirs), output("other", "O")}},
             Case{"first with own keeps it",
                  {output(uidA, "A", mine), output(uidB, "B", theirs)},
                  {output(stable, "A", mine)}},
             Case{"data source keys stabilise their UID part",
                  {output(uidA + "#3", "Speakers", mine), output(uidB + "#3", "Speakers"),
                   output(uidB + "#4", "Jack")},
                  {output(stable + "#3", "Speakers", mine), output(stable + "#4", "Jack")}},
             Case{"other keys stay",
                  {output("BuiltIn#7", "B"), output("weird#x", "W")},
                  {output("BuiltIn#7", "B"), output("weird#x", "W")}},
         })
        EXPECT_EQ(OutputProfiles::mergeStableKeys(c.stored), c.merged) << c.what;

    // A live key with a data source is formed the same way, so it finds the merged output.
    const OutputDevice device{9, uidB, "USB", 0, OutputDevice::DataSource{3, "Line"}};
    // The device carries uidB and the stored key uidA; both become the stable form followed by #3.
    EXPECT_EQ(device.key(), OutputProfiles::stableStoredKey(uidA + "#3"));
}
