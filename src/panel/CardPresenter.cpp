/*
 * Keeps a panel card in step with the volume model. observe() ties the signals of the controller,
 * devices, output profiles, presets and quiet break to one slot, refresh(), which has the subclass
 * reload its own state and then rereads the sound settings. The view hears of it through changed
 * only if one of the two differs, so a burst of model signals costs rereads but no needless
 * redraws. The free functions in cards hold the choices that need no model.
 */
#include "panel/CardPresenter.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/PresetController.hpp"
#include "features/QuietBreakGuard.hpp"
#include "features/SoundModel.hpp"
#include "model/VolumeController.hpp"
#include "toolkit/Palette.hpp"
#include "toolkit/VolumeTrack.hpp"

namespace mufflin {

namespace cards {

QString effectHue(bool isLouder, bool isEQOn) {
    if (isLouder) return Palette::hueName(Palette::Hue::orange);
    if (isEQOn) return Palette::hueName(Palette::Hue::teal);
    return {};
}

// The first match wins: a muted output with Louder and the equaliser on shows the mute icon, and
// the bolt hides the sliders.
RowActions::Summary outputSummary(bool isMuted, bool isLouder, bool isEQOn) {
    if (isMuted)
        return {QStringLiteral("speaker.slash.fill"), RoundIconStyle::Muted, {}, QStringLiteral("mute")};
    if (isLouder)
        return {QStringLiteral("bolt.fill"), RoundIconStyle::Feature, Palette::hueName(Palette::Hue::orange),
                QStringLiteral("boost")};
    if (isEQOn)
        return {QStringLiteral("slider.vertical.3"), RoundIconStyle::Feature,
                Palette::hueName(Palette::Hue::teal), QStringLiteral("boost")};
    return {QStringLiteral("ellipsis"), RoundIconStyle::Off, {}, QStringLiteral("mute")};
}

// The comparison is exact, so even the smallest step away from the drawn level ticks and writes.
bool changeLevel(float drawn, float v, const std::function<void(float)>& write) {
    if (v == drawn) return false;
    volumetrack::detentHaptic(v);
    write(v);
    return true;
}

} // namespace cards

SoundModel* CardPresenter::sound() const {
    return sound_;
}

VolumeController* CardPresenter::controller() const {
    return sound_ ? &sound_->controller() : nullptr;
}

void CardPresenter::setSound(SoundModel* sound) {
    if (sound_ == sound) return;
    sound_ = sound;
    observe();
    emit soundChanged();
    refresh();
}

// reload() runs first and its result is combined with |=, so the settings are kept up to date even
// when the card's own state has already changed. reload() and readSettings() are pure virtual
// here, so this must not be called from the base constructor.
void CardPresenter::refresh() {
    bool differs = reload();
    differs |= keep(settings_, readSettings());
    if (differs) emit changed();
}

// Drops the connections to the previous model before making new ones; otherwise a replaced model
// would still cause refreshes. With no model the list stays empty.
void CardPresenter::observe() {
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    if (!sound_) return;
    const auto on = [this](auto* sender, auto signal) {
        connections_ << connect(sender, signal, this, &CardPresenter::refresh);
    };
    // An app card follows its app's object; the model's own news a card shows is the call.
    VolumeController* vc = &sound_->controller();
    on(vc, &VolumeController::callChanged);
    OutputDeviceMonitor* devices = &vc->devices();
    on(devices, &OutputDeviceMonitor::devicesChanged);
    on(devices, &OutputDeviceMonitor::defaultDeviceIDChanged);
    on(devices, &OutputDeviceMonitor::outputVolumeChanged);
    on(devices, &OutputDeviceMonitor::isOutputMutedChanged);
    on(devices, &OutputDeviceMonitor::isMuteHeldChanged);
    on(devices, &OutputDeviceMonitor::canSetVolumeChanged);
    on(devices, &OutputDeviceMonitor::canMuteChanged);
    on(devices, &OutputDeviceMonitor::levelsChanged);
    OutputProfiles* profiles = &sound_->profiles();
    on(profiles, &OutputProfiles::globalChanged);
    on(profiles, &OutputProfiles::outputsChanged);
    on(profiles, &OutputProfiles::currentKeyChanged);
    PresetController* presets = &sound_->presets();
    on(presets, &PresetController::activeIDChanged);
    on(presets, &PresetController::levelsChanged);
    on(presets, &PresetController::outputsChanged);
    on(&sound_->quietBreak(), &QuietBreakGuard::loweredToChanged);
}

} // namespace mufflin
