#pragma once
// ControllerFixture: the whole volume model on the test platform, for the suites that drive
// it through VolumeController (the model's own tests and the end-to-end scenarios). A suite
// loads its scene in SetUp and saves whatever the user saved before; make() then builds the
// controller and its features from the test's store, the way start-up does, and the helpers
// read its groups, taps and outputs and hand out the features. Main thread only.

#include "model/VolumeController.hpp"

#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/PresetController.hpp"
#include "features/QuietBreakGuard.hpp"
#include "features/SoundModel.hpp"
#include "model/SavedData.hpp"
#include "support/Helpers.hpp"
#include "support/QtPrinting.hpp"
#include "support/SceneBuilder.hpp"
#include "support/TestPlatform.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace mufflin::test {

using platform::LogLevel;
using platform::hal::SimulatedAudioServer;

inline QStringList ids(const QList<AudioApp>& apps) {
    QStringList list;
    for (const AudioApp& app : apps)
        list << app.id;
    return list;
}

// The app the controller lists by this id, and the output it knows by this uid; a missing
// one fails the test.
inline AudioApp listedApp(const VolumeController& controller, const QString& id) {
    for (const AudioApp& a : controller.allApps())
        if (a.id == id) return a;
    ADD_FAILURE() << "no listed app " << id.toStdString();
    return {};
}
inline OutputDevice listedOutput(const VolumeController& controller, const QString& uid) {
    for (const OutputDevice& d : controller.devices().devices())
        if (d.uid == uid) return d;
    ADD_FAILURE() << "no output " << uid.toStdString();
    return {};
}

struct ControllerFixture : ::testing::Test {
    TestPlatform platform;
    // The model with its features, as start-up builds it, held like a pointer to its façade.
    class Model {
    public:
        VolumeController* get() const { return model_ ? &model_->controller() : nullptr; }
        SoundModel& sound() const { return *model_; }
        VolumeController* operator->() const { return get(); }
        VolumeController& operator*() const { return *get(); }
        explicit operator bool() const { return model_ != nullptr; }
        void reset() { model_.reset(); }
        void build(platform::UserDefaults& store, const SystemServices& services) {
            model_.reset();
            model_ = std::make_unique<SoundModel>(
                store, services, std::make_unique<AudioProcessMonitor>(services.applications),
                std::make_unique<OutputDeviceMonitor>(store));
        }

    private:
        std::unique_ptr<SoundModel> model_;
    };
    Model controller;

    VolumeController& make() {
        build();
        platform.runPending();
        return *controller;
    }
    // make() without running the loop.
    VolumeController& build() {
        controller.build(platform.defaults, platform.services());
        return *controller;
    }
    VolumeController& vc() { return *controller; }
    // The model and its features, as start-up hands them to the views and the tray.
    SoundModel& sound() const { return controller.sound(); }
    PresetController& presets() const { return sound().presets(); }
    OutputProfiles& profiles() const { return sound().profiles(); }
    QuietBreakGuard& quietBreak() const { return sound().quietBreak(); }

    // The demo scene's world, before make(); wrap in ASSERT_NO_FATAL_FAILURE.
    void loadDemoScene() { ASSERT_TRUE(SceneBuilder::demo().loadWorld(platform)); }

    AudioApp app(const QString& id) const { return listedApp(*controller, id); }
    OutputDevice device(const QString& uid) const { return listedOutput(*controller, uid); }
    QList<quint32> tapped() const {
        QList<quint32> list;
        for (const auto& [id, tap] : controller->taps())
            list << id;
        return list;
    }
    // The device a process's tap plays to; empty when it has none.
    QString tapDevice(quint32 process) const {
        const auto it = controller->taps().find(process);
        return it == controller->taps().end() ? QString() : it->second->outputDevice().uid;
    }
    float targetGain(quint32 process) const { return controller->taps().at(process)->render().targetGain(); }
    void play(AudioObjectID process, bool playing = true) {
        platform.server.setProcessRunning(process, playing, false);
        platform.runPending();
    }
    void setGlobal(const std::function<void(SoundSettings&)>& change) {
        SoundSettings settings = profiles().global();
        change(settings);
        profiles().setGlobal(settings);
    }
};

} // namespace mufflin::test
