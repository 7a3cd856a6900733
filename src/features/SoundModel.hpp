#pragma once
// SoundModel: the volume model with the features built on it, made in the order they need
// one another: the output profiles and the presets first, then the VolumeController that
// reads them (through OutputSound and PresetLevels) and takes over the monitors, then the
// quiet break that watches those monitors. A change of the profiles or of the preset in
// force applies every app's level again and refreshes the controller's app objects; each
// pass over the processes reschedules the quiet break, and a change of its settings reloads
// them. The controller and the features read and save the store their owner hands in, and
// reach the computer (the permission, the desktop's apps, input, sleep and wake) only
// through the services it hands in.
// The application's root holds one, and so do the tests and benchmarks that drive the
// whole model; the views and the tray that use a feature are handed it from here. Alive as
// long as its owner.

#include "model/SystemServices.hpp"

#include <QObject>

#include <memory>

namespace mufflin {

class AudioProcessMonitor;
class OutputDeviceMonitor;
class OutputProfiles;
class PresetController;
class QuietBreakGuard;
class VolumeController;

namespace platform {
class UserDefaults;
}

class SoundModel final : public QObject {
    Q_OBJECT

public:
    // The store and the services outlive the model.
    SoundModel(platform::UserDefaults& store, const SystemServices& services,
               std::unique_ptr<AudioProcessMonitor> processes, std::unique_ptr<OutputDeviceMonitor> devices,
               QObject* parent = nullptr);
    ~SoundModel() override;

    // What the model was made with, for the objects built beside it (the tray's shortcuts).
    const SystemServices& services() const { return services_; }
    VolumeController& controller() const { return *controller_; }
    OutputProfiles& profiles() const { return *profiles_; }
    PresetController& presets() const { return *presets_; }
    QuietBreakGuard& quietBreak() const { return *quietBreak_; }

private:
    SystemServices services_;
    // Declaration order is construction order: the controller reads the profiles and the
    // presets, and the quiet break goes before the monitors the controller owns.
    std::unique_ptr<OutputProfiles> profiles_;
    std::unique_ptr<PresetController> presets_;
    std::unique_ptr<VolumeController> controller_;
    std::unique_ptr<QuietBreakGuard> quietBreak_;
};

} // namespace mufflin
