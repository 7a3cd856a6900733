/*
 * Pins down how Preferences turns loosely typed stored values into settings, and how its
 * migrations rewrite older keys. Most tests are tables: a row's pairs replace the whole store, a
 * new Preferences reads it through a small function, and the result is compared with the row's
 * expected value. The migration tests run one migrate method and then look at the raw keys,
 * because what stays in the store matters as much as what is read back. All Preferences objects in
 * a test share the fixture's store, so a migration run through one is seen by the next.
 */
#include "model/Preferences.hpp"

#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace mufflin;

namespace {

using Stored = std::vector<std::pair<const char*, QVariant>>;

struct PreferencesTest : ::testing::Test {
    test::TestPlatform platform;

    // Replaces everything stored with values.
    void store(const Stored& values) {
        // Clearing first keeps one row from leaking into the next. The row "system calls absent"
        // follows one that stored ducksDuringSystemCalls, and the leftover would be read in place
        // of the default.
        for (const QString& key : platform.defaults.keys())
            platform.defaults.remove(key);
        for (const auto& [key, value] : values)
            platform.defaults.set(QLatin1String(key), value);
    }
    // Reads the raw value past the getters, so a migration's output is seen before any clamping or
    // fallback.
    QVariant stored(const char* key) const { return platform.defaults.object(QLatin1String(key)); }
    // The tests ask for a new object at each read, so no row can depend on state held by an
    // earlier one.
    Preferences preferences() { return Preferences(platform.defaults); }
};

template <class T> struct Case {
    const char* what;
    // A plain function pointer, so the lambdas can capture nothing, and the getter they call must
    // give exactly T: pointers to functions with different return types don't convert.
    T (*read)(const Preferences&);
    Stored stored;
    T expected;
};

} // namespace

// Two rules are at work. Scroll speed and boost take only real numbers, clamped to 0.25–4 and
// 0.05–1; a string or Boolean gives the default, so "2" reads as 1. Break minutes are coerced
// first and then matched against the accepted values: "10 min" becomes 10 and passes, while true
// becomes 1, isn't accepted and gives 15.
TEST_F(PreferencesTest, NumbersApplyTheirDefaultsClampsAndAcceptedValues) {
    const auto scroll = +[](const Preferences& p) { return p.scrollSpeed(); };
    const auto boost = +[](const Preferences& p) { return p.boostAmount(); };
    const auto minutes = +[](const Preferences& p) { return p.breakMinutes(); };
    const std::vector<Case<double>> cases{
        {"scroll absent", scroll, {}, 1},
        {"scroll above the range", scroll, {{"scrollSpeed", 10}}, 4},
        {"scroll below the range", scroll, {{"scrollSpeed", 0.1}}, 0.25},
        {"scroll as a string is not a number", scroll, {{"scrollSpeed", "2"}}, 1},
        {"scroll as a Boolean is not a number", scroll, {{"scrollSpeed", true}}, 1},
        {"scroll integer", scroll, {{"scrollSpeed", 2}}, 2},
        {"boost absent", boost, {}, 0.1},
        {"boost above the range", boost, {{"boostAmount", 5}}, 1},
        {"boost below the range", boost, {{"boostAmount", 0.01}}, 0.05},
        {"boost as a string", boost, {{"boostAmount", "0.5"}}, 0.1},
        {"boost in range", boost, {{"boostAmount", 0.3}}, 0.3},
        {"break absent", minutes, {}, 15},
        {"break accepted", minutes, {{"breakMinutes", 30}}, 30},
        {"break not offered", minutes, {{"breakMinutes", 20}}, 15},
        {"break almost accepted", minutes, {{"breakMinutes", 14.999}}, 15},
        {"break spelt as a string", minutes, {{"breakMinutes", "60"}}, 60},
        {"break string with a unit", minutes, {{"breakMinutes", "10 min"}}, 10},
        {"break as a Boolean coerces to 1", minutes, {{"breakMinutes", true}}, 15},
        {"break as garbage coerces to 0", minutes, {{"breakMinutes", "soon"}}, 15},
    };
    for (const auto& c : cases) {
        store(c.stored);
        EXPECT_DOUBLE_EQ(c.read(preferences()), c.expected) << c.what;
    }
}

// The coercion without clamps or defaults: the leading number of a string counts, so "12.5kg"
// gives 12.5, and text without one or a list gives 0.
TEST_F(PreferencesTest, StoredDoubleCoercesAnythingAndIsNoneOnlyWhenAbsent) {
    const std::vector<std::pair<QVariant, std::optional<double>>> cases{
        {QVariant(), std::nullopt}, {QVariant(0.4), 0.4},  {QVariant("12.5kg"), 12.5},
        {QVariant("abc"), 0.0},     {QVariant(true), 1.0}, {QVariant(QVariantList{1}), 0.0},
    };
    for (const auto& [value, expected] : cases) {
        // An invalid QVariant stands for an absent key, so nothing is stored for it at all.
        store(value.isValid() ? Stored{{"duckLevel", value}} : Stored{});
        // Compares optionals, so none and 0.0 stay distinct: a caller can tell a missing key from
        // one that holds garbage.
        EXPECT_EQ(preferences().storedDouble(QStringLiteral("duckLevel")), expected)
            << value.toString().toStdString();
    }
}

// The simple switches are strict: only a stored Boolean false turns them off. "NO", "false" and 0
// are of the wrong type and leave the default, true.
TEST_F(PreferencesTest, BooleansDefaultToTrueUnlessTheirRuleSaysOtherwise) {
    const auto hotKeys = +[](const Preferences& p) { return p.hotKeysEnabled(); };
    const auto scrolls = +[](const Preferences& p) { return p.scrollsOnIcon(); };
    const auto middle = +[](const Preferences& p) { return p.middleClickMutes(); };
    // This getter depends on two keys with different rules. ducksDuringCalls is coerced and is off
    // when absent; if it is off, the result is false whatever the other key says. Only then does
    // ducksDuringSystemCalls count, strictly and with true as default. With "YES" and "no", the
    // first coerces to true and the second is no Boolean, so the result is true.
    const auto system = +[](const Preferences& p) { return p.ducksDuringSystemCalls(); };
    const std::vector<Case<bool>> cases{
        {"hot keys absent", hotKeys, {}, true},
        {"hot keys off", hotKeys, {{"hotKeys", false}}, false},
        {"hot keys as a string", hotKeys, {{"hotKeys", "NO"}}, true},
        {"hot keys as zero", hotKeys, {{"hotKeys", 0}}, true},
        {"scrolling absent", scrolls, {}, true},
        {"scrolling off", scrolls, {{"scrollsOnIcon", false}}, false},
        {"middle click absent", middle, {}, true},
        {"middle click off", middle, {{"middleClickMutes", false}}, false},
        {"middle click as a string", middle, {{"middleClickMutes", "false"}}, true},
        {"no call ducking at all", system, {}, false},
        {"call ducking off wins",
         system,
         {{"ducksDuringCalls", false}, {"ducksDuringSystemCalls", true}},
         false},
        {"system calls absent", system, {{"ducksDuringCalls", true}}, true},
        {"system calls off", system, {{"ducksDuringCalls", true}, {"ducksDuringSystemCalls", false}}, false},
        {"call ducking coerced, system calls mistyped",
         system,
         {{"ducksDuringCalls", "YES"}, {"ducksDuringSystemCalls", "no"}},
         true},
        {"call ducking coerced from a number",
         system,
         {{"ducksDuringCalls", 1}, {"ducksDuringSystemCalls", false}},
         false},
        {"call ducking zero", system, {{"ducksDuringCalls", 0}, {"ducksDuringSystemCalls", true}}, false},
    };
    for (const auto& c : cases) {
        store(c.stored);
        EXPECT_EQ(c.read(preferences()), c.expected) << c.what;
    }
}

// Matching is exact and case-sensitive, so "Light" is as unknown as a number and gives the default
// "dark". The lambdas return raw values rather than enumerators, which lets five enumerations
// share one table of strings.
TEST_F(PreferencesTest, StringsMatchRawValuesExactlyAndFallBackOnAnythingElse) {
    const auto theme = +[](const Preferences& p) { return apptheme::rawValue(p.theme()); };
    const auto icon = +[](const Preferences& p) { return trayiconstyle::rawValue(p.trayIconStyle()); };
    const auto side = +[](const Preferences& p) { return trackpadedge::rawValue(p.edgeSlideSide()); };
    const auto target = +[](const Preferences& p) { return edgeslidetarget::rawValue(p.edgeSlideTarget()); };
    // Combines two keys. A stored marshmallow theme overrides any stored background, while
    // liquidGlass leaves the stored one in force, so "solid" stays "solid" under it.
    const auto background =
        +[](const Preferences& p) { return panelbackground::rawValue(p.effectivePanelBackground()); };
    const std::vector<Case<QString>> cases{
        {"theme absent", theme, {}, "dark"},
        {"theme glass reads automatic", theme, {{"theme", "liquidGlass"}}, "auto"},
        {"theme capitalised", theme, {{"theme", "Light"}}, "dark"},
        {"theme light", theme, {{"theme", "light"}}, "light"},
        {"theme automatic", theme, {{"theme", "auto"}}, "auto"},
        {"theme marshmallow", theme, {{"theme", "marshmallow"}}, "marshmallow"},
        {"theme as a number", theme, {{"theme", 3}}, "dark"},
        {"icon absent", icon, {}, "wave"},
        {"icon capitalised", icon, {{"menuBarIcon", "Speaker"}}, "wave"},
        {"icon speaker", icon, {{"menuBarIcon", "speaker"}}, "speaker"},
        {"icon faders", icon, {{"menuBarIcon", "faders"}}, "faders"},
        {"side absent", side, {}, "right"},
        {"side in capitals", side, {{"edgeSlideSide", "LEFT"}}, "right"},
        {"side left", side, {{"edgeSlideSide", "left"}}, "left"},
        {"target absent", target, {}, "frontApp"},
        {"target capitalised", target, {{"edgeSlideTarget", "Mac"}}, "frontApp"},
        {"target mac", target, {{"edgeSlideTarget", "mac"}}, "mac"},
        {"background absent", background, {}, "frosted"},
        {"marshmallow theme decides alone",
         background,
         {{"theme", "marshmallow"}, {"panelBackground", "solid"}},
         "marshmallow"},
        {"background under dark", background, {{"theme", "dark"}, {"panelBackground", "tinted"}}, "tinted"},
        {"clear until migrated", background, {{"panelBackground", "clear"}}, "clear"},
        {"background under glass",
         background,
         {{"theme", "liquidGlass"}, {"panelBackground", "solid"}},
         "solid"},
        {"background unknown", background, {{"panelBackground", "glass"}}, "frosted"},
    };
    for (const auto& c : cases) {
        store(c.stored);
        EXPECT_EQ(c.read(preferences()), c.expected) << c.what;
    }
}

// Each gain is handled by itself, so a bad one leaves the others alone. The default of 6 for bass
// applies only when its key is absent: a stored false coerces to 0 and stays 0.
TEST_F(PreferencesTest, EqualiserGainsAreCoercedPerKeyAndClamped) {
    struct EQCase {
        const char* what;
        Stored stored;
        // Bass, mids and treble, in that order.
        EQ expected;
    };
    const std::vector<EQCase> cases{
        {"absent", {}, {6, 0, 0}},
        {"bass above the range", {{"eqBass", 20}}, {12, 0, 0}},
        {"treble below the range", {{"eqTreble", -30}}, {6, 0, -12}},
        {"mids not a number", {{"eqMids", "abc"}}, {6, 0, 0}},
        {"mids with a unit", {{"eqMids", "3dB"}}, {6, 3, 0}},
        {"bass stored false", {{"eqBass", false}}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        store(c.stored);
        EXPECT_EQ(preferences().eqGains(), c.expected) << c.what;
    }
}

TEST_F(PreferencesTest, StoredEnumerationsRoundTripTheirRawValues) {
    for (AppTheme t : apptheme::all)
        EXPECT_EQ(apptheme::fromRaw(apptheme::rawValue(t)), t);
    for (PanelBackground b : panelbackground::all)
        EXPECT_EQ(panelbackground::fromRaw(panelbackground::rawValue(b)), b);
    for (PopoverLayout l : popoverlayout::all)
        EXPECT_EQ(popoverlayout::fromRaw(popoverlayout::rawValue(l)), l);
    // The enumerator is called automatic but its raw value is "auto", so the name itself must not
    // parse.
    EXPECT_EQ(apptheme::fromRaw("automatic"), std::nullopt);
    EXPECT_EQ(popoverlayout::fromRaw("Mixer"), std::nullopt);
    for (AppTheme t : apptheme::all)
        EXPECT_EQ(apptheme::setsPanelBackground(t), t == AppTheme::liquidGlass || t == AppTheme::marshmallow);
    // Compares the characters; EXPECT_EQ on C strings would compare addresses.
    EXPECT_STREQ(Preferences::panelPreview.name, "MufflinPanelPreview");
}

TEST_F(PreferencesTest, BoostMigrationMovesAUsableAmountAndLeavesAMistypedOne) {
    // Too small to be usable: the old key is removed and neither new key is written.
    store({{"maxBoost", 0.0005}});
    preferences().migrateBoost();
    EXPECT_EQ(platform.defaults.keys(), QStringList());

    store({{"maxBoost", 0.5}});
    preferences().migrateBoost();
    EXPECT_EQ(stored("boostAmount"), QVariant(0.5));
    EXPECT_EQ(stored("macBoost"), QVariant(true));
    EXPECT_FALSE(platform.defaults.contains("maxBoost"));
    preferences().migrateBoost(); // nothing left to move
    // Still just boostAmount and macBoost: a second run must not touch what the first one wrote.
    EXPECT_EQ(platform.defaults.keys().size(), 2);

    // Unlike the equaliser migration, this one doesn't coerce. A string stays under its old key
    // and no new key appears.
    store({{"maxBoost", "0.5"}});
    preferences().migrateBoost();
    EXPECT_EQ(platform.defaults.keys(), QStringList{"maxBoost"});
}

TEST_F(PreferencesTest, EqualiserMigrationCopiesTheCoercedBassUnclampedAndTheOutputSwitch) {
    // Both values have the wrong type on purpose: "20 dB" must coerce to 20 and "YES" to true
    // before they are written.
    store({{"bassBoost", "20 dB"}, {"macBassBoost", "YES"}});
    preferences().migrateEQ();
    EXPECT_EQ(stored("eqBass"), QVariant(20.0));
    EXPECT_EQ(stored("eqMids"), QVariant(0.0));
    EXPECT_EQ(stored("eqTreble"), QVariant(0.0));
    EXPECT_EQ(stored("macEQ"), QVariant(true));
    EXPECT_FALSE(platform.defaults.contains("bassBoost"));
    EXPECT_FALSE(platform.defaults.contains("macBassBoost"));
    // The store holds 20, beyond the range; the limit of 12 is applied when the gains are read.
    EXPECT_EQ(preferences().eqGains(), (EQ{12, 0, 0}));

    // Only the switch: the gains stay as they are.
    store({{"macBassBoost", 0}, {"eqMids", 4}});
    preferences().migrateEQ();
    // A switch that is off is carried over as false, not dropped.
    EXPECT_EQ(stored("macEQ"), QVariant(false));
    EXPECT_EQ(stored("eqMids"), QVariant(4));
    // Without bassBoost no gain is written, which is why the stored mids of 4 survive; the first
    // case wrote 0 there.
    EXPECT_FALSE(platform.defaults.contains("eqBass"));
}

TEST_F(PreferencesTest, ClearBackgroundMigratesToTheGlassThemeOnce) {
    store({{"panelBackground", "clear"}, {"theme", "light"}});
    preferences().migratePanelBackground();
    // Removing the key is what makes this happen once: a later run finds no "clear" to act on.
    EXPECT_FALSE(platform.defaults.contains("panelBackground"));
    EXPECT_EQ(stored("theme"), QVariant("liquidGlass"));
    // The theme is stored as "liquidGlass", replacing "light", but reads as automatic. With the
    // background key gone, the default frosted applies.
    EXPECT_EQ(preferences().theme(), AppTheme::automatic);
    EXPECT_EQ(preferences().effectivePanelBackground(), PanelBackground::frosted);

    // Only the exact string "clear" migrates. Anything else keeps its key, and the single key left
    // shows that no theme was written either.
    for (const QVariant& other : {QVariant("solid"), QVariant("Clear"), QVariant(1)}) {
        store({{"panelBackground", other}});
        preferences().migratePanelBackground();
        EXPECT_EQ(platform.defaults.keys(), QStringList{"panelBackground"}) << other.toString().toStdString();
    }
}
