#pragma once
// The program's model and tray icon on the demo scene, in-process, as the benchmarks drive
// it: virtual time, a manual IO clock (a cycle runs only when a benchmark asks), the scene
// without its timeline, the welcome already seen. A benchmark changes the store between the
// constructor and start(), then drives the controller and the tray.
#include "app/TrayController.hpp"
#include "audio/AudioPermission.hpp"
#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "features/SoundModel.hpp"
#include "model/VolumeController.hpp"
#include "panel/PanelPresenter.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/VirtualScheduler.hpp"
#include "platform/input/InputState.hpp"
#include "platform/power/PowerEvents.hpp"
#include "simulated/SimulatedWorld.hpp"
#include "toolkit/AppLook.hpp"

#include <QCoreApplication>

#include <memory>

namespace mufflin::bench {

struct DemoDesktop {
    DemoDesktop() {
        world.server.setIOMode(platform::hal::SimulatedAudioServer::IOMode::manual);
        const QString path = platform::SimulatedWorld::demoScenePath();
        auto scene = *platform::SimulatedWorld::readScene(path);
        scene.remove(QStringLiteral("timeline"));
        world.loadScene(scene, nullptr, platform::SimulatedWorld::folderOf(path));
        defaults.loadScene(scene);
        defaults.set(QStringLiteral("hasSeenWelcome"), true);
    }
    // The model over the scene, two seconds for its first pass, then the tray icon with its
    // panel view.
    void start() {
        model = std::make_unique<SoundModel>(
            defaults, SystemServices{AudioPermission::shared(), world.workspace, input, power},
            std::make_unique<AudioProcessMonitor>(world.workspace),
            std::make_unique<OutputDeviceMonitor>(defaults));
        controller = &model->controller();
        scheduler.advance(2.0);
        item = std::make_unique<TrayController>(
            *model, defaults, [] {}, TrayController::Desktop{}, PanelPresenter::rootViewFactory());
    }
    void settle(double seconds) {
        scheduler.advance(seconds);
        QCoreApplication::processEvents();
    }

    platform::VirtualScheduler scheduler;
    platform::ScopedScheduler installedScheduler{scheduler};
    platform::UserDefaults defaults;
    platform::ScopedUserDefaults installedDefaults{defaults};
    platform::SimulatedWorld world;
    platform::SimulatedInputState input;
    platform::ScopedInputState installedInput{input};
    platform::SimulatedPowerEvents power;
    platform::ScopedPowerEvents installedPower{power};
    AppLook look;
    ScopedAppLook installedLook{look};
    std::unique_ptr<SoundModel> model;
    VolumeController* controller = nullptr;
    std::unique_ptr<TrayController> item;
};

} // namespace mufflin::bench
