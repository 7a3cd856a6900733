// The stored settings as QML binds them: defaults, kinds and raw values read without
// writing, absent kept apart from the default, writes at once, signals only on change.
#include "toolkit/StoredSettings.hpp"

#include "support/TestPlatform.hpp"

#include <QSignalSpy>

#include <map>
#include <memory>

#include <gtest/gtest.h>

namespace mufflin {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with its own platform and
// nothing stored by one reaches the next.
struct StoredSettingsTest : ::testing::Test {
    test::TestPlatform platform;
};

TEST_F(StoredSettingsTest, AbsentKeysReadTheirDefaults) {
    StoredSettings settings{platform.defaults};
    EXPECT_EQ(settings.theme(), "dark");
    EXPECT_EQ(settings.accent(), "graphite");
    EXPECT_EQ(settings.popoverLayout(), "cards");
    EXPECT_EQ(settings.panelTip(), 3);
    EXPECT_FALSE(settings.showsDiagnostics());
    EXPECT_FALSE(settings.keepsPanelOpen());
    EXPECT_TRUE(settings.scrollsOnIcon());
    EXPECT_DOUBLE_EQ(settings.scrollSpeed(), 1);
    EXPECT_DOUBLE_EQ(settings.duckLevel(), 0.3);
    EXPECT_EQ(settings.settingsPage(), "appearance");
    // The reads above went through the defaults without storing them, so no key counts as stored.
    EXPECT_TRUE(settings.storedKeys().isEmpty());
    // Every key of the table has a property of the same name.
    for (const auto& key : settings::keys())
        EXPECT_GE(settings.metaObject()->indexOfProperty(key.name.toLatin1().constData()), 0)
            << key.name.toStdString();
    // The views' sliders take their ends from here.
    EXPECT_DOUBLE_EQ(StoredSettings::minimum("breakVolume"), 0.1);
    EXPECT_DOUBLE_EQ(StoredSettings::maximum("duckLevel"), 0.8);
    // A name that is not a setting gives 0.
    EXPECT_DOUBLE_EQ(StoredSettings::maximum("nothing"), 0);
}

TEST_F(StoredSettingsTest, OddStoredValuesReadAsTheDefaultAndAreLeftAsTheyAre) {
    struct Row {
        const char* key;
        QVariant stored;
        QVariant read;
    };
    // Kinds treat bad values differently. A number outside its range is clamped (9.0 reads as 4.0,
    // -1.0 as 0.0), but an integer outside its range gives the default (7 reads as 3). Text is not
    // converted to a number, nor 1 to a boolean.
    const Row rows[] = {
        {"accent", "VIOLET", "graphite"},
        {"accent", "", "graphite"},
        {"theme", "Dark", "dark"},
        {"theme", "liquidGlass", "liquidGlass"}, // a stored theme of its own
        {"popoverLayout", 1, "cards"},
        {"panelTip", 7, 3},
        {"panelTip", 1.5, 3},
        {"panelTip", "1", 3},
        {"panelTip", 1, 1},
        {"showsDiagnostics", 1, false},
        {"showsDiagnostics", true, true},
        {"scrollSpeed", 9.0, 4.0},
        {"scrollSpeed", "2", 1.0},
        {"breakMinutes", 20, 15.0},
        {"breakMinutes", 30, 30.0},
        {"duckLevel", -1.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " = " + row.stored.toString().toStdString());
        // The value is stored before the settings object exists, so the object meets it as
        // something left over from earlier.
        platform.defaults.set(QLatin1String(row.key), row.stored);
        StoredSettings settings{platform.defaults};
        EXPECT_EQ(settings.value(QLatin1String(row.key)), row.read);
        EXPECT_TRUE(settings.storedKeys().contains(QLatin1String(row.key)));
        // Any write that was merely queued gets its chance to run before the store is compared.
        platform.runPending();
        EXPECT_EQ(platform.defaults.object(QLatin1String(row.key)).toString(), row.stored.toString())
            << "reading never writes back";
        // Several rows share a key, so the value is cleared before the next one.
        platform.defaults.remove(QLatin1String(row.key));
    }
}

TEST_F(StoredSettingsTest, WritesReachTheStoreAtOnceAndSignalOnlyChanges) {
    StoredSettings settings{platform.defaults};
    QSignalSpy accent(&settings, &StoredSettings::accentChanged);
    QSignalSpy keys(&settings, &StoredSettings::storedKeysChanged);

    // Storing the default keeps it apart from absent.
    settings.setAccent("graphite");
    EXPECT_EQ(platform.defaults.object("accent"), QVariant("graphite"));
    // The accent already read as graphite, so its value has not changed; only the list of stored
    // keys has.
    EXPECT_EQ(accent.count(), 0);
    EXPECT_EQ(settings.storedKeys(), QStringList{"accent"});
    EXPECT_EQ(keys.count(), 1);

    settings.setAccent("violet");
    EXPECT_EQ(platform.defaults.object("accent"), QVariant("violet"));
    EXPECT_EQ(settings.accent(), "violet");
    EXPECT_EQ(accent.count(), 1);
    platform.runPending(); // the store's own notice finds nothing new
    EXPECT_EQ(accent.count(), 1);

    // A value that names no choice is refused.
    EXPECT_FALSE(settings.write("accent", "mauve"));
    EXPECT_EQ(platform.defaults.object("accent"), QVariant("violet"));

    settings.setPanelTip(0);
    EXPECT_EQ(platform.defaults.object("panelTip"), QVariant(qint64(0)));
    settings.setShowsDiagnostics(true);
    EXPECT_EQ(platform.defaults.object("showsDiagnostics"), QVariant(true));

    // Removing the key takes the accent from violet back to graphite. That is a change of the
    // value read, hence the second signal.
    settings.remove("accent");
    EXPECT_FALSE(platform.defaults.contains("accent"));
    EXPECT_EQ(settings.accent(), "graphite");
    EXPECT_EQ(accent.count(), 2);
}

TEST_F(StoredSettingsTest, ChangesFromElsewhereArriveWithTheStoresNotice) {
    StoredSettings settings{platform.defaults};
    QSignalSpy theme(&settings, &StoredSettings::themeChanged);
    QSignalSpy layout(&settings, &StoredSettings::popoverLayoutChanged);
    platform.defaults.set("theme", "light");
    platform.defaults.set("scrollSpeed", 2.0);
    EXPECT_EQ(theme.count(), 0) << "queued, never inside the write";
    platform.runPending();
    EXPECT_EQ(theme.count(), 1);
    EXPECT_EQ(settings.theme(), "light");
    EXPECT_EQ(layout.count(), 0);
    // An unknown raw value that still reads as the same default signals nothing.
    platform.defaults.set("popoverLayout", "grid");
    // "grid" is not a choice, so the layout reads as "cards" before and after the notice.
    platform.runPending();
    EXPECT_EQ(layout.count(), 0);
}

TEST_F(StoredSettingsTest, EachKeysSignalFiresForThatKeyAlone) {
    StoredSettings settings{platform.defaults};
    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
    for (const SettingKey& key : settings::keys()) {
        // The leading "2" is what Qt's SIGNAL macro puts before a signature, and QSignalSpy
        // expects it when the signal is given as text.
        const QByteArray signal = "2" + key.name.toLatin1() + "Changed()";
        spies[key.name] = std::make_unique<QSignalSpy>(&settings, signal.constData());
        // A spy on a signal that does not exist would stay at 0 and hide a missing signal, so the
        // test stops here.
        ASSERT_TRUE(spies[key.name]->isValid()) << key.name.toStdString();
    }
    // A value other than the default, of the key's own kind.
    const auto other = [](const SettingKey& key) -> QVariant {
        // The result has to read differently from the default, or no signal would fire. A choice
        // therefore takes the first entry unless that is the default, and then the last.
        switch (key.kind) {
        case SettingKey::Kind::boolean:
            return !key.fallback.toBool();
        case SettingKey::Kind::number:
            return key.accepted.empty() ? key.min : key.accepted.front();
        case SettingKey::Kind::integer:
            return qint64(key.min);
        case SettingKey::Kind::choice:
            return key.choices.front() == key.fallback ? key.choices.back() : key.choices.front();
        }
        return {};
    };
    for (const SettingKey& key : settings::keys()) {
        SCOPED_TRACE(key.name.toStdString());
        platform.defaults.set(key.name, other(key));
        platform.runPending();
        // Every spy is checked after each key: the key's own has to count exactly 1, and a signal
        // wired to the wrong key shows up as a 1 elsewhere.
        for (auto& [name, spy] : spies)
            EXPECT_EQ(spy->count(), name == key.name ? 1 : 0) << name.toStdString();
        EXPECT_EQ(settings.value(key.name), key.read(other(key)));
        // Going back to the default fires the signal again. The notice has to be delivered before
        // the spies are cleared, or it would be counted against the next key.
        platform.defaults.remove(key.name);
        platform.runPending();
        for (auto& [name, spy] : spies)
            spy->clear();
    }
}

} // namespace
} // namespace mufflin
