#include "features/SoundModel.hpp"

#include "audio/AudioProcessMonitor.hpp"
#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/PresetController.hpp"
#include "features/QuietBreakGuard.hpp"
#include "model/VolumeController.hpp"
#include "platform/UserDefaults.hpp"

#include <QPointer>

namespace mufflin {

SoundModel::SoundModel(platform::UserDefaults& store, const SystemServices& services,
                       std::unique_ptr<AudioProcessMonitor> processes,
                       std::unique_ptr<OutputDeviceMonitor> devices, QObject* parent)
    : QObject(parent), services_(services), profiles_(std::make_unique<OutputProfiles>(store)),
      presets_(std::make_unique<PresetController>(store, services.applications)) {
    // The controller registers the outputs before the profiles' change callback exists, so
    // registering them applies nothing.
    controller_ = std::make_unique<VolumeController>(store, services, std::move(processes),
                                                     std::move(devices), *presets_, *profiles_);
    quietBreak_ = std::make_unique<QuietBreakGuard>(controller_->processes(), controller_->devices(), store,
                                                    services.input, services.power, services.permission);

    const QPointer<VolumeController> controller(controller_.get());
    const auto reapply = [controller] {
        if (controller) controller->reapplyAll();
    };
    // The levels and outputs in force also come from the presets and the output profiles:
    // every app is applied again, and the app objects follow. They are made now, so they
    // follow every change from the first.
    profiles_->onChange = reapply;
    presets_->onChange = reapply;
    controller_->apps();
    QuietBreakGuard* quietBreak = quietBreak_.get();
    connect(controller_.get(), &VolumeController::listRefreshed, quietBreak, &QuietBreakGuard::schedule);
    connect(&store, &platform::UserDefaults::didChange, quietBreak, [quietBreak](const QStringList& keys) {
        if (platform::UserDefaults::namesAny(keys, QuietBreakGuard::Settings::keys()))
            quietBreak->reloadSettings();
    });
}

SoundModel::~SoundModel() {
    // The controller goes before the profiles and the presets; neither calls into it after.
    profiles_->onChange = nullptr;
    presets_->onChange = nullptr;
}

} // namespace mufflin
