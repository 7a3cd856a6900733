/*
 * Checks a preset on its own, without a controller: how it is read from JSON, written back,
 * described and changed in memory. Most reading cases go through decode(), which puts the members
 * under test into an otherwise valid object, so a failure can be traced to them. A malformed
 * member makes the whole preset fail instead of falling back to a default. The tables pair each
 * input with its expected result, and an empty optional there means that reading must fail.
 */
#include "features/Preset.hpp"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace mufflin;
using When = Preset::Trigger::When;
using Icon = Preset::Icon;

namespace {

// Kept in upper case because that is the form written out, and the last check on lower-case IDs
// compares against this exact text.
const char* const presetID = "0F8FAD5B-D9CB-469F-A165-70867728950E";

// Adds the members after the required ones. The comma is added only when there are members, since
// JSON does not allow a trailing one.
std::optional<Preset> decode(const QByteArray& members) {
    const QByteArray text = QByteArray(R"({"id": ")") + presetID +
                            R"(", "name": "Focus", "levels": {}, "outputs": {})" +
                            (members.isEmpty() ? "" : ", " + members) + "}";
    const QJsonDocument document = QJsonDocument::fromJson(text);
    // Broken JSON would give an empty object, which fails to read just as a rejected preset does.
    // This check keeps a typing mistake in a test from passing as an expected rejection.
    EXPECT_TRUE(document.isObject()) << text.toStdString();
    return Preset::fromJson(document.object());
}

Preset::Trigger trigger(const QString& appID, const QString& name, When when) {
    return {appID, name, when};
}

} // namespace

// A "when" that is present and not null decides, even beside the older "whenFrontmost". A null one
// counts as absent, so the older member is used, and with neither the condition is open. The
// microphone condition is stored as "inCall", so the enumerator's own name is rejected, as are
// different case and other types.
TEST(Preset, TriggerConditionReadsTheCurrentAndTheOlderForm) {
    struct Case {
        const char* trigger;
        std::optional<When> when; // none: the preset fails
    };
    for (const Case& c : {
             Case{R"({"appID": "m", "appName": "M", "whenFrontmost": true})", When::front},
             Case{R"({"appID": "m", "appName": "M", "whenFrontmost": false})", When::open},
             Case{R"({"appID": "m", "appName": "M"})", When::open},
             Case{R"({"appID": "m", "appName": "M", "when": null, "whenFrontmost": true})", When::front},
             Case{R"({"appID": "m", "appName": "M", "when": "inCall", "whenFrontmost": true})",
                  When::usingMicrophone},
             Case{R"({"appID": "m", "appName": "M", "when": "usingMicrophone"})", std::nullopt},
             Case{R"({"appID": "m", "appName": "M", "when": "Front"})", std::nullopt},
             Case{R"({"appID": "m", "appName": "M", "when": 1})", std::nullopt},
             Case{R"({"appID": "m", "appName": "M", "whenFrontmost": "yes"})", std::nullopt},
             Case{R"({"appName": "M", "when": "open"})", std::nullopt},
         }) {
        const auto preset = decode(QByteArray(R"("trigger": )") + c.trigger);
        // Has to stop the test on a mismatch, because the expected value is dereferenced below
        // whenever the preset was read.
        ASSERT_EQ(preset.has_value(), c.when.has_value()) << c.trigger;
        if (preset) {
            EXPECT_EQ(preset->trigger->when, *c.when) << c.trigger;
        }
    }

    // Written back in the current form only.
    const QJsonObject written =
        decode(R"("trigger": {"appID": "m", "appName": "M", "whenFrontmost": true})")->toJson();
    EXPECT_EQ(written.value("trigger").toObject(),
              (QJsonObject{{"appID", "m"}, {"appName", "M"}, {"when", "front"}}));
}

// Unknown members are ignored, but exactly one of number, app and symbol may be present. A second
// one fails the icon even when it is null. The number case needs an object, whose contents do not
// matter, while the other two need a string under "_0".
TEST(Preset, IconHoldsExactlyOneCase) {
    struct Case {
        const char* icon;
        std::optional<Icon> expected;
    };
    for (const Case& c : {
             Case{R"({"number": {}})", Icon::number()},
             Case{R"({"number": {"ignored": 1}, "other": 2})", Icon::number()},
             Case{R"({"app": {"_0": "com.example.music"}})", Icon::app("com.example.music")},
             Case{R"({"symbol": {"_0": "moon.fill"}})", Icon::symbol("moon.fill")},
             Case{R"({"app": {"_0": "a"}, "symbol": {"_0": "s"}})", std::nullopt},
             Case{R"({})", std::nullopt},
             Case{R"({"number": true})", std::nullopt},
             Case{R"({"app": {}})", std::nullopt},
             Case{R"({"symbol": {"_0": 3}})", std::nullopt},
             Case{R"({"number": {}, "app": null})", std::nullopt},
             Case{R"("number")", std::nullopt},
         }) {
        const auto preset = decode(QByteArray(R"("icon": )") + c.icon);
        ASSERT_EQ(preset.has_value(), c.expected.has_value()) << c.icon;
        if (preset) {
            EXPECT_EQ(preset->icon, c.expected) << c.icon;
        }
    }
}

TEST(Preset, RequiredMembersAndEveryEntryMustDecode) {
    const Preset plain = *decode("");
    EXPECT_EQ(plain.id, QUuid::fromString(QLatin1String(presetID)));
    EXPECT_EQ(plain.trigger, std::nullopt);
    EXPECT_EQ(plain.icon, std::nullopt);
    // For the two optional members, null reads the same as absent.
    EXPECT_EQ(*decode(R"("trigger": null, "icon": null)"), plain);

    // Takes a complete object, because decode() supplies the required members and so cannot show
    // what happens when one is missing or malformed.
    const auto parse = [](const char* text) {
        return Preset::fromJson(QJsonDocument::fromJson(text).object());
    };
    // The first text fails for its missing outputs, not for its lower-case ID, which is accepted
    // further down. QUuid itself parses the form in braces, so the reader has to be stricter than
    // Qt. One bad level or output entry fails the whole preset and is not skipped.
    for (
        const char* bad : {
            R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "n", "levels": {}})",
            R"({"id": "{0F8FAD5B-D9CB-469F-A165-70867728950E}", "name": "n", "levels": {}, "outputs": {}})",
            R"({"id": "not-a-uuid-at-all-but-thirty-six-ch", "name": "n", "levels": {}, "outputs": {}})",
            R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "levels": {}, "outputs": {}})",
            R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": "n", "levels": {"a": {"isMuted": 1}}, "outputs": {}})",
            R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": "n", "levels": {}, "outputs": {"a": null}})",
            R"({"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": "n", "levels": [], "outputs": {}})",
        })
        EXPECT_EQ(parse(bad), std::nullopt) << bad;
    // Lower-case ids are read; they are written in upper case.
    const auto lower =
        parse(R"({"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "n", "levels": {}, "outputs": {}})");
    ASSERT_TRUE(lower);
    // QUuid gives its text in lower case, so writing has to convert it.
    EXPECT_EQ(lower->toJson().value("id"), QJsonValue(QLatin1String(presetID)));
}

TEST(Preset, WritesOnlyWhatItHasAndRoundTrips) {
    Preset preset;
    preset.name = "Evening";
    // QJsonObject returns its keys sorted. An unset trigger or icon is left out and not written as
    // null, while empty levels and outputs are still written because reading requires them.
    EXPECT_EQ(preset.toJson().keys(), (QStringList{"id", "levels", "name", "outputs"}));
    EXPECT_EQ(preset.toJson().value("levels"), QJsonValue(QJsonObject()));

    preset.levels = AppLevels{{"a", AppVolume{0.1f, true, true, false, PanelPlacement::automatic}}};
    // The entry for b has only default values and must survive the round trip, since a listed app
    // differs from an absent one.
    preset.outputs = AppOutputs{{"a", AppOutput{"tv", "TV"}}, {"b", AppOutput{}}};
    preset.trigger = trigger("", "", When::usingMicrophone);
    preset.icon = Icon::symbol("moon.fill");
    const QByteArray text = QJsonDocument(preset.toJson()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(Preset::fromJson(QJsonDocument::fromJson(text).object()), preset);
    EXPECT_TRUE(text.contains(R"("when":"inCall")"));
}

TEST(Preset, TriggerTextAndDerivedIcon) {
    struct Case {
        std::optional<Preset::Trigger> trigger;
        std::optional<Icon> icon;
        const char* summary;
        Icon displayed;
    };
    // An icon that was set wins. Otherwise a trigger with an app ID gives that app's icon, a
    // trigger without one gives the microphone symbol whatever its condition, and no trigger gives
    // the number. The Nameless row shows that the ID decides the icon while the name decides the
    // text.
    for (const Case& c : {
             Case{trigger("", "", When::usingMicrophone), std::nullopt, "An app is using the microphone",
                  Icon::symbol("mic.fill")},
             Case{trigger("com.call", "Call", When::usingMicrophone), std::nullopt,
                  "\u2068Call\u2069 is using the microphone", Icon::app("com.call")},
             Case{trigger("com.music", "Music", When::open), std::nullopt, "\u2068Music\u2069 is open",
                  Icon::app("com.music")},
             Case{trigger("com.music", "Music", When::front), Icon::number(), "\u2068Music\u2069 is in front",
                  Icon::number()},
             Case{trigger("", "Nameless", When::open), std::nullopt, "\u2068Nameless\u2069 is open",
                  Icon::symbol("mic.fill")},
             Case{std::nullopt, std::nullopt, "", Icon::number()},
             Case{std::nullopt, Icon::app("x"), "", Icon::app("x")},
         }) {
        Preset preset;
        preset.trigger = c.trigger;
        preset.icon = c.icon;
        // Rows without a trigger have no summary to compare, so their empty text is unused.
        if (c.trigger) {
            EXPECT_EQ(c.trigger->summary(), QString::fromUtf8(c.summary));
        }
        EXPECT_EQ(preset.displayIcon(), c.displayed) << c.summary;
    }
}

TEST(Preset, RenamingAppsMovesEntriesWithoutOverwritingAndRenamesTheTrigger) {
    Preset preset;
    const AppVolume helperLevel{0.2f, false, false, false, PanelPlacement::automatic};
    const AppVolume appLevel{0.7f, false, false, false, PanelPlacement::automatic};
    preset.levels = AppLevels{{"helper", helperLevel}, {"app", appLevel}, {"old", helperLevel}};
    preset.outputs = AppOutputs{{"old", AppOutput{"tv", "TV"}}};
    preset.trigger = trigger("old", "Old Name", When::front);
    preset.icon = Icon::app("old");

    // The app entry already exists, so it keeps its level of 0.7 and the helper's 0.2 is dropped.
    // Nothing is stored under new, so old moves there with its level and output. The trigger takes
    // its name from the function passed in, and the icon follows the new ID.
    const Preset renamed = preset.renamingApps({{"helper", "app"}, {"old", "new"}},
                                               [](const QString& id) { return "Name of " + id; });
    EXPECT_EQ(renamed.levels, (AppLevels{{"app", appLevel}, {"new", helperLevel}}));
    EXPECT_EQ(renamed.outputs, (AppOutputs{{"new", AppOutput{"tv", "TV"}}}));
    EXPECT_EQ(renamed.trigger, trigger("new", "Name of new", When::front));
    EXPECT_EQ(renamed.icon, Icon::app("new"));
    // No entry, trigger or icon uses this ID, so the result equals the original and the trigger
    // keeps its stored name.
    EXPECT_EQ(preset.renamingApps({{"absent", "other"}}, [](const QString& id) { return id; }), preset);
}

TEST(Preset, ChangeLevelTouchesOnlyAListedApp) {
    Preset preset;
    preset.levels = AppLevels{{"a", AppVolume{}}};
    bool ran = false;
    // An app that is not listed has no level to change, so the function is not called.
    preset.changeLevel("b", [&](AppVolume&) { ran = true; });
    EXPECT_FALSE(ran);
    // The function gets a reference to the stored level, so its change stays in the preset.
    preset.changeLevel("a", [](AppVolume& v) { v.isMuted = true; });
    EXPECT_TRUE(preset.levels.value("a").isMuted);
}
