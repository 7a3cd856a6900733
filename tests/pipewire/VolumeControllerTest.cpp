// The whole volume model on a private PipeWire: VolumeController drives two real players the
// way the panel and the desktop would, and what each output plays is recorded from its
// monitor. The expectations are the simulated server's: the slider position squared, the
// boost factor and the limiter's ceiling, the equaliser's response, and the output each app
// is heard on.
#include "pipewire/PipeWireFixture.hpp"
#include "support/ControllerFixture.hpp"

#include "audio/AudioPermission.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "audio/ProcessTap.hpp"
#include "features/OutputProfiles.hpp"
#include "features/SoundModel.hpp"
#include "model/VolumeController.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace mufflin::test {
namespace {

// Tone A is loud enough for the strongest boost to reach the limiter.
constexpr double kControllerToneA = 1000, kControllerToneB = 440;
constexpr double kLevelA = 0.4, kLevelB = 0.2;
constexpr double kCeiling = 0.98; // the limiter's peak

struct VolumeControllerOnPipeWireTest : PipeWireFixture {
    std::unique_ptr<SoundModel> model;
    VolumeController* controller = nullptr;

    void SetUp() override {
        PipeWireFixture::SetUp();
        if (HasFatalFailure()) return;
        pipewire.addDesktopEntry(QStringLiteral("tone-a"), QStringLiteral("Tone A"));
        pipewire.addDesktopEntry(QStringLiteral("tone-b"), QStringLiteral("Tone B"));
        pipewire.play(pipewire.makeTone(kControllerToneA, kLevelA, 60), QStringLiteral("tone-a"),
                      QStringLiteral("Tone A"));
        pipewire.play(pipewire.makeTone(kControllerToneB, kLevelB, 60), QStringLiteral("tone-b"),
                      QStringLiteral("Tone B"));
        model = std::make_unique<SoundModel>(
            defaults, SystemServices{AudioPermission::shared(), workspace, input, power},
            std::make_unique<AudioProcessMonitor>(workspace),
            std::make_unique<OutputDeviceMonitor>(defaults));
        controller = &model->controller();
        ASSERT_TRUE(waitUntil([&] { return controller->playingApps().size() == 2; }));
    }
    void TearDown() override {
        controller = nullptr;
        model.reset();
        PipeWireFixture::TearDown();
    }

    VolumeController& vc() { return *controller; }
    AudioApp app(const QString& id) const { return listedApp(*controller, id); }
    OutputDevice device(const QString& uid) const { return listedOutput(*controller, uid); }
    QString tapDevice(const QString& appID) const {
        for (quint32 process : app(appID).processIDs)
            if (const auto it = controller->taps().find(process); it != controller->taps().end())
                return it->second->outputDevice().uid;
        return {};
    }

    // What an output plays of each app: absolute amplitudes, 0 for silence.
    void expectHeard(SinkRecorder& recorder, double a, double b, const char* what) {
        PipeWireFixture::expectHeard(recorder, {{kControllerToneA, a}, {kControllerToneB, b}}, what);
    }
    void setGlobal(const std::function<void(SoundSettings&)>& change) {
        model->profiles().update(SoundTarget::global(), change);
    }
};

TEST_F(VolumeControllerOnPipeWireTest, LevelMuteBoostAndEqualiserChangeWhatTheOutputPlays) {
    SinkRecorder speakers("test-speakers");
    expectHeard(speakers, kLevelA, kLevelB, "untouched");

    vc().setVolume("tone-a", 0.5f);
    expectHeard(speakers, kLevelA * 0.25, kLevelB, "half the slider is a quarter of the gain");
    EXPECT_EQ(tapDevice("tone-a"), "test-speakers");
    EXPECT_EQ(tapDevice("tone-b"), "");

    vc().toggleMute("tone-a");
    expectHeard(speakers, 0, kLevelB, "muted");
    vc().toggleMute("tone-a");
    vc().setVolume("tone-a", 1);

    vc().toggleBoost("tone-a");
    expectHeard(speakers, kLevelA * 1.21, kLevelB, "boosted by 10 %");
    // Four times the gain would reach 1.6: the limiter holds the tone at its ceiling.
    setGlobal([](SoundSettings& s) { s.boostAmount = 1.0; });
    expectHeard(speakers, kCeiling, kLevelB, "boosted by 100 %, limited");
    vc().toggleBoost("tone-a");

    // The output's curve on one app alone: +6 dB at 1 kHz is that app's tone, not the other's.
    const EQ eq{0, 6, 0};
    setGlobal([&](SoundSettings& s) { s.eq = eq; });
    vc().toggleEQ("tone-a");
    expectHeard(speakers, kLevelA * std::pow(10, eqResponse(eq, kControllerToneA, 48000) / 20), kLevelB,
                "equalised");
}

TEST_F(VolumeControllerOnPipeWireTest, AnAppIsHeardOnItsOutputOnlyAndFollowsTheDefaultAndAnOutputThatGoes) {
    SinkRecorder speakers("test-speakers");
    SinkRecorder headphones("test-headphones");
    vc().setVolume("tone-a", 0.5f);
    expectHeard(speakers, kLevelA * 0.25, kLevelB, "speakers, before the route");

    vc().setRoute(device("test-headphones"), "tone-a");
    expectHeard(headphones, kLevelA * 0.25, 0, "headphones, with the route");
    expectHeard(speakers, 0, kLevelB, "speakers, with the route");
    EXPECT_EQ(tapDevice("tone-a"), "test-headphones");

    // An output that comes, takes the app, and goes: the app falls back to the default output
    // at its level, and its route stays saved for when the output is back.
    const std::uint32_t usb = pipewire.createSink("test-usb", "USB Sound");
    ASSERT_NE(usb, 0u);
    ASSERT_TRUE(waitUntil([&] {
        for (const OutputDevice& d : vc().devices().devices())
            if (d.uid == "test-usb") return true;
        return false;
    }));
    SinkRecorder usbRecorder("test-usb");
    vc().setRoute(device("test-usb"), "tone-a");
    expectHeard(usbRecorder, kLevelA * 0.25, 0, "usb, with the route");
    expectHeard(headphones, 0, 0, "headphones, the route gone elsewhere");
    pipewire.destroySink(usb);
    expectHeard(speakers, kLevelA * 0.25, kLevelB, "speakers, once the usb output went");
    EXPECT_EQ(tapDevice("tone-a"), "test-speakers");
    ASSERT_TRUE(vc().route("tone-a"));
    EXPECT_EQ(vc().route("tone-a")->uid, "test-usb");
    vc().setRoute(std::nullopt, "tone-a");

    // The desktop makes the headphones the default: both apps go there, each at its level.
    pipewire.setDefaultSink("test-headphones");
    expectHeard(headphones, kLevelA * 0.25, kLevelB, "headphones, the default");
    expectHeard(speakers, 0, 0, "speakers, no longer the default");
    EXPECT_EQ(tapDevice("tone-a"), "test-headphones");

    // The panel's output menu puts the speakers back, for the desktop too.
    vc().setDefaultOutput(device("test-speakers"));
    expectHeard(speakers, kLevelA * 0.25, kLevelB, "speakers, the default again");
    expectHeard(headphones, 0, 0, "headphones, no longer the default");
    EXPECT_EQ(pipewire.defaultSink(), "test-speakers");
}

} // namespace
} // namespace mufflin::test
