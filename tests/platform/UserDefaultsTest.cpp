/*
 * Exercises the defaults store from typed reads up to the file on disk. Values go in through set
 * or setEncoded, are brought to a small set of stored kinds, can be read back at once, and are
 * announced later in one didChange notice per batch. A store opened on a file also schedules a
 * save, so the file tests move the platform's time forward, flush or destroy the store, and then
 * open a second store on the same path to see what was really written. Log messages gathered in
 * platform.capture are part of the expected behaviour, which is why several tests clear them
 * between steps.
 */
#include "platform/UserDefaults.hpp"

#include "support/ReadOnlyPath.hpp"
#include "support/TestPlatform.hpp"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace mufflin;
using platform::LogLevel;
using platform::UserDefaults;

namespace {

// The order of the members matters: defaults refers to the store inside platform, so platform has
// to be constructed first.
struct UserDefaultsTest : ::testing::Test {
    test::TestPlatform platform;
    UserDefaults& defaults = platform.defaults;
};

// dir comes before path because the initializer of path asks it for the folder. Stores opened by
// the tests are locals, so they are gone, with their last save done, before the folder is removed.
struct FileDefaultsTest : UserDefaultsTest {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("defaults.json"));

    // A file that cannot be opened and a file with no content both give empty bytes, so tests for
    // a file's presence use QFile::exists instead.
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // ASSERT_TRUE needs a void function and leaves only this helper when it fails. Opening with
    // WriteOnly cuts off the old content, and the QFile closes on return, so a store opened next
    // sees all the bytes.
    static void writeAll(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Hidden files are listed too, so that a leftover temporary file with a leading dot would show
    // up.
    QStringList filesInDir() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

// The kinds a typed read tells apart, with None for a key that is absent. Two tests further down
// hide this name with a local alias for UserDefaults::Kind.
enum class Kind { None, Bool, Number, String, Data, Date, Array, Dictionary };

// One value to store with all the answers expected for it. kind decides which single typed read
// succeeds; the as... fields are what the coercing reads give, which always answer, except that
// asString is nullopt where the kind has no text form.
struct ReadCase {
    const char* name;
    QVariant stored;
    Kind kind;
    double asDouble;
    qint64 asInteger;
    bool asBool;
    std::optional<QString> asString;
};

} // namespace

TEST_F(UserDefaultsTest, TypedReadsTakeOnlyTheirKindAndCoercingReadsConvertLikeTheStore) {
    const QDateTime date(QDate(2026, 1, 5), QTime(9, 30), Qt::UTC);
    // The three coercions follow separate rules, so one value can look inconsistent across them.
    // "-3e2x" is -300 as a number but false as a Boolean, and "01" is 1 but also false, while
    // "1abc" is true. -0.5 truncates to the integer 0 yet is true, being nonzero. 9007199254740993
    // is 2^53 + 1, which a double rounds to 9007199254740992, so the integer read must not pass
    // through a double. 1e300 is clamped to the largest qint64.
    const std::vector<ReadCase> cases = {
        {"absent", QVariant(), Kind::None, 0, 0, false, std::nullopt},
        {"true", true, Kind::Bool, 1, 1, true, std::nullopt},
        {"false", false, Kind::Bool, 0, 0, false, std::nullopt},
        {"integer", qint64(42), Kind::Number, 42, 42, true, QStringLiteral("42")},
        {"int is an integer", 7, Kind::Number, 7, 7, true, QStringLiteral("7")},
        {"zero", qint64(0), Kind::Number, 0, 0, false, QStringLiteral("0")},
        {"integer past double precision", qint64(9007199254740993), Kind::Number, 9007199254740992.0,
         9007199254740993, true, QStringLiteral("9007199254740993")},
        {"real", 2.75, Kind::Number, 2.75, 2, true, QStringLiteral("2.75")},
        {"negative fraction", -0.5, Kind::Number, -0.5, 0, true, QStringLiteral("-0.5")},
        {"whole real", 1e15, Kind::Number, 1e15, 1000000000000000, true, QStringLiteral("1000000000000000")},
        {"huge real", 1e300, Kind::Number, 1e300, std::numeric_limits<qint64>::max(), true,
         QStringLiteral("1e+300")},
        {"number then text", "12.5kg", Kind::String, 12.5, 12, true, QStringLiteral("12.5kg")},
        {"signed exponent", "-3e2x", Kind::String, -300, -300, false, QStringLiteral("-3e2x")},
        {"exponent without digits", "7e", Kind::String, 7, 7, true, QStringLiteral("7e")},
        {"fraction only", ".5", Kind::String, 0.5, 0, false, QStringLiteral(".5")},
        {"YES", "YES", Kind::String, 0, 0, true, QStringLiteral("YES")},
        {"yes", "yes", Kind::String, 0, 0, true, QStringLiteral("yes")},
        {"True", "True", Kind::String, 0, 0, true, QStringLiteral("True")},
        {"digit then letters", "1abc", Kind::String, 1, 1, true, QStringLiteral("1abc")},
        {"0", "0", Kind::String, 0, 0, false, QStringLiteral("0")},
        {"leading zero", "01", Kind::String, 1, 1, false, QStringLiteral("01")},
        {"no", "no", Kind::String, 0, 0, false, QStringLiteral("no")},
        {"yes with more", "yes please", Kind::String, 0, 0, false, QStringLiteral("yes please")},
        {"leading space", " 5", Kind::String, 0, 0, false, QStringLiteral(" 5")},
        {"empty string", "", Kind::String, 0, 0, false, QString()},
        {"data", QByteArray("\x00\x01\xff", 3), Kind::Data, 0, 0, false, std::nullopt},
        {"data of digits", QByteArray("1"), Kind::Data, 0, 0, false, std::nullopt},
        {"date", date, Kind::Date, 0, 0, false, std::nullopt},
        {"array", QVariantList{1, QStringLiteral("a")}, Kind::Array, 0, 0, false, std::nullopt},
        {"dictionary", QVariantMap{{QStringLiteral("k"), true}}, Kind::Dictionary, 0, 0, false, std::nullopt},
    };

    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QStringLiteral("value");
        // One key serves all the cases, each replacing the value of the one before. The invalid
        // QVariant of the first case stores nothing, so the key stays absent.
        defaults.set(key, c.stored);
        EXPECT_EQ(defaults.contains(key), c.kind != Kind::None);

        // Exactly one of these seven reads may succeed, or none for an absent key. There is no
        // crossing between kinds: true is not a number, 7 is not a Boolean, and the bytes "1" are
        // not a string.
        EXPECT_EQ(defaults.boolValue(key).has_value(), c.kind == Kind::Bool);
        EXPECT_EQ(defaults.numberValue(key).has_value(), c.kind == Kind::Number);
        EXPECT_EQ(defaults.stringValue(key).has_value(), c.kind == Kind::String);
        EXPECT_EQ(defaults.dataValue(key).has_value(), c.kind == Kind::Data);
        EXPECT_EQ(defaults.dateValue(key).has_value(), c.kind == Kind::Date);
        EXPECT_EQ(defaults.arrayValue(key).has_value(), c.kind == Kind::Array);
        EXPECT_EQ(defaults.dictionaryValue(key).has_value(), c.kind == Kind::Dictionary);
        // Content is compared only under the matching kind, since the optional is empty otherwise.
        // Strings go to the default branch because stringForKey below already compares their text.
        switch (c.kind) {
        case Kind::Bool:
            EXPECT_EQ(*defaults.boolValue(key), c.stored.toBool());
            break;
        case Kind::Number:
            // Both sides turn the integer past 2^53 into the same rounded double, so exact
            // equality holds for that case as well.
            EXPECT_EQ(*defaults.numberValue(key), c.stored.toDouble());
            break;
        case Kind::Data:
            EXPECT_EQ(*defaults.dataValue(key), c.stored.toByteArray());
            break;
        case Kind::Date:
            EXPECT_EQ(*defaults.dateValue(key), date);
            break;
        case Kind::Array:
            EXPECT_EQ(*defaults.arrayValue(key), (QVariantList{qint64(1), QStringLiteral("a")}));
            break;
        default:
            break;
        }

        // Unlike the typed reads, these are called for every kind and must fall back to 0 or false
        // for data, dates, arrays and dictionaries.
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(key), c.asDouble);
        EXPECT_EQ(defaults.integerForKey(key), c.asInteger);
        EXPECT_EQ(defaults.boolForKey(key), c.asBool);
        EXPECT_EQ(defaults.stringForKey(key), c.asString);
    }
}

TEST_F(UserDefaultsTest, SetBringsValuesToTheStoredKindsAndRefusesWhatHasNoStoredForm) {
    defaults.set(QStringLiteral("short"), QVariant::fromValue<short>(3));
    defaults.set(QStringLiteral("float"), 0.25f);
    defaults.set(QStringLiteral("names"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    // The conversion has to reach every level: an unsigned number sits in a list inside the map,
    // and the hash beside it holds an int of its own.
    defaults.set(
        QStringLiteral("nested"),
        QVariantMap{{QStringLiteral("list"), QVariantList{1u, QVariantHash{{QStringLiteral("n"), 2}}}}});
    // The type ids are compared because QVariant equality converts between numeric types: an int 3
    // equals a qint64 3, so comparing values would not notice a number left in its original type.
    EXPECT_EQ(defaults.object(QStringLiteral("short")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(defaults.object(QStringLiteral("float")).typeId(), QMetaType::Double);
    EXPECT_EQ(defaults.arrayValue(QStringLiteral("names")),
              (QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    const QVariantList list =
        defaults.dictionaryValue(QStringLiteral("nested"))->value(QStringLiteral("list")).toList();
    EXPECT_EQ(list.at(0).typeId(), QMetaType::LongLong);
    // A hash becomes a map, so readers meet a single dictionary type whichever container the
    // writer used.
    EXPECT_EQ(list.at(1).typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(list.at(1).toMap().value(QStringLiteral("n")).typeId(), QMetaType::LongLong);

    // Refused values leave the old value and post nothing.
    defaults.set(QStringLiteral("float"), std::nan(""));
    defaults.set(QStringLiteral("point"), QPoint(1, 2));
    // One element without a stored form refuses the whole list rather than being left out of it.
    // The dictionary stored earlier under the same key survives, and the message names the outer
    // type, QVariantList, not the QPoint inside.
    defaults.set(QStringLiteral("nested"), QVariantList{1, QPoint(1, 2)});
    EXPECT_EQ(defaults.numberValue(QStringLiteral("float")), 0.25);
    EXPECT_FALSE(defaults.contains(QStringLiteral("point")));
    EXPECT_TRUE(defaults.dictionaryValue(QStringLiteral("nested")).has_value());
    // A refusal is logged once per call and in call order, naming the key and the type of the
    // value passed to set.
    EXPECT_EQ(
        platform.capture.messages(QStringLiteral("Defaults"), LogLevel::Error),
        (QStringList{QStringLiteral("Not storing float: a value of type double has no stored form"),
                     QStringLiteral("Not storing point: a value of type QPoint has no stored form"),
                     QStringLiteral("Not storing nested: a value of type QVariantList has no stored form")}));

    // An invalid value removes the key.
    defaults.set(QStringLiteral("short"), QVariant());
    EXPECT_FALSE(defaults.contains(QStringLiteral("short")));
    EXPECT_EQ(defaults.keys(),
              (QStringList{QStringLiteral("float"), QStringLiteral("names"), QStringLiteral("nested")}));
}

TEST_F(UserDefaultsTest, WritesArriveAsOneNoticeNamingTheirKeysOnTheMainLoopNotInsideAWrite) {
    QList<QStringList> notices;
    QObject::connect(&defaults, &UserDefaults::didChange, [&](const QStringList& keys) { notices << keys; });

    defaults.set(QStringLiteral("a"), 1);
    // Nothing may be emitted from inside set; otherwise a listener that writes in turn would run
    // in the middle of the caller's own work.
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("a")), 1) << "reads see the write at once";
    // Runs the deferred work, which is where the notice is delivered.
    platform.runPending();
    EXPECT_EQ(notices, (QList<QStringList>{{QStringLiteral("a")}}));

    // Same value again, a removal, and a removal of an absent key: each is a write, named once
    // in the order first written.
    notices.clear();
    defaults.set(QStringLiteral("b"), 1);
    // The store already holds 1 for this key, so this shows that writes are not filtered by
    // comparing values.
    defaults.set(QStringLiteral("a"), 1);
    defaults.remove(QStringLiteral("b"));
    defaults.remove(QStringLiteral("missing"));
    EXPECT_TRUE(notices.isEmpty());
    platform.runPending();
    // Four writes give three names: b was first written by set, so its later removal adds nothing
    // and does not move it behind a.
    EXPECT_EQ(notices,
              (QList<QStringList>{{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("missing")}}));

    // A refused value is not a write.
    notices.clear();
    defaults.set(QStringLiteral("p"), QPoint());
    platform.runPending();
    EXPECT_TRUE(notices.isEmpty());

    // A reader hears only its keys.
    QObject context;
    int themeReads = 0;
    defaults.observe(&context, {QStringLiteral("theme"), QStringLiteral("accent")}, [&] { ++themeReads; });
    // This notice names appVolumes only, so it must pass the observer by.
    defaults.set(QStringLiteral("appVolumes"), QByteArray("{}"));
    platform.runPending();
    EXPECT_EQ(themeReads, 0);
    // Both keys travel in one notice. One of them, accent, is on the observer's list, and that is
    // enough for a single call.
    defaults.set(QStringLiteral("appVolumes"), QByteArray("{}"));
    defaults.set(QStringLiteral("accent"), QStringLiteral("violet"));
    platform.runPending();
    EXPECT_EQ(themeReads, 1);

    // A store gone before delivery delivers nothing.
    notices.clear();
    {
        UserDefaults shortLived;
        QObject::connect(&shortLived, &UserDefaults::didChange,
                         [&](const QStringList& keys) { notices << keys; });
        // The store is destroyed with its notice still pending. Running the pending work
        // afterwards must neither emit it nor touch the destroyed object.
        shortLived.set(QStringLiteral("b"), true);
    }
    platform.runPending();
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(UserDefaultsTest, EncodedDataIsMadeOnceWhenFirstReadAndALaterWriteDropsItUnmade) {
    int encodings = 0;
    // Builds an encoder that returns fixed bytes and counts its runs. The bytes are captured by
    // value because the parameter is gone when the encoder runs; the counter is shared by
    // reference across all the encoders.
    const auto encoder = [&](QByteArray data) {
        return [&encodings, data] {
            ++encodings;
            return data;
        };
    };
    QStringList noticed;
    QObject::connect(&defaults, &UserDefaults::didChange, [&](const QStringList& keys) { noticed << keys; });

    defaults.setEncoded(QStringLiteral("levels"), encoder("[1]"));
    // The second encoder takes the place of the first, which therefore never runs.
    defaults.setEncoded(QStringLiteral("levels"), encoder("[2]"));
    // Asking whether the key exists, listing the keys and delivering the notice all work from the
    // key alone, so none of them may cost an encoding.
    EXPECT_TRUE(defaults.contains(QStringLiteral("levels")));
    EXPECT_EQ(defaults.keys(), QStringList{QStringLiteral("levels")});
    platform.runPending();
    EXPECT_EQ(noticed, QStringList{QStringLiteral("levels")});
    EXPECT_EQ(encodings, 0);

    // The first read runs the waiting encoder and the store keeps its bytes. The read through
    // object on the next line gets the same bytes, so the count stops at 1.
    EXPECT_EQ(defaults.dataValue(QStringLiteral("levels")), QByteArray("[2]"));
    EXPECT_EQ(defaults.object(QStringLiteral("levels")), QByteArray("[2]"));
    EXPECT_EQ(encodings, 1);

    // A plain write or a removal replaces what waits.
    defaults.setEncoded(QStringLiteral("levels"), encoder("[3]"));
    defaults.set(QStringLiteral("levels"), QByteArray("[4]"));
    // values hands out everything stored and so would have to make any data still waiting. The
    // count staying at 1 to the end shows that the encoders for "[3]" and "[5]" were dropped
    // without running.
    EXPECT_EQ(defaults.values().value(QStringLiteral("levels")), QByteArray("[4]"));
    defaults.setEncoded(QStringLiteral("levels"), encoder("[5]"));
    defaults.remove(QStringLiteral("levels"));
    EXPECT_FALSE(defaults.contains(QStringLiteral("levels")));
    EXPECT_EQ(encodings, 1);
}

TEST_F(UserDefaultsTest, TheStandardStoreIsTheInstalledOneAndScopesRestoreThePrevious) {
    EXPECT_EQ(&UserDefaults::standard(), &defaults);
    // A store that was not opened from a file has no path.
    EXPECT_TRUE(defaults.filePath().isEmpty());
    {
        UserDefaults inner;
        // scope is declared after inner and so is destroyed before it; the previous store is the
        // standard one again while inner still exists, and standard never refers to a dead store.
        platform::ScopedUserDefaults scope(inner);
        EXPECT_EQ(&UserDefaults::standard(), &inner);
    }
    EXPECT_EQ(&UserDefaults::standard(), &defaults);
}

TEST_F(UserDefaultsTest, ASceneSeedsOnlyTheKeysTheStoreDoesNotHold) {
    defaults.set("kept", 1);
    // Values in a scene use the same wrappers as the file. "$data" holds base64, so "AAH+" gives
    // the bytes 00 01 FE; "$json" holds plain JSON that is stored as data in its compact text
    // form.
    const auto scene = QJsonDocument::fromJson(R"({"defaults": {
        "kept": 2, "flag": true, "names": {"a": "A"}, "bytes": {"$data": "AAH+"},
        "levels": {"$json": {"org.example": {"volume": 0.5}}}, "list": {"$json": [1, 2]}}})");
    ASSERT_TRUE(defaults.loadScene(scene.object()));
    // The scene offers 2 for this key, but the value already in the store wins.
    EXPECT_EQ(defaults.object("kept"), QVariant(qint64(1)));
    EXPECT_EQ(defaults.boolValue("flag"), true);
    EXPECT_EQ(defaults.dictionaryValue("names"), QVariantMap({{"a", "A"}}));
    EXPECT_EQ(defaults.dataValue("bytes"), QByteArray("\x00\x01\xfe", 3));
    EXPECT_EQ(defaults.dataValue("levels"), QByteArray(R"({"org.example":{"volume":0.5}})"));
    EXPECT_EQ(defaults.dataValue("list"), QByteArray("[1,2]"));

    QString error;
    // A "defaults" entry that is no object fails the load and fills in the error text. A scene
    // without that entry, as in the last check, has nothing to seed and succeeds.
    EXPECT_FALSE(defaults.loadScene(QJsonDocument::fromJson(R"({"defaults": [1]})").object(), &error));
    EXPECT_EQ(error, "defaults: expected an object");
    EXPECT_TRUE(defaults.loadScene(QJsonObject()));
}

// A hand edit that spoils one entry of a table costs that entry only, and nothing the user
// wrote is lost: the reader's next write holds only the good entries, the copy all of them.
TEST_F(UserDefaultsTest, ATableReadDropsEachEntryOfTheWrongKindAloneAndKeepsTheOriginalAside) {
    using Kind = UserDefaults::Kind;
    // The key holds a right-to-left override and a line break. The log has to show both as
    // escapes, so that the message stays on one line and reads in its real order.
    const QString hostile = QStringLiteral("Speaker\u202E\nevil");
    const QVariantMap volumes{{"BuiltInSpeakerDevice#1769173099", "loud"},
                              {"SomeOtherDevice#42", 0.3},
                              {"4C-A1-7E-20-9B-33:output", 0.8},
                              {hostile, true}};
    defaults.set("outputVolumes", volumes);
    // Two of the four entries are numbers and remain. The other two are reported in key order, the
    // order in which a QVariantMap is walked.
    EXPECT_EQ(defaults.dictionaryValue("outputVolumes", Kind::Number),
              QVariantMap({{"SomeOtherDevice#42", 0.3}, {"4C-A1-7E-20-9B-33:output", 0.8}}));
    const QString kept = QStringLiteral("; the original is kept in outputVolumes.unreadable");
    EXPECT_EQ(platform.capture.messages("Defaults", LogLevel::Error),
              QStringList({"Dropping \"BuiltInSpeakerDevice#1769173099\" from the saved outputVolumes: "
                           "expected a number, found a string" +
                               kept,
                           "Dropping \"Speaker\\u202e\\nevil\" from the saved outputVolumes: expected a "
                           "number, found a Boolean" +
                               kept}));
    // The copy is the whole table as it was stored, good entries included, so it can be put back
    // as it is.
    EXPECT_EQ(defaults.object("outputVolumes.unreadable"), volumes);
    EXPECT_EQ(defaults.object("outputVolumes"), volumes); // the reader writes it

    // Said and kept aside once until the key is written again.
    platform.capture.clear();
    // Removing the copy makes a second one visible: if the next read kept the table aside again,
    // the key would be back.
    defaults.set("outputVolumes.unreadable", QVariant());
    EXPECT_EQ(defaults.dictionaryValue("outputVolumes", Kind::Number)->size(), 2);
    EXPECT_TRUE(platform.capture.entries().isEmpty());
    EXPECT_FALSE(defaults.contains("outputVolumes.unreadable"));
    defaults.set("outputVolumes", QVariantMap{{"a", "b"}});
    // A table whose entries are all dropped reads as an empty dictionary, not as nullopt; it was
    // still a table. Writing the key has also armed the report again, hence the one new message.
    EXPECT_EQ(defaults.dictionaryValue("outputVolumes", Kind::Number), QVariantMap());
    EXPECT_EQ(platform.capture.messages("Defaults", LogLevel::Error).size(), 1);

    // Arrays name the entry by its place; a good table is read quietly.
    platform.capture.clear();
    defaults.set("pinnedApps", QVariantList{"com.a", 3, "com.b"});
    defaults.set("heardApps", QStringList{"com.a"});
    // The QStringList was stored as a plain array, so both keys are read the same way. Places in
    // the message count from 1: the number 3 at index 1 is entry 2 of 3.
    EXPECT_EQ(defaults.arrayValue("pinnedApps", Kind::String), QVariantList({"com.a", "com.b"}));
    EXPECT_EQ(defaults.arrayValue("heardApps", Kind::String), QVariantList({"com.a"}));
    EXPECT_EQ(platform.capture.messages("Defaults", LogLevel::Error),
              QStringList({"Dropping entry 2 of 3 from the saved pinnedApps: expected a string, found a "
                           "number; the original is kept in pinnedApps.unreadable"}));
    EXPECT_FALSE(defaults.contains("heardApps.unreadable"));
}

TEST_F(UserDefaultsTest, ATableThatIsNoTableAtAllReadsAsNoneAndIsKeptAside) {
    using Kind = UserDefaults::Kind;
    defaults.set("knownAppNames", QVariantList{"A"});
    defaults.set("heardApps", QString("com.a"));
    // With the wrong container there is no entry to save, so the read gives nullopt and callers
    // can tell this from an empty table.
    EXPECT_FALSE(defaults.dictionaryValue("knownAppNames", Kind::String));
    EXPECT_FALSE(defaults.arrayValue("heardApps", Kind::String));
    // An absent key gives nullopt as well, but without a message or a copy, since there is nothing
    // wrong to report.
    EXPECT_FALSE(defaults.arrayValue("absent", Kind::String));
    EXPECT_EQ(platform.capture.messages("Defaults", LogLevel::Error),
              QStringList({"Ignoring the saved knownAppNames: expected a dictionary of strings, found an "
                           "array; the original is kept in knownAppNames.unreadable",
                           "Ignoring the saved heardApps: expected an array of strings, found a string; the "
                           "original is kept in heardApps.unreadable"}));
    EXPECT_EQ(defaults.object("knownAppNames.unreadable"), QVariantList{"A"});
    EXPECT_EQ(defaults.object("heardApps.unreadable"), "com.a");
    EXPECT_FALSE(defaults.contains("absent.unreadable"));
}

// The save is timed from the first write of a burst, and later writes do not push it back. Twenty
// steps of 0.02 s bring the time to 0.4 s; a timer restarted by each write would not be due until
// 0.5 s after the last one, at 0.9 s.
TEST_F(FileDefaultsTest, ABurstOfWritesReachesTheFileOnceAtomicallyAndReadsBackTheSame) {
    ASSERT_TRUE(dir.isValid());
    auto store = UserDefaults::openFile(path);
    EXPECT_TRUE(store->keys().isEmpty()) << "a missing file is an empty store";

    const QDateTime date(QDate(2026, 3, 1), QTime(12, 34, 56, 789), Qt::UTC);
    const QByteArray data("\x00\x01\xfe\xff", 4);
    // A slider drag: many writes in quick succession.
    for (int i = 0; i < 20; ++i) {
        store->set(QStringLiteral("breakVolume"), 0.3 + i * 0.01);
        platform.advance(0.02);
    }
    store->set(QStringLiteral("flag"), true);
    // 2^53 + 1 has no exact double, so it survives the file only if it is written and parsed as an
    // integer.
    store->set(QStringLiteral("count"), qint64(9007199254740993));
    store->set(QStringLiteral("name"), QStringLiteral("Café \"quoted\""));
    store->set(QStringLiteral("blob"), data);
    store->set(QStringLiteral("when"), date);
    // Data and dates need their wrappers inside lists too, and the empty containers must not come
    // back as something else or vanish.
    store->set(QStringLiteral("nested"),
               QVariantMap{{QStringLiteral("list"), QVariantList{1, 2.5, data, date, QVariantMap()}},
                           {QStringLiteral("empty"), QVariantList()}});
    store->set(QStringLiteral("whole"), 4.0);
    EXPECT_FALSE(QFile::exists(path));

    // 0.4 s have passed since the first write; the save is due at 0.5 s.
    platform.advance(0.09);
    EXPECT_FALSE(QFile::exists(path));
    platform.advance(0.02);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("defaults.json")}) << "no temporary file left behind";

    // The burst was one write: a deleted file does not come back without a new write.
    const QByteArray text = readAll(path);
    // Deleting the file makes a second save visible, which would otherwise just replace the file
    // with the same content.
    QFile::remove(path);
    platform.advance(10);
    EXPECT_FALSE(QFile::exists(path));

    // Readable by a person: indented, sorted keys, data and dates in their wrapped form.
    EXPECT_TRUE(text.startsWith("{\n    \"blob\": {\n        \"$data\": \"AAH+/w==\"\n    },\n"));
    EXPECT_TRUE(text.contains("\"$date\": \"2026-03-01T12:34:56.789Z\""));
    // Compared as text, so that the digits in the file are checked and not what a parser makes of
    // them.
    EXPECT_TRUE(text.contains("\"count\": 9007199254740993"));
    EXPECT_TRUE(text.contains("\"flag\": true"));
    EXPECT_TRUE(QJsonDocument::fromJson(text).isObject());

    // Puts back the file deleted above, as the reload needs it.
    writeAll(path, text);
    auto reloaded = UserDefaults::openFile(path);
    // Compares everything at once. Equality of QVariants is loose between numeric types, so 4.0
    // passes even if it loads as an integer; the checks below look at the kinds that matter.
    EXPECT_EQ(reloaded->values(), store->values());
    EXPECT_EQ(reloaded->boolValue(QStringLiteral("flag")), true);
    EXPECT_EQ(reloaded->integerForKey(QStringLiteral("count")), 9007199254740993);
    EXPECT_EQ(reloaded->dataValue(QStringLiteral("blob")), data);
    EXPECT_EQ(reloaded->dateValue(QStringLiteral("when")), date);
    // The last of the twenty writes had i = 19, so the value is 0.3 + 0.19.
    EXPECT_DOUBLE_EQ(*reloaded->numberValue(QStringLiteral("breakVolume")), 0.49);
    const QVariantList list =
        reloaded->dictionaryValue(QStringLiteral("nested"))->value(QStringLiteral("list")).toList();
    ASSERT_EQ(list.size(), 5);
    // Had the wrappers not been decoded inside the list, these two entries would be maps with a
    // "$data" or "$date" key. The empty map after them must remain a map.
    EXPECT_EQ(list.at(2).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(list.at(3).typeId(), QMetaType::QDateTime);
    EXPECT_EQ(list.at(4).typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(platform.capture.entries().isEmpty());

    // The next write starts a new burst.
    store->set(QStringLiteral("flag"), false);
    // A full half second after the write is enough: the save is due at that moment, not after it.
    // Reading through a new store shows what is on disk instead of what the first store remembers.
    platform.advance(0.5);
    EXPECT_EQ(UserDefaults::openFile(path)->boolValue(QStringLiteral("flag")), false);
}

TEST_F(FileDefaultsTest, FlushAndTheStoreGoingWriteWhatIsPendingAtOnce) {
    auto store = UserDefaults::openFile(path);
    store->flush();
    EXPECT_FALSE(QFile::exists(path)) << "nothing pending, nothing written";

    store->set(QStringLiteral("a"), 1);
    store->flush();
    EXPECT_EQ(UserDefaults::openFile(path)->integerForKey(QStringLiteral("a")), 1);
    // The save that was scheduled does not write again.
    QFile::remove(path);
    // The write of a had scheduled a save for 0.5 s later. The flush has already done its work, so
    // passing that time must not bring the deleted file back.
    platform.advance(1);
    EXPECT_FALSE(QFile::exists(path));

    // Encoded data waiting to be made is made for the file.
    store->set(QStringLiteral("b"), 2);
    store->setEncoded(QStringLiteral("c"), [] { return QByteArray("[7]"); });
    // Destroying the store saves what is pending, without any time passing. The whole store is
    // written, not just the new keys, so a returns too although its file was deleted.
    store.reset();
    const auto reopened = UserDefaults::openFile(path);
    EXPECT_EQ(reopened->keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(reopened->dataValue(QStringLiteral("c")), QByteArray("[7]"));
    // The time at which the destroyed store would have saved goes by here; its scheduled save must
    // not run on the dead object.
    platform.advance(1);
}

TEST_F(FileDefaultsTest, AHandEditedFileLoadsEachKindAndKeepsWhatItCannotDecode) {
    // Covers each plain JSON kind, nulls at the top level and in a list, good wrappers, and three
    // objects that resemble wrappers but are not: bad base64, a date that does not parse, and
    // "$data" with a second key beside it.
    writeAll(path, R"({
        "int": 2, "wholeReal": 3.0, "real": 1.5, "flag": false, "text": "hi",
        "gone": null, "list": [1, null, {"$date": "2026-01-05T09:00:00Z"}],
        "blob": {"$data": "aGk="}, "badBlob": {"$data": "!!"},
        "notDate": {"$date": "soon"}, "two": {"$data": "aGk=", "x": 1}
    })");
    auto store = UserDefaults::openFile(path);
    EXPECT_EQ(store->object(QStringLiteral("int")).typeId(), QMetaType::LongLong);
    // JSON has one number type, so 3.0 loads as an integer just like 2; only a number with a
    // fraction becomes a double.
    EXPECT_EQ(store->object(QStringLiteral("wholeReal")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(store->object(QStringLiteral("real")).typeId(), QMetaType::Double);
    EXPECT_EQ(store->boolValue(QStringLiteral("flag")), false);
    EXPECT_EQ(store->stringValue(QStringLiteral("text")), QStringLiteral("hi"));
    EXPECT_FALSE(store->contains(QStringLiteral("gone")));
    const QVariantList list = *store->arrayValue(QStringLiteral("list"));
    // The null is dropped and the entries after it move up, so the date written third is now at
    // index 1.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(1).toDateTime(), QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(store->dataValue(QStringLiteral("blob")), QByteArray("hi"));
    // What cannot be decoded stays a plain dictionary with its text intact, so the next save
    // writes it back instead of losing it.
    EXPECT_EQ(store->dictionaryValue(QStringLiteral("badBlob")),
              (QVariantMap{{QStringLiteral("$data"), QStringLiteral("!!")}}));
    EXPECT_TRUE(store->dictionaryValue(QStringLiteral("notDate")).has_value());
    // A wrapper is an object with that single key. With "x" beside it, "$data" is an ordinary
    // entry and its base64 is not decoded.
    EXPECT_TRUE(store->dictionaryValue(QStringLiteral("two")).has_value());
    // Loading says nothing about these oddities; a complaint comes only when a reader asks for a
    // kind the value does not have.
    EXPECT_TRUE(platform.capture.entries().isEmpty());
}

// The saved collections are data holding JSON: the file shows them as JSON a person can read
// and edit, and a hand edit in that form is what the program reads.
TEST_F(FileDefaultsTest, DataHoldingJSONIsWrittenAsThatJSONAndReadBackAsTheSameBytes) {
    // Compact and with its keys in sorted order, which is how the program writes JSON. That is
    // what lets these bytes take the readable form and still come back unchanged.
    const QByteArray levels = R"({"org.example.music":{"isMuted":false,"volume":0.5}})";
    const QByteArray list = R"([{"name":"Evening"}])";
    const QByteArray spaced = R"({ "a": 1 })"; // JSON, but not as the program writes it
    const QByteArray binary("\x00{", 2);
    auto store = UserDefaults::openFile(path);
    store->set("appVolumes", levels);
    store->set("presets", list);
    store->set("spaced", spaced);
    store->set("binary", binary);
    store->flush();

    const QJsonObject file = QJsonDocument::fromJson(readAll(path)).object();
    EXPECT_EQ(file.value("appVolumes")
                  .toObject()
                  .value("$json")
                  .toObject()
                  .value("org.example.music")
                  .toObject()
                  .value("volume")
                  .toDouble(),
              0.5);
    EXPECT_TRUE(file.value("presets").toObject().value("$json").isArray());
    // Going through the "$json" form would bring this back as {"a":1} without its spaces. The
    // bytes would differ, so it is stored as base64, like data that is not JSON at all.
    EXPECT_TRUE(file.value("spaced").toObject().contains("$data"));
    EXPECT_TRUE(file.value("binary").toObject().contains("$data"));

    auto reloaded = UserDefaults::openFile(path);
    for (const auto& [key, bytes] : {std::pair{"appVolumes", levels}, std::pair{"presets", list},
                                     std::pair{"spaced", spaced}, std::pair{"binary", binary}})
        EXPECT_EQ(reloaded->dataValue(key), bytes) << key;

    // Edited by hand in the readable form, with its own spacing.
    writeAll(path, R"({"appVolumes": {"$json": {"org.example.music": { "volume": 0.25 }}}})");
    // The spacing typed by hand is not kept: the JSON is parsed and its compact text becomes the
    // data.
    EXPECT_EQ(UserDefaults::openFile(path)->dataValue("appVolumes"),
              QByteArray(R"({"org.example.music":{"volume":0.25}})"));
    EXPECT_TRUE(platform.capture.entries().isEmpty());
}

TEST_F(FileDefaultsTest, AValueInTheWrongFormIsIgnoredAndSaidSoOnceUntilItIsWritten) {
    // The collection written as a plain object: not the data its reader takes.
    writeAll(path, R"({"appVolumes": {"org.example.music": {"volume": 0.25}}, "scrollSpeed": "fast"})");
    auto store = UserDefaults::openFile(path);
    EXPECT_FALSE(store->dataValue("appVolumes"));
    // The repeated read fails in the same way but adds no message; the list below holds one line
    // per key, and none for the absent one.
    EXPECT_FALSE(store->dataValue("appVolumes"));
    EXPECT_FALSE(store->numberValue("scrollSpeed"));
    EXPECT_FALSE(store->dataValue("absent"));
    EXPECT_EQ(platform.capture.messages("Defaults", LogLevel::Error),
              QStringList({"Ignoring the saved appVolumes: expected data, found a dictionary",
                           "Ignoring the saved scrollSpeed: expected a number, found a string"}));

    // A write makes the key reportable again. The new value is also of the wrong kind, so the next
    // read logs a fresh message naming the kind found now.
    store->set("appVolumes", true);
    EXPECT_FALSE(store->dataValue("appVolumes"));
    EXPECT_EQ(platform.capture.messages("Defaults", LogLevel::Error).last(),
              "Ignoring the saved appVolumes: expected data, found a Boolean");
}

TEST_F(FileDefaultsTest, AnUnreadableFileIsMovedAsideLoggedAndTheStoreStartsEmpty) {
    // The texts after each input end up in the log message. The first input is 17 bytes long and
    // ends inside the object, so its error is at offset 17, just past the last byte. The second is
    // valid JSON, but its top level is not an object.
    const std::vector<std::pair<QByteArray, QString>> damaged = {
        {"{\"theme\": \"dark\",", QStringLiteral("unterminated object at offset 17")},
        {"[1, 2]", QStringLiteral("not a JSON object")},
        {"", QStringLiteral("illegal value at offset 0")},
    };
    for (const auto& [bytes, problem] : damaged) {
        SCOPED_TRACE(bytes.constData());
        // Each round expects exactly one message, so those of the round before have to go first.
        platform.capture.clear();
        writeAll(path, bytes);

        auto store = UserDefaults::openFile(path);
        EXPECT_TRUE(store->keys().isEmpty());
        // The damaged file is moved, not copied, which leaves the path free for the next save.
        EXPECT_FALSE(QFile::exists(path));
        // The name of the copy is the same in every round, so a newer damaged file takes the place
        // of the older copy.
        EXPECT_EQ(readAll(path + QStringLiteral(".unreadable")), bytes) << "the copy is kept unchanged";

        EXPECT_EQ(
            platform.capture.messages(QStringLiteral("Defaults"), LogLevel::Error),
            QStringList{QStringLiteral("Defaults file %1 could not be read (%2); the original is kept in "
                                       "%1.unreadable")
                            .arg(path, problem)});

        // Usable: writes reach a fresh file and leave the copy alone.
        store->set(QStringLiteral("theme"), QStringLiteral("light"));
        store->flush();
        EXPECT_EQ(UserDefaults::openFile(path)->stringValue(QStringLiteral("theme")),
                  QStringLiteral("light"));
        EXPECT_EQ(readAll(path + QStringLiteral(".unreadable")), bytes);
    }
}

// A config folder made read-only while the file in it stays writable: the atomic save's
// temporary file cannot be made there, so the file is written where it is.
TEST_F(FileDefaultsTest, AFolderThatCannotHoldATemporaryFileIsSavedInPlaceAndSaidSoOnce) {
    writeAll(path, R"({"theme": "dark", "note": "a long note that the next save makes shorter"})");
    // Opened while the folder can still be written; only the saves that follow meet the
    // restriction.
    auto store = UserDefaults::openFile(path);
    test::ReadOnlyPath folder(dir.path());
    // Permission bits do not stop every user, root for example, and then the case cannot be set
    // up.
    if (!folder.holds()) GTEST_SKIP() << "the folder cannot be made read-only here";

    store->set(QStringLiteral("note"), QStringLiteral("short"));
    platform.advance(1);
    // The new text is shorter than the old one. Writing in place has to cut the file to length, or
    // the end of the long note would remain and spoil the JSON.
    EXPECT_EQ(UserDefaults::openFile(path)->values(), store->values()) << "shorter, with no old tail";
    store->set(QStringLiteral("theme"), QStringLiteral("light"));
    // A second save in place, needed to show that the notice about the folder is given once for
    // the store and not once per save.
    store->flush();
    EXPECT_EQ(UserDefaults::openFile(path)->stringValue(QStringLiteral("theme")), QStringLiteral("light"));
    EXPECT_EQ(filesInDir(), QStringList{QStringLiteral("defaults.json")});
    // No level is given here, so this lists all that was logged under Defaults: the single notice,
    // and no error, because both saves succeeded.
    EXPECT_EQ(
        platform.capture.messages(QStringLiteral("Defaults")),
        QStringList{QStringLiteral("The folder of %1 cannot hold a temporary file; saving the file in place")
                        .arg(path)});

    // A file that cannot be written either is not saved, and that is said.
    test::ReadOnlyPath file(path);
    ASSERT_TRUE(file.holds());
    platform.capture.clear();
    store->set(QStringLiteral("theme"), QStringLiteral("dark"));
    store->flush();
    const QStringList errors = platform.capture.messages(QStringLiteral("Defaults"), LogLevel::Error);
    ASSERT_EQ(errors.size(), 1);
    // Only the start is compared, because the reason after the colon comes from the failed write
    // and its wording may differ between systems.
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Could not save defaults to %1: ").arg(path)))
        << errors.first().toStdString();
    // The failed save leaves the file as the last good one wrote it, while the store in memory
    // already holds "dark".
    EXPECT_EQ(UserDefaults::openFile(path)->stringValue(QStringLiteral("theme")), QStringLiteral("light"));
}

TEST(UserDefaultsPath, ComesFromTheOverrideOrTheConfigFolderWhichIsCreated) {
    QTemporaryDir dir;
    // The environment belongs to the whole process. The three values are kept and put back at the
    // end, so that later tests do not look into a temporary folder that is gone.
    const QByteArray savedOverride = qgetenv("MUFFLIN_DEFAULTS_FILE");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    // HOME points into the temporary folder so that the fallback below creates its folders there
    // and not in the home of whoever runs the test.
    qputenv("HOME", dir.filePath(QStringLiteral("home")).toUtf8());

    qputenv("MUFFLIN_DEFAULTS_FILE", "");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(UserDefaults::defaultFilePath(),
              dir.filePath(QStringLiteral("app.mufflin.Mufflin/defaults.json")));
    // Asking for the path creates the folder as well, so a store can save there without preparing
    // anything.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("app.mufflin.Mufflin"))).exists());

    // A relative XDG_CONFIG_HOME is passed over and .config under HOME is used, so the result does
    // not depend on the working directory.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(UserDefaults::defaultFilePath(),
              dir.filePath(QStringLiteral("home/.config/app.mufflin.Mufflin/defaults.json")));

    const QString custom = dir.filePath(QStringLiteral("elsewhere/mine.json"));
    qputenv("MUFFLIN_DEFAULTS_FILE", custom.toUtf8());
    // The override is used as it is, with no application folder added, and its parent folder is
    // created in the same way.
    EXPECT_EQ(UserDefaults::defaultFilePath(), custom);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("elsewhere"))).exists());

    qputenv("MUFFLIN_DEFAULTS_FILE", savedOverride);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    qputenv("HOME", savedHome);
}
