// The levels in force on their own, with the presets and the per-output sound stood in by
// small fakes: which level wins, where a change is written, which output an app plays to,
// and the gain and equaliser its taps follow.
#include "model/LevelsInForce.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "model/CallDucking.hpp"
#include "model/PresetLevels.hpp"
#include "model/SavedAppSettings.hpp"
#include "model/VolumeControllerFixture.hpp"
#include "support/Helpers.hpp"
#include "support/QtPrinting.hpp"
#include "support/TestPlatform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mufflin::test {
namespace {

using ::testing::IsEmpty;

struct FakePresets final : PresetLevels {
    bool inForce = false;
    AppLevels live;
    AppOutputs liveOutputs;
    bool isInForce() const override { return inForce; }
    const AppLevels& levels() const override { return live; }
    const AppOutputs& outputs() const override { return liveOutputs; }
    void setLevel(const QString& appID, const AppVolume& level) override { live.insert(appID, level); }
    void setOutputs(const AppOutputs& outputs) override { liveOutputs = outputs; }
    void resetApp(const QString&) override {}
    void setCallers(const QSet<QString>&, const QSet<QString>&) override {}
    QSet<QString> appIDsInUse() const override { return {}; }
    void renameApps(const QMap<QString, QString>&) override {}
    QUuid addPreset(const AppLevels&, const AppOutputs&) override { return {}; }
};

struct FakeOutputSound final : OutputSound {
    bool keeps = false;
    std::optional<AppLevels> own;
    Tone global;
    Tone away;
    void noteDevices(const QList<OutputDevice>&, const std::optional<OutputDevice>&) override {}
    Tone tone(const std::optional<OutputDevice>& awayTo) const override { return awayTo ? away : global; }
    bool keepsCurrentAppLevels() const override { return keeps; }
    std::optional<AppLevels> currentAppLevels() const override { return own; }
    void setCurrentAppLevels(const AppLevels& levels) override { own = levels; }
    void removeAppLevel(const QString&) override {}
};

struct LevelsInForceTest : ::testing::Test {
    TestPlatform platform;
    FakePresets presets;
    FakeOutputSound sound;
    std::unique_ptr<OutputDeviceMonitor> devices;
    std::unique_ptr<SavedAppSettings> saved;
    std::unique_ptr<CallDucking> calls;
    std::unique_ptr<LevelsInForce> levels;

    void SetUp() override {
        ASSERT_TRUE(machine().loadWorld(platform));
        devices = std::make_unique<OutputDeviceMonitor>(platform.defaults);
        saved = std::make_unique<SavedAppSettings>(platform.defaults);
        calls = std::make_unique<CallDucking>(
            platform.defaults, CallDucking::Model{.listedApps = [] { return QList<AudioApp>(); },
                                                  .ignoresCalls = [](const QString&) { return false; },
                                                  .applyLevels = [](const QList<AudioApp>&) {},
                                                  .callEnded = [] {}});
        levels = std::make_unique<LevelsInForce>(*saved, presets, sound, *devices, *calls);
    }
    // A change of the level in force, written where it lives, as the controller makes it.
    void change(const QString& appID, const std::function<void(AppVolume&)>& edit) {
        AppVolume level = levels->effectiveLevel(appID);
        edit(level);
        levels->store(appID, level);
    }
    OutputDevice output(const QString& uid) const {
        for (const OutputDevice& d : devices->devices())
            if (d.uid == uid) return d;
        ADD_FAILURE() << "no output " << uid.toStdString();
        return {};
    }
    static AudioApp app(const QString& id) {
        AudioApp a;
        a.id = id;
        return a;
    }
};

// The preset's live level wins, then the output's own, then the saved one; the placement
// always comes from the saved level.
TEST_F(LevelsInForceTest, ThePresetWinsThenTheOutputsOwnLevelsThenTheSavedOnes) {
    saved->setVolumes({{music, level(0.2f, PanelPlacement::quiet)}, {notes, level(0.4f, true)}});
    struct Case {
        const char* what;
        bool preset, keeps;
        std::optional<AppLevels> own;
        AppVolume music, notes;
    };
    const Case cases[] = {
        {"saved", false, false, {}, level(0.2f, PanelPlacement::quiet), level(0.4f, true)},
        {"output's own", false, true, AppLevels{{music, level(0.6f)}}, level(0.6f, PanelPlacement::quiet),
         AppVolume{}},
        // An output that kept nothing yet starts from the saved levels that are not plain.
        {"output's first", false, true, std::nullopt, level(0.2f, PanelPlacement::quiet), level(0.4f, true)},
        {"preset", true, true, AppLevels{}, level(0.9f, PanelPlacement::quiet), AppVolume{}},
    };
    presets.live = {{music, level(0.9f, PanelPlacement::hidden)}};
    for (const Case& c : cases) {
        presets.inForce = c.preset;
        sound.keeps = c.keeps;
        sound.own = c.own;
        EXPECT_EQ(levels->effectiveLevel(music), c.music) << c.what;
        EXPECT_EQ(levels->effectiveLevel(notes), c.notes) << c.what;
    }
}

TEST_F(LevelsInForceTest, AChangeIsWrittenWhereTheLevelLives) {
    const auto mute = [](AppVolume& level) { level.isMuted = true; };
    const auto quiet = [](AppVolume& level) { level.placement = PanelPlacement::quiet; };

    change(music, mute);
    EXPECT_EQ(saved->volumes(), AppLevels({{music, level(1.0f, true)}}));

    // The output keeps its own: it starts from the saved levels, and only a placement is saved.
    saved->setVolumes({{notes, level(0.5f)}});
    sound.keeps = true;
    change(music, mute);
    change(music, quiet);
    EXPECT_EQ(sound.own, AppLevels({{notes, level(0.5f)}, {music, level(1.0f, true)}}));
    EXPECT_EQ(saved->volumes(),
              AppLevels({{notes, level(0.5f)}, {music, level(1.0f, PanelPlacement::quiet)}}));

    presets.inForce = true;
    change(notes, mute);
    EXPECT_EQ(presets.live, AppLevels({{notes, level(0.5f, true)}}));
    EXPECT_EQ(saved->volumes().value(notes), level(0.5f));
}

TEST_F(LevelsInForceTest, TheRouteDecidesTheOutputAndTheToneTheTapsFollow) {
    const AudioApp musicApp = app(music);
    sound.global.eq = {3, 0, 0};
    sound.away = {.isLouder = true, .boostAmount = 1, .isEQOn = true, .eq = {-6, 1, 1}};
    EXPECT_EQ(levels->routedDevice(musicApp)->uid, "speakers");
    EXPECT_FALSE(levels->isRoutedAway(musicApp));
    EXPECT_EQ(levels->eqGains(musicApp), EQ{}); // the default output's equaliser is off

    levels->setRoute(output("headphones"), music);
    EXPECT_EQ(saved->routes().value(music), AppOutput({"headphones", "Headphones"}));
    const LevelsInForce::Targets targets = levels->targets(musicApp);
    EXPECT_EQ(targets.device->uid, "headphones");
    EXPECT_EQ(targets.fallback->uid, "speakers");
    EXPECT_TRUE(targets.away);
    EXPECT_EQ(targets.eq, (EQ{-6, 1, 1}));
    EXPECT_FLOAT_EQ(targets.gain, 4.0f); // louder by (1 + 1)²

    // An output that is gone plays to the default; a preset's choice of the default output
    // wins over the saved route.
    OutputDevice gone;
    gone.id = 99;
    gone.uid = "gone";
    levels->setRoute(gone, notes);
    EXPECT_EQ(levels->routedDevice(app(notes))->uid, "speakers");
    presets.inForce = true;
    levels->setRoute(std::nullopt, music);
    EXPECT_EQ(presets.liveOutputs.value(music), AppOutput{});
    EXPECT_FALSE(levels->route(music));
    EXPECT_TRUE(saved->routes().contains(music));
}

} // namespace
} // namespace mufflin::test
