/*
 * Resolves an app's level, output and tone by asking the sources in order of precedence, and sends
 * a write to the source that holds the value now. effectiveLevel and store follow the same order,
 * as do route and setRoute, so each pair must be changed together. In targets the routed device
 * decides the tone, and level and tone together give the gain and equaliser. The public tapGain
 * and eqGains end in the same private overloads but look up their inputs themselves.
 */
#include "model/LevelsInForce.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "model/CallDucking.hpp"
#include "model/PresetLevels.hpp"
#include "model/SavedAppSettings.hpp"
#include "platform/MainThread.hpp"

namespace mufflin {

namespace {

// The values of `values` with the placement of `placement`.
AppVolume withPlacement(AppVolume values, PanelPlacement placement) {
    values.placement = placement;
    return values;
}

} // namespace

LevelsInForce::LevelsInForce(SavedAppSettings& saved, PresetLevels& presets, OutputSound& outputSound,
                             const OutputDeviceMonitor& devices, const CallDucking& calls)
    : saved_(saved), presets_(presets), outputSound_(outputSound), devices_(devices), calls_(calls) {}

// ---- Levels -------------------------------------------------------------------------------

AppVolume LevelsInForce::effectiveLevel(const QString& appID) const {
    const AppLevels& volumes = saved_.volumes();
    // An app without a saved entry gets a default AppVolume, so the placement taken from it below
    // is the default one.
    const AppVolume saved = volumes.value(appID);
    if (presets_.isInForce()) {
        const auto live = presets_.levels().constFind(appID);
        // A preset without an entry for this app does not end the search; the output's own or the
        // saved level then applies.
        if (live != presets_.levels().cend()) return withPlacement(*live, saved.placement);
    }
    if (outputSound_.keepsCurrentAppLevels()) {
        const std::optional<AppLevels> own = outputSound_.currentAppLevels();
        // An output without app levels of its own yet starts from the non-plain saved ones.
        std::optional<AppVolume> held;
        // Once the output has own levels, they replace the saved ones entirely. An app missing
        // from them gets AppVolume{} even if its saved volume is 0.5.
        if (own) {
            const auto it = own->constFind(appID);
            if (it != own->cend()) held = *it;
        } else if (volumes.contains(appID) && !saved.isPlain()) {
            held = saved;
        }
        return withPlacement(held.value_or(AppVolume{}), saved.placement);
    }
    return saved;
}

// Dropping plain entries loses nothing for an output's own levels, since effectiveLevel reads a
// missing app as AppVolume{}. The placement is reset because it is read from the saved level
// anyway.
AppLevels LevelsInForce::nonDefaultLevels(const AppLevels& levels) {
    AppLevels kept;
    for (auto it = levels.cbegin(); it != levels.cend(); ++it)
        if (!it->isPlain()) kept.insert(it.key(), withPlacement(*it, PanelPlacement::automatic));
    return kept;
}

void LevelsInForce::store(const QString& appID, const AppVolume& level) {
    platform::assertMainThread();
    // Changes only the placement of the saved entry. With a saved volume of 0.8 and a new one of
    // 0.3, the saved level stays at 0.8 and applies again once no preset or output holds the
    // level.
    const auto storePlacement = [&] {
        saved_.storeLevel(withPlacement(saved_.volumes().value(appID), level.placement), appID);
    };
    if (presets_.isInForce()) {
        storePlacement();
        // Passed on even when plain: without an entry in the preset, effectiveLevel would fall
        // through to another source.
        presets_.setLevel(appID, withPlacement(level, PanelPlacement::automatic));
    } else if (outputSound_.keepsCurrentAppLevels()) {
        storePlacement();
        // The output's first own write starts from the non-plain saved levels, which
        // effectiveLevel has reported until now. Starting from an empty map would throw every
        // other app back to the default level.
        AppLevels levels = outputSound_.currentAppLevels().value_or(nonDefaultLevels(saved_.volumes()));
        if (level.isPlain())
            levels.remove(appID);
        else
            levels.insert(appID, withPlacement(level, PanelPlacement::automatic));
        outputSound_.setCurrentAppLevels(levels);
    } else {
        saved_.storeLevel(level, appID);
    }
}

// ---- Outputs ------------------------------------------------------------------------------

std::optional<AppOutput> LevelsInForce::route(const QString& appID) const {
    std::optional<AppOutput> chosen;
    const auto live = presets_.outputs().constFind(appID);
    // A preset entry wins even when its UID is empty, so a preset can keep an app on the default
    // output although its saved route names another.
    if (presets_.isInForce() && live != presets_.outputs().cend())
        chosen = *live;
    else if (const auto saved = saved_.routes().constFind(appID); saved != saved_.routes().cend())
        chosen = *saved;
    // An empty UID stands for the default output.
    if (chosen && chosen->uid.isEmpty()) return std::nullopt;
    return chosen;
}

void LevelsInForce::setRoute(const std::optional<OutputDevice>& device, const QString& appID) {
    platform::assertMainThread();
    const std::optional<AppOutput> chosen =
        device ? std::optional(AppOutput{device->uid, device->name}) : std::nullopt;
    if (presets_.isInForce()) {
        AppOutputs outputs = presets_.outputs();
        // The default output is written as an entry with an empty UID. Removing the entry instead
        // would let the saved route show through in route.
        outputs.insert(appID, chosen.value_or(AppOutput{}));
        presets_.setOutputs(outputs);
    } else {
        AppOutputs routes = saved_.routes();
        // No further source lies below the saved routes, so here a missing entry is enough to mean
        // the default output.
        if (chosen)
            routes.insert(appID, *chosen);
        else
            routes.remove(appID);
        saved_.setRoutes(routes);
    }
}

std::optional<OutputDevice> LevelsInForce::routedDevice(const AudioApp& app) const {
    if (const auto chosen = route(app.id)) {
        // A chosen output that is not present falls back to the default. The stored route is not
        // touched, so the app goes back to that output once it is listed again.
        for (const OutputDevice& device : devices_.devices())
            if (device.uid == chosen->uid) return device;
    }
    return devices_.defaultDevice();
}

// Compares the resolved devices, not the stored choice: an app routed to the output that is also
// the default, or to one that is not present, does not count as away. Without a default, having a
// device at all counts as away.
bool LevelsInForce::isRoutedAway(const AudioApp& app) const {
    const auto routed = routedDevice(app);
    const auto fallback = devices_.defaultDevice();
    if (!fallback) return routed.has_value();
    return routed && routed->uid != fallback->uid;
}

// ---- What the taps follow -----------------------------------------------------------------

OutputSound::Tone LevelsInForce::tone(const AudioApp& app) const {
    return tone(routedDevice(app), isRoutedAway(app));
}

OutputSound::Tone LevelsInForce::tone(const std::optional<OutputDevice>& routed, bool away) const {
    // The device is named only when the app plays away from the default; nullopt asks for the tone
    // in force.
    return outputSound_.tone(away ? routed : std::nullopt);
}

float LevelsInForce::tapGain(const AudioApp& app) const {
    return tapGain(app, effectiveLevel(app.id), tone(app));
}

float LevelsInForce::tapGain(const AudioApp& app, const AppVolume& level,
                             const OutputSound::Tone& settings) const {
    // The slider position is squared; the app's boost and the output's louder setting use
    // the same factor and multiply when both are on.
    const float levelGain = level.isMuted ? 0.0f : level.volume * level.volume;
    // An amount of 0 gives a factor of 1 and 0.5 gives 2.25. A slider at 0.5 with both boosts on
    // then yields 0.25 * 2.25 * 2.25, about 1.27, so the gain can exceed 1.
    const float amount = float(settings.boostAmount);
    const float boost = (amount + 1) * (amount + 1);
    // The duck level is squared like the slider, so 0.5 leaves a quarter of the gain; an exempt
    // app keeps its full gain.
    const float duck = calls_.isDuckExempt(app.id) ? 1.0f : calls_.duckLevel() * calls_.duckLevel();
    const float output = settings.isLouder ? boost : 1.0f;
    const float own = level.isBoosted ? levelGain * boost : levelGain;
    return duck * (output * own);
}

EQ LevelsInForce::eqGains(const AudioApp& app) const {
    return eqGains(effectiveLevel(app.id), tone(app));
}

EQ LevelsInForce::eqGains(const AppVolume& level, const OutputSound::Tone& settings) {
    // The app's own switch applies the output's curve to that app alone.
    return settings.isEQOn || level.isEQOn ? settings.eq : EQ{};
}

LevelsInForce::Targets LevelsInForce::targets(const AudioApp& app) const {
    return targets(app, effectiveLevel(app.id));
}

LevelsInForce::Targets LevelsInForce::targets(const AudioApp& app, const AppVolume& level) const {
    Targets targets;
    targets.level = level;
    // Device and default are looked up once and everything below derives from them, so the gain
    // and equaliser match the device reported with them.
    targets.device = routedDevice(app);
    targets.fallback = devices_.defaultDevice();
    // The same rule as isRoutedAway, applied to the devices already found; the two must stay in
    // agreement.
    targets.away = targets.fallback ? targets.device && targets.device->uid != targets.fallback->uid
                                    : targets.device.has_value();
    const OutputSound::Tone settings = tone(targets.device, targets.away);
    targets.gain = tapGain(app, targets.level, settings);
    targets.eq = eqGains(targets.level, settings);
    return targets;
}

} // namespace mufflin
