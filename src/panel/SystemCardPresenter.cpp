/*
 * State flows in through reload, which gathers the output's volume, mute and abilities and has
 * statusLine choose the one status line from them. User actions flow out through setVolume and
 * pressMute to the device monitor, addressed to whichever output is the default at that moment.
 * pressMute does not touch muted_; the button's new state arrives with a later reload.
 */
#include "panel/SystemCardPresenter.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/QuietBreakGuard.hpp"
#include "features/SoundModel.hpp"
#include "model/VolumeController.hpp"
#include "panel/PanelPresenter.hpp"
#include "platform/OutsideText.hpp"
#include "toolkit/Palette.hpp"

namespace mufflin {

// The order of the tests is the precedence, so moving one changes what the user sees: an output
// that cannot be set reports fixed even during a call, and a held mute hides the call. With
// nothing to report the line has Status::none and an empty text.
SystemCardPresenter::Line SystemCardPresenter::statusLine(const Inputs& in) {
    if (!in.isSettable) return {Status::fixed, QStringLiteral("Fixed by this output"), {}, {}, {}, {}};
    if (in.isMuteHeld)
        return {Status::held,
                QStringLiteral("Kept muted by something else"),
                {},
                QStringLiteral("Something else on this computer mutes it again as soon as it's unmuted, "
                               "so Mufflin leaves it muted."),
                {},
                {}};
    if (in.callAppName) {
        // The converted name is for the texts; the comparison with "screen sharing" below reads
        // the raw value.
        const QString name = platform::shownName(*in.callAppName);
        return {Status::call,
                QStringLiteral("Others turned down for ") + name,
                *in.callAppName == QLatin1String("screen sharing")
                    ? QStringLiteral("Others turned down")
                    : QStringLiteral("Others turned down for a call"),
                QStringLiteral("Other apps are turned down while ") + name +
                    QStringLiteral(" uses the microphone"),
                QStringLiteral("phone.fill"),
                Palette::hueName(Palette::Hue::yellow)};
    }
    // What counts is that a level is present, so one of 0 also gives this line; the number itself
    // is not shown.
    if (in.loweredTo)
        return {Status::lowered,
                QStringLiteral("Turned down after a break"),
                {},
                {},
                QStringLiteral("cup.and.saucer.fill"),
                Palette::hueName(Palette::Hue::green)};
    if (in.effectsSummary) return {Status::effects, *in.effectsSummary, {}, {}, {}, {}};
    return {};
}

QString SystemCardPresenter::effectHue() const {
    return cards::effectHue(settings().isLouder, settings().isEQOn);
}

RowActions::Summary SystemCardPresenter::summary() const {
    return cards::outputSummary(muted_, settings().isLouder, settings().isEQOn);
}

SoundSettings SystemCardPresenter::readSettings() const {
    // Without a sound model the card falls back to default settings.
    if (!sound()) return {};
    const OutputProfiles& profiles = sound()->profiles();
    return profiles.settings(profiles.currentTarget());
}

bool SystemCardPresenter::reload() {
    // The fields keep their last values while there is no sound model.
    if (!sound()) return false;
    const VolumeController* vc = controller();
    const OutputDeviceMonitor& devices = vc->devices();
    // The calls are joined with |= and not ||, which would skip the remaining fields after the
    // first difference and leave them stale.
    bool differs = keep(volume_, devices.outputVolume());
    differs |= keep(muted_, devices.isOutputMuted());
    differs |= keep(settable_, devices.canSetVolume());
    differs |= keep(mutable_, devices.canMute());
    differs |= keep(line_, statusLine({devices.canSetVolume(), devices.isMuteHeld(), vc->callAppName(),
                                       sound()->quietBreak().loweredTo(),
                                       PanelPresenter::effectsSummary(sound()->profiles())}));
    return differs;
}

void SystemCardPresenter::setVolume(float volume) {
    VolumeController* vc = controller();
    if (!vc) return;
    // The default device is looked up when the callback runs, so the level goes to the output that
    // is the default then. The true asks for the unmute that goes with a volume change.
    cards::changeLevel(volume_, volume, [vc](float v) {
        OutputDeviceMonitor& devices = vc->devices();
        devices.setVolume(devices.defaultDeviceID(), true, v);
    });
}

void SystemCardPresenter::trackMoved(float volume) {
    setVolume(volume);
}

void SystemCardPresenter::scrolled(float volume) {
    // A scroll can arrive over the card while its output has no settable volume; it is dropped
    // here, whereas trackMoved has no such test.
    if (!settable_) return;
    setVolume(volume);
}

void SystemCardPresenter::pressMute() {
    VolumeController* vc = controller();
    if (!vc || !mutable_) return;
    OutputDeviceMonitor& devices = vc->devices();
    // The copy keeps both decisions below on the state before the press, even if muted_ is
    // reloaded in between.
    const bool wasMuted = muted_;
    devices.setMuted(!wasMuted, devices.defaultDeviceID());
    if (wasMuted) devices.startHeldCheck(devices.defaultDeviceID());
}

} // namespace mufflin
