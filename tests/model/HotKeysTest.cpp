/*
 * Exercises the stored side of the shortcuts: how one is read and written as JSON, how a
 * combination moves between actions and presets, and how it is put into words. No HotKeys object
 * is made and no key is grabbed; the calls go to static functions, and state lives in the defaults
 * store passed to them. Most tests write through setShortcut, then look both at what shortcut or
 * presetShortcuts reads back and at the raw bytes, because an absent value and an empty one mean
 * different things. Actions have a value each under their own key, while the presets share one
 * array under presetHotKeys.
 */
#include "model/HotKeys.hpp"

#include "support/TestPlatform.hpp"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace mufflin;
using platform::LogLevel;
using Shortcut = HotKeys::Shortcut;
using Target = HotKeys::Target;
using Action = HotKeys::Action;

namespace {

// The modifiers shared by the built-in shortcuts used here; together they make the 0x1900 expected
// for openPanel below.
constexpr quint32 builtIn = HotKeys::control | HotKeys::option | HotKeys::command;

// The stored form spells the id in upper case, but a QUuid compares by value, so text in either
// case names the same preset.
const QUuid presetA = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-00000000000A"));
const QUuid presetB = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-00000000000B"));

// GoogleTest builds a new fixture for each test, so a test starts with its own platform and
// nothing left over from the one before.
struct HotKeysTest : ::testing::Test {
    test::TestPlatform platform;

    // Returns nullopt when the key was never written, which keeps that apart from the empty value
    // a cleared action leaves behind.
    std::optional<QByteArray> stored(const QString& key) const { return platform.defaults.dataValue(key); }
    QStringList errors() const { return platform.capture.messages("SavedData", LogLevel::Error); }
};

} // namespace

// An action's value has three readings: absent gives the built-in shortcut, empty gives none, and
// anything else must decode or also gives none.
TEST_F(HotKeysTest, AnActionHasItsBuiltInShortcutUntilOneIsStoredAndNoneOnceCleared) {
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, Target::action(Action::openPanel)),
              (Shortcut{1, 0x1900, "S"}));
    // The label is checked by itself, so the test does not rely on Shortcut's equality to compare
    // it.
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, Target::action(Action::openPanel))->key, "S");

    const Shortcut optionL{37, HotKeys::option, "L"};
    HotKeys::setShortcut(platform.defaults, optionL, Target::action(Action::louder));
    const auto json = QJsonDocument::fromJson(stored("hotKey_louder").value()).object();
    // Comparing parsed objects ignores layout, so the compact form needs the separate check for
    // spaces that follows.
    EXPECT_EQ(json, (QJsonObject{{"keyCode", 37}, {"modifiers", 0x800}, {"key", "L"}}));
    EXPECT_FALSE(stored("hotKey_louder")->contains(' '));
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, Target::action(Action::louder))->key, "L");

    HotKeys::setShortcut(platform.defaults, std::nullopt, Target::action(Action::louder));
    // Clearing writes an empty value instead of removing the key; a removed key would bring the
    // built-in shortcut back on the next read.
    EXPECT_EQ(stored("hotKey_louder"), QByteArray(""));
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, Target::action(Action::louder)), std::nullopt);

    // Stored data that does not decode is no shortcut either, not the built-in one.
    platform.defaults.set("hotKey_mute", QByteArray(R"({"keyCode": 46, "key": "M"})"));
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, Target::action(Action::mute)), std::nullopt);
}

TEST_F(HotKeysTest, AShortcutDecodesOnlyWithAllThreeMembersAsWholeNumbersAndText) {
    // Both ends of the 32-bit range are valid: key code 0 is a real key, and 4294967295 is
    // 0xFFFFFFFF. An empty label is accepted too, as long as it is text.
    EXPECT_EQ(Shortcut::fromJson(QJsonObject{{"keyCode", 0}, {"modifiers", 4294967295.0}, {"key", ""}}),
              (Shortcut{0, 0xFFFFFFFF, ""}));
    // Each entry breaks one rule: a member missing, a number given as text, a fraction, a
    // negative, a value past 32 bits, a label that is not text. 4294967296 matters because cut to
    // 32 bits it would become 0 and pass as a valid key.
    for (const char* json : {
             R"({"modifiers": 256, "key": "A"})",
             R"({"keyCode": 0, "key": "A"})",
             R"({"keyCode": 0, "modifiers": 256})",
             R"({"keyCode": "0", "modifiers": 256, "key": "A"})",
             R"({"keyCode": 0.5, "modifiers": 256, "key": "A"})",
             R"({"keyCode": -1, "modifiers": 256, "key": "A"})",
             R"({"keyCode": 4294967296, "modifiers": 256, "key": "A"})",
             R"({"keyCode": 0, "modifiers": 256, "key": 7})",
         })
        EXPECT_EQ(Shortcut::fromJson(QJsonDocument::fromJson(json).object()), std::nullopt) << json;
}

TEST_F(HotKeysTest, StoringACombinationTakesItFromEveryOtherActionAndPreset) {
    // A preset given the built-in mute combination takes it from mute.
    HotKeys::setShortcut(platform.defaults, Shortcut{46, builtIn, "M"}, Target::preset(presetA));
    // Mute had nothing stored and held the combination only as its built-in one, so taking it has
    // to write the empty value; otherwise mute would still answer to it.
    EXPECT_EQ(stored("hotKey_mute"), QByteArray(""));
    // An action whose combination does not clash gets no value written, so it goes on following
    // its built-in shortcut.
    EXPECT_FALSE(platform.defaults.contains("hotKey_openPanel"));

    // Another preset given A's combination takes it from A; a third entry is untouched.
    const Shortcut optionK{40, HotKeys::option, "K"};
    HotKeys::setShortcut(platform.defaults, optionK, Target::preset(presetB));
    HotKeys::setShortcut(platform.defaults, Shortcut{46, builtIn, "M"}, Target::preset(presetB));
    // One entry is left: presetB's Alt+K was replaced by its new combination, and presetA lost its
    // entry altogether instead of keeping an empty one.
    EXPECT_EQ(HotKeys::presetShortcuts(platform.defaults),
              (HotKeys::PresetShortcuts{{presetB, Shortcut{46, builtIn, "M"}}}));

    // An action given a preset's combination takes it from the preset.
    HotKeys::setShortcut(platform.defaults, optionK, Target::preset(presetA));
    HotKeys::setShortcut(platform.defaults, optionK, Target::action(Action::quieter));
    // Alt+K went from presetA to quieter, while presetB, with a different combination, keeps its
    // own.
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, Target::preset(presetA)), std::nullopt);
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, Target::preset(presetB)), (Shortcut{46, builtIn, "M"}));
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, Target::action(Action::quieter)), optionK);

    // An action given another action's built-in combination takes it from that action.
    HotKeys::setShortcut(platform.defaults, HotKeys::defaultShortcut(Action::openPanel),
                         Target::action(Action::louder));
    EXPECT_EQ(HotKeys::shortcut(platform.defaults, Target::action(Action::openPanel)), std::nullopt);
    // Only presetB's entry remains; a move between two actions leaves the presets alone.
    EXPECT_EQ(HotKeys::presetShortcuts(platform.defaults).size(), 1);
}

TEST_F(HotKeysTest, APresetEntryIsWrittenOnlyWhenItsCombinationChanges) {
    HotKeys::setShortcut(platform.defaults, Shortcut{0, HotKeys::option, "A"}, Target::preset(presetA));
    const QByteArray written = stored("presetHotKeys").value();
    // The array is flat, with each id followed by its shortcut object, and the id is written in
    // upper case without braces.
    EXPECT_EQ(QJsonDocument::fromJson(written).array(),
              (QJsonArray{"00000000-0000-0000-0000-00000000000A",
                          QJsonObject{{"keyCode", 0}, {"modifiers", 0x800}, {"key", "A"}}}));

    // Stored in a form the encoder would not write, so any rewrite shows.
    const QByteArray spaced = QJsonDocument::fromJson(written).toJson(QJsonDocument::Indented);
    platform.defaults.set("presetHotKeys", spaced);
    HotKeys::setShortcut(platform.defaults, Shortcut{0, HotKeys::option, "a"},
                         Target::preset(presetA));                                  // another label only
    HotKeys::setShortcut(platform.defaults, std::nullopt, Target::preset(presetB)); // no entry to clear
    // The bytes are compared, not the parsed content: a rewrite would be compact and lose the
    // indentation even if it held the same entries.
    EXPECT_EQ(stored("presetHotKeys"), spaced);

    HotKeys::setShortcut(platform.defaults, std::nullopt, Target::preset(presetA));
    // Clearing the last entry leaves an empty array, not an absent key. The steps after it show
    // the reverse: with the key absent, clearing does not create it.
    EXPECT_EQ(stored("presetHotKeys"), QByteArray("[]"));
    platform.defaults.remove("presetHotKeys");
    HotKeys::setShortcut(platform.defaults, std::nullopt, Target::preset(presetA));
    EXPECT_FALSE(platform.defaults.contains("presetHotKeys"));
}

TEST_F(HotKeysTest, PresetShortcutsDecodePairByPair) {
    // Pairs without the enclosing brackets, so the cases below can join them into arrays with good
    // and bad neighbours.
    const QByteArray a =
        R"("00000000-0000-0000-0000-00000000000A", {"keyCode": 1, "modifiers": 2048, "key": "S"})";
    const QByteArray b =
        R"("00000000-0000-0000-0000-00000000000B", {"keyCode": 2, "modifiers": 2048, "key": "D"})";
    const Shortcut sa{1, 0x800, "S"}, sb{2, 0x800, "D"};
    struct Case {
        QByteArray json;
        HotKeys::PresetShortcuts kept;
        // Counts pairs that were skipped, not array elements; an id left at the end without its
        // object counts as one.
        qsizetype dropped;
    };
    for (
        const Case& c : {
            // Elements are taken two at a time, so a bad id discards its own object and the next
            // pair still lines up. With "not a uuid" in front of b, for example, b is kept and
            // dropped is 1. A repeated id is not a drop: the later shortcut replaces the earlier
            // one and the count stays 0.
            Case{"[" + a + "," + b + "]", {{presetA, sa}, {presetB, sb}}, 0}, Case{"[]", {}, 0},
            Case{R"(["not a uuid", {"keyCode": 1, "modifiers": 0, "key": "X"}, )" + b + "]",
                 {{presetB, sb}},
                 1},
            Case{
                "[" + a + R"(, "00000000-0000-0000-0000-00000000000C", {"keyCode": 1}])", {{presetA, sa}}, 1},
            Case{R"([7, {"keyCode": 1, "modifiers": 0, "key": "X"}, )" + a + "]", {{presetA, sa}}, 1},
            Case{"[" + a + "," + b + R"(, "00000000-0000-0000-0000-00000000000C"])",
                 {{presetA, sa}, {presetB, sb}},
                 1},
            Case{
                "[" + a +
                    R"(, "00000000-0000-0000-0000-00000000000a", {"keyCode": 9, "modifiers": 0, "key": "Z"}])",
                {{presetA, Shortcut{9, 0, "Z"}}},
                0}, // the same id in lower case: the later pair wins
        }) {
        const auto decoded = HotKeys::decodePresetShortcuts(c.json);
        EXPECT_TRUE(decoded.readable) << c.json.toStdString();
        EXPECT_EQ(decoded.value, c.kept) << c.json.toStdString();
        EXPECT_EQ(decoded.dropped, c.dropped) << c.json.toStdString();
    }
    // Readable depends only on the value being a JSON array. Broken text, an object and empty
    // bytes are not, whereas an array whose pairs are partly bad still is.
    for (const QByteArray& json : {QByteArray("not json"), QByteArray(R"({"a": 1})"), QByteArray()})
        EXPECT_FALSE(HotKeys::decodePresetShortcuts(json).readable) << json.toStdString();
}

TEST_F(HotKeysTest, WritingOverDamagedPresetShortcutsKeepsTheGoodPairsAndTheOriginalBytes) {
    // The first pair is good; the second has a valid id but a key code given as text, so exactly
    // one pair is dropped.
    const QByteArray damaged =
        R"(["00000000-0000-0000-0000-00000000000A", {"keyCode": 1, "modifiers": 2048, "key": "S"},
                                   "00000000-0000-0000-0000-00000000000C", {"keyCode": "bad"}])";
    platform.defaults.set("presetHotKeys", damaged);
    EXPECT_EQ(HotKeys::presetShortcuts(platform.defaults),
              (HotKeys::PresetShortcuts{{presetA, Shortcut{1, 0x800, "S"}}}));
    EXPECT_TRUE(errors().isEmpty()) << "reading alone loses nothing and reports nothing";

    // This write has nothing to do with the bad pair, but it replaces the whole array, so the bad
    // pair would be lost for good unless the old bytes were set aside first.
    HotKeys::setShortcut(platform.defaults, Shortcut{2, 0x800, "D"}, Target::preset(presetB));
    EXPECT_EQ(
        HotKeys::presetShortcuts(platform.defaults),
        (HotKeys::PresetShortcuts{{presetA, Shortcut{1, 0x800, "S"}}, {presetB, Shortcut{2, 0x800, "D"}}}));
    EXPECT_EQ(errors(),
              QStringList{"1 saved entries in presetHotKeys could not be read and were dropped; the "
                          "original is kept in presetHotKeys.unreadable"});
    EXPECT_EQ(stored("presetHotKeys.unreadable"), damaged);

    // A clean write reports nothing.
    platform.capture.clear();
    // The previous write left only decodable pairs, so this one drops nothing and has nothing to
    // report.
    HotKeys::setShortcut(platform.defaults, std::nullopt, Target::preset(presetB));
    EXPECT_TRUE(errors().isEmpty());

    // A value that is not an array at all is kept aside whole and replaced.
    platform.defaults.set("presetHotKeys", QByteArray("{oops"));
    HotKeys::setShortcut(platform.defaults, Shortcut{3, 0x800, "F"}, Target::preset(presetA));
    EXPECT_EQ(errors(), QStringList{"Saved presetHotKeys could not be read; the original is kept in "
                                    "presetHotKeys.unreadable"});
    // There is one place for the kept original, so the newer damaged value replaces the bytes kept
    // earlier in this test.
    EXPECT_EQ(stored("presetHotKeys.unreadable"), QByteArray("{oops"));
    EXPECT_EQ(HotKeys::presetShortcuts(platform.defaults),
              (HotKeys::PresetShortcuts{{presetA, Shortcut{3, 0x800, "F"}}}));
}

TEST_F(HotKeysTest, KeyCapsNameTheModifiersInTheirOrderThenTheKey) {
    const auto openPanel = HotKeys::shortcut(platform.defaults, Target::action(Action::openPanel)).value();
    EXPECT_EQ(openPanel.keyCaps(), (QStringList{"Ctrl", "Alt", "Super", "S"}));
    EXPECT_EQ(openPanel.text(), "Ctrl+Alt+Super+S");
    // 0x1B00 is the built-in 0x1900 plus 0x200 for Shift, whose cap goes between Alt and Super.
    EXPECT_EQ((Shortcut{126, 0x1B00, "↑"}).text(), "Ctrl+Alt+Shift+Super+↑");
    EXPECT_EQ((Shortcut{105, 0, "F13"}).keyCaps(), QStringList{"F13"});
}

// Uses no fixture, since defaultShortcut and desktopCaps work from their arguments without a
// store.
TEST(HotKeysDesktopCaps, TheDesktopsKeysShowInTheseWordsWhereTheyNameAnotherCombination) {
    const auto openPanel = HotKeys::defaultShortcut(Action::openPanel);
    const auto louder = HotKeys::defaultShortcut(Action::louder);
    struct Case {
        const char* trigger;
        Shortcut shortcut;
        // Without a value, the trigger is empty or names the same combination as the shortcut, so
        // the shortcut's own caps still hold.
        std::optional<QStringList> caps;
    };
    // Matching ignores case, spaces around the plus signs and the order of modifiers, and takes
    // Meta, Logo and Super as one key. In "Ctrl++" the first plus joins and the second is the key.
    // An unknown modifier such as Hyper makes the whole text come back as a single cap.
    for (const Case& c : {
             Case{"", openPanel, std::nullopt},
             // The same combination, in other words.
             Case{"Ctrl+Alt+Meta+S", openPanel, std::nullopt},
             Case{"CTRL+ALT+LOGO+s", openPanel, std::nullopt},
             Case{"Meta+Ctrl+Alt+S", openPanel, std::nullopt},
             Case{"Control + Alt + Super + Up", louder, std::nullopt},
             Case{"Ctrl+Alt+Super+↑", louder, std::nullopt},
             // Other keys, with the modifiers named and ordered as everywhere else here and a
             // key this program knows by its cap.
             Case{"Meta+Ctrl+Alt+D", openPanel, QStringList{"Ctrl", "Alt", "Super", "D"}},
             Case{"Meta+Shift+Up", louder, QStringList{"Shift", "Super", "↑"}},
             Case{"Alt+S", openPanel, QStringList{"Alt", "S"}},
             Case{"Ctrl+F1", louder, QStringList{"Ctrl", "F1"}},
             Case{"Ctrl++", openPanel, QStringList{"Ctrl", "+"}},
             Case{"Ctrl+Esc", openPanel, QStringList{"Ctrl", "Esc"}},
             // What does not read as keys joined by "+" is shown as it came.
             Case{"Press Ctrl and S", openPanel, QStringList{"Press Ctrl and S"}},
             Case{"Hyper+S", openPanel, QStringList{"Hyper+S"}},
         })
        EXPECT_EQ(HotKeys::desktopCaps(c.trigger, c.shortcut), c.caps) << c.trigger;
}

TEST_F(HotKeysTest, ResettingRestoresTheActionsAndFreesTheirCombinationsFromPresets) {
    HotKeys::setShortcut(platform.defaults, std::nullopt, Target::action(Action::louder));
    HotKeys::setShortcut(platform.defaults, Shortcut{46, builtIn, "M"},
                         Target::preset(presetA)); // takes mute's
    const Shortcut optionK{40, HotKeys::option, "K"};
    HotKeys::setShortcut(platform.defaults, optionK, Target::preset(presetB));
    // Confirms that the preset really took mute's combination; without that, the check after the
    // reset would prove nothing for mute.
    ASSERT_EQ(HotKeys::shortcut(platform.defaults, Target::action(Action::mute)), std::nullopt);

    HotKeys::resetToDefaults(platform.defaults);
    for (Action action : HotKeys::allActions) {
        // The reset removes the values instead of storing the defaults, so louder's empty value
        // goes as well.
        EXPECT_FALSE(platform.defaults.contains(HotKeys::storageKey(action)));
        EXPECT_EQ(HotKeys::shortcut(platform.defaults, Target::action(action)),
                  HotKeys::defaultShortcut(action));
    }
    // presetA's combination belongs to mute again, so its entry is gone; presetB's Alt+K clashes
    // with no built-in shortcut and stays.
    EXPECT_EQ(HotKeys::presetShortcuts(platform.defaults), (HotKeys::PresetShortcuts{{presetB, optionK}}));
}

TEST_F(HotKeysTest, OnlyCombinationsThatStayOutOfTypingsWayAreAllowed) {
    struct Case {
        quint32 keyCode, modifiers;
        bool allowed;
    };
    // The rule depends on the key. F13 may stand alone, F5 needs a modifier and Shift is enough,
    // and a letter needs Ctrl or Alt: Super does not suffice, with or without Shift. Key code 0 is
    // the letter A here, not a missing key.
    for (const Case& c : {
             Case{105, 0, true},                // F13 alone
             Case{90, HotKeys::command, true},  // F20 with anything
             Case{96, 0, false},                // F5 alone
             Case{96, HotKeys::shift, true},    // F5 with Shift
             Case{111, HotKeys::command, true}, // F12 with Super
             Case{0, HotKeys::option, true},    // Alt+A
             Case{0, HotKeys::control, true},   // Ctrl+A
             Case{0, HotKeys::command, false},  // Super+A
             Case{0, HotKeys::command | HotKeys::shift, false},
             Case{0, 0, false},
         })
        EXPECT_EQ(HotKeys::isAllowed(c.keyCode, c.modifiers), c.allowed) << c.keyCode << " " << c.modifiers;
}
