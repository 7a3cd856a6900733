#pragma once
// LevelsInForce: which level, output and tone apply to an app, and where a change of them is
// written. A level lives in the active preset's live levels, else in the current output's
// own app levels (when outputs keep their own), else in the saved levels; the placement
// always lives in the saved levels. An app's output is the preset's choice, else its saved
// route, else the default output. From these come the final gain and equaliser gains of
// the app's taps: the slider position squared, the app's boost and the output's louder
// setting multiplied, and the call's duck unless the app is left alone by it.
//
// Owned by VolumeController, which hands it the saved settings, the presets, the per-output
// sound, the output monitor and the call ducking, all of which outlive it. It keeps no
// state of its own. Main thread only.

#include "audio/EQ.hpp"
#include "audio/OutputDevice.hpp"
#include "model/AppRecords.hpp"
#include "model/OutputSound.hpp"

#include <QString>

#include <optional>

namespace mufflin {

class CallDucking;
class OutputDeviceMonitor;
class PresetLevels;
class SavedAppSettings;

class LevelsInForce final {
public:
    // What an app's taps follow, worked out in one go.
    struct Targets {
        AppVolume level;
        // The output the app plays to, and the default output.
        std::optional<OutputDevice> device;
        std::optional<OutputDevice> fallback;
        // The app plays to another output than the default.
        bool away = false;
        float gain = 1;
        EQ eq;
    };

    LevelsInForce(SavedAppSettings& saved, PresetLevels& presets, OutputSound& outputSound,
                  const OutputDeviceMonitor& devices, const CallDucking& calls);

    // The level in force: the active preset's live level, else the current output's own,
    // else the saved one; the placement always comes from the saved level.
    AppVolume effectiveLevel(const QString& appID) const;
    // The entries that are not plain, each placed automatically.
    static AppLevels nonDefaultLevels(const AppLevels& levels);
    // Writes the app's new level in force where it lives; only the placement reaches the
    // saved level while a preset or the output holds the rest.
    void store(const QString& appID, const AppVolume& level);

    // The app's output: the active preset's choice, else the saved route; none for the
    // default output.
    std::optional<AppOutput> route(const QString& appID) const;
    // Writes the app's output (none: the default) where routes live now: in the active
    // preset, which remembers a choice of the default output, else in the saved routes.
    void setRoute(const std::optional<OutputDevice>& device, const QString& appID);

    // The device the app plays to: its route's, else the default output.
    std::optional<OutputDevice> routedDevice(const AudioApp& app) const;
    bool isRoutedAway(const AudioApp& app) const;
    // The boost and equaliser the app follows.
    OutputSound::Tone tone(const AudioApp& app) const;
    // The final linear gain of the app's taps.
    float tapGain(const AudioApp& app) const;
    // The equaliser gains in dB of the app's taps; all 0 when no equaliser applies.
    EQ eqGains(const AudioApp& app) const;
    Targets targets(const AudioApp& app) const;
    // The same for the level in force the caller has just read.
    Targets targets(const AudioApp& app, const AppVolume& level) const;

private:
    OutputSound::Tone tone(const std::optional<OutputDevice>& routed, bool away) const;
    float tapGain(const AudioApp& app, const AppVolume& level, const OutputSound::Tone& tone) const;
    static EQ eqGains(const AppVolume& level, const OutputSound::Tone& tone);

    SavedAppSettings& saved_;
    PresetLevels& presets_;
    OutputSound& outputSound_;
    const OutputDeviceMonitor& devices_;
    const CallDucking& calls_;
};

} // namespace mufflin
