/*
 * Checks how SavedData loads JSON collections from the store: readable entries come back,
 * unreadable ones are left out, and a loss is logged and leaves the original bytes under the key
 * with ".unreadable" added. The tests store raw bytes, load them as an array or a dictionary, and
 * compare the entries, the error log and the copy.
 */
#include "model/SavedData.hpp"
#include "model/AppRecords.hpp"

#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

using namespace mufflin;
using platform::LogLevel;

namespace {

struct SavedDataTest : ::testing::Test {
    test::TestPlatform platform;

    void storeData(const QString& key, const QByteArray& data) { platform.defaults.set(key, data); }
    // Gathers errors over the whole test until the capture is cleared, so comparing the full list
    // also catches repeated reports.
    QStringList errors() const { return platform.capture.messages("SavedData", LogLevel::Error); }
    // None means that no copy was made, which differs from a copy without bytes.
    std::optional<QByteArray> copy(const QString& key) const {
        return platform.defaults.dataValue(key + QStringLiteral(".unreadable"));
    }
};

const QString wholeMessage =
    QStringLiteral("Saved %1 could not be read; the original is kept in %1.unreadable");
// The count must be filled in before the key, since each arg() replaces the lowest-numbered marker
// left.
const QString droppedMessage = QStringLiteral(
    "%1 saved entries in %2 could not be read and were dropped; the original is kept in %2.unreadable");

} // namespace

TEST_F(SavedDataTest, MissingOrNonDataKeyLoadsEmptyWithoutReport) {
    EXPECT_TRUE(SavedData::loadDictionary<AppVolume>(platform.defaults, "appVolumes").isEmpty());
    // Valid JSON, but stored as a string rather than bytes, so it counts as missing, not damaged.
    platform.defaults.set("appOutputs", QStringLiteral("{}"));
    EXPECT_TRUE(SavedData::loadDictionary<AppOutput>(platform.defaults, "appOutputs").isEmpty());
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(platform.defaults.keys(), QStringList{"appOutputs"});
}

TEST_F(SavedDataTest, WholeValueUnreadableIsReportedAndCopiedUnchanged) {
    struct Case {
        const char* key;
        QByteArray data;
        bool array;
    };
    for (const Case& c : {
             Case{"presets", "not json at all \xff", true},
             Case{"appVolumes", R"([{"volume": 0.5}])", false}, // an array where an object belongs
             Case{"presets", R"({"a": {}})", true},             // an object where an array belongs
             Case{"appOutputs", "", false},
         }) {
        // Each row expects exactly one message, so those of the row before must go.
        platform.capture.clear();
        storeData(c.key, c.data);
        // AppOutput serves even for appVolumes, because these values fail as a whole, before the
        // type of an entry matters.
        const qsizetype loaded = c.array
                                     ? SavedData::loadArray<AppOutput>(platform.defaults, c.key).size()
                                     : SavedData::loadDictionary<AppOutput>(platform.defaults, c.key).size();
        EXPECT_EQ(loaded, 0) << c.key;
        EXPECT_EQ(errors(), QStringList{wholeMessage.arg(c.key)}) << c.data.toStdString();
        EXPECT_EQ(copy(c.key), c.data);
        EXPECT_EQ(platform.defaults.dataValue(c.key), c.data) << "loading never rewrites the key";
    }
}

TEST_F(SavedDataTest, OneBadEntryAmongThreeIsDroppedInOrderAndCounted) {
    const QByteArray data =
        R"([{"uid": "a", "name": "A"}, {"uid": 2, "name": "B"}, {"uid": "c", "name": "C"}])";
    storeData("routes", data);
    const QList<AppOutput> loaded = SavedData::loadArray<AppOutput>(platform.defaults, "routes");
    EXPECT_EQ(loaded, (QList<AppOutput>{{"a", "A"}, {"c", "C"}}));
    EXPECT_EQ(errors(), QStringList{droppedMessage.arg(1).arg("routes")});
    // The copy holds all three entries, the good ones included, exactly as they were stored.
    EXPECT_EQ(copy("routes"), data);
}

TEST_F(SavedDataTest, NullMemberIsDroppedAndTheOthersKeepTheirKeys) {
    const QByteArray data =
        R"({"a": {"uid": "x", "name": "X"}, "b": null, "c": {"uid": "", "name": ""}, "d": 4})";
    storeData("appOutputs", data);
    const AppOutputs loaded = SavedData::loadDictionary<AppOutput>(platform.defaults, "appOutputs");
    EXPECT_EQ(loaded, (AppOutputs{{"a", {"x", "X"}}, {"c", {"", ""}}}));
    // Both the null "b" and the number under "d" count as dropped, hence 2.
    EXPECT_EQ(errors(), QStringList{droppedMessage.arg(2).arg("appOutputs")});
}

TEST_F(SavedDataTest, CleanLoadLogsNothingAndWritesNoCopy) {
    // An entry without a volume is still readable, so "b" loads and nothing is reported.
    storeData("appVolumes", R"({"a": {"volume": 0.5}, "b": {}})");
    EXPECT_EQ(SavedData::loadDictionary<AppVolume>(platform.defaults, "appVolumes").size(), 2);
    // Looks at entries of every level, so a warning would fail here too.
    EXPECT_TRUE(platform.capture.entries().isEmpty());
    EXPECT_FALSE(copy("appVolumes"));
}

TEST_F(SavedDataTest, SecondDamagedLoadOfAKeyReplacesTheCopy) {
    storeData("presets", "first");
    SavedData::loadArray<AppOutput>(platform.defaults, "presets");
    // Damaged in another way: now it parses and only the entry 1 is bad, so the second report is
    // of the dropped kind.
    storeData("presets", R"([1, {"uid": "u", "name": "n"}])");
    SavedData::loadArray<AppOutput>(platform.defaults, "presets");
    // One copy is kept per key, so the bytes of the first damaged load are gone.
    EXPECT_EQ(copy("presets"), QByteArray(R"([1, {"uid": "u", "name": "n"}])"));
    EXPECT_EQ(errors(), (QStringList{wholeMessage.arg("presets"), droppedMessage.arg(1).arg("presets")}));
}
