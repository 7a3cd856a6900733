/*
 * Presents one output's card from the device, apps and look that the view hands in, plus the level
 * and sound settings read from the model. reload() copies the device's level into the fields that
 * the getters return, and user actions are sent to the device monitor under the device's id.
 */
#include "panel/OutputCardPresenter.hpp"

#include "audio/OutputDeviceMonitor.hpp"
#include "features/OutputProfiles.hpp"
#include "features/SoundModel.hpp"
#include "model/VolumeController.hpp"
#include "platform/OutsideText.hpp"
#include "toolkit/Look.hpp"

#include <QJSValue>
#include <QLocale>

namespace mufflin {

QString OutputCardPresenter::forText(const QStringList& appNames) {
    return QStringLiteral("For ") + QLocale().createSeparatedList(appNames);
}

void OutputCardPresenter::setDevice(const QVariant& device) {
    setDevice(device.value<OutputDevice>());
}

void OutputCardPresenter::setDevice(const OutputDevice& device) {
    // The display name is compared as well as the device, so a new name on an otherwise equal
    // device still gets through.
    if (device_ == device && device_.displayName() == device.displayName()) return;
    device_ = device;
    emit inputsChanged();
    // The level fields describe the previous device until they are read again. changed() follows
    // in any case, because name, symbol and key come straight from device_.
    refresh();
    emit changed();
}

void OutputCardPresenter::setApps(const QVariant& apps) {
    // Only an exact list of AudioApp is taken whole; anything else is unpacked element by element,
    // and an element that cannot give an AudioApp becomes a default one.
    if (apps.canConvert<QList<AudioApp>>() && apps.metaType() == QMetaType::fromType<QList<AudioApp>>())
        return setApps(apps.value<QList<AudioApp>>());
    // From QML the list arrives as a script array.
    const QVariant plain =
        apps.metaType() == QMetaType::fromType<QJSValue>() ? apps.value<QJSValue>().toVariant() : apps;
    QList<AudioApp> list;
    for (const QVariant& app : plain.toList())
        list << app.value<AudioApp>();
    setApps(list);
}

void OutputCardPresenter::setApps(const QList<AudioApp>& apps) {
    if (apps_ == apps) return;
    apps_ = apps;
    emit inputsChanged();
    emit changed();
}

void OutputCardPresenter::setLook(Look* look) {
    if (look_ == look) return;
    // Without this the previous look would go on causing changed() here.
    disconnect(lookConnection_);
    look_ = look;
    if (look_) lookConnection_ = connect(look_, &Look::changed, this, &OutputCardPresenter::changed);
    emit inputsChanged();
    emit changed();
}

QString OutputCardPresenter::statusText() const {
    if (unavailable_) return QStringLiteral("Fixed by this output");
    QStringList names;
    for (const AudioApp& app : apps_)
        names << platform::shownName(app.name);
    return forText(names);
}

QColor OutputCardPresenter::badgeColor() const {
    if (!look_) return {};
    return muted_ ? look_->muted() : look_->pink();
}

QString OutputCardPresenter::effectHue() const {
    return cards::effectHue(settings().isLouder, settings().isEQOn);
}

RowActions::Summary OutputCardPresenter::summary() const {
    return cards::outputSummary(muted_, settings().isLouder, settings().isEQOn);
}

SoundSettings OutputCardPresenter::readSettings() const {
    if (!sound()) return {};
    const OutputProfiles& profiles = sound()->profiles();
    return profiles.settings(profiles.target(device_));
}

bool OutputCardPresenter::reload() {
    if (!controller()) return false;
    const auto& levels = controller()->devices().levels();
    const auto it = levels.find(device_.id);
    // An output absent from the levels ends as not muted, volume 1.0, unavailable and without
    // mute. One listed without a volume is also shown at 1.0 and unavailable, yet keeps its own
    // mute state.
    const std::optional<OutputDeviceMonitor::OutputLevel> level =
        it == levels.end() ? std::nullopt : std::optional(*it);
    bool differs = keep(muted_, level ? level->isMuted : false);
    differs |= keep(volume_, level && level->volume ? *level->volume : 1.0f);
    differs |= keep(unavailable_, !level || !level->volume);
    differs |= keep(canMute_, level ? level->canMute : false);
    return differs;
}

void OutputCardPresenter::setVolume(float volume) {
    VolumeController* vc = controller();
    if (!vc) return;
    // The id is copied into the callback, so the callback does not depend on device_, which the
    // view may replace.
    const AudioObjectID id = device_.id;
    cards::changeLevel(volume_, volume, [vc, id](float v) { vc->devices().setVolumeFromPanel(id, v); });
}

void OutputCardPresenter::trackMoved(float volume) {
    if (unavailable_) return;
    setVolume(volume);
}

void OutputCardPresenter::scrolled(float volume) {
    if (unavailable_) return;
    setVolume(volume);
}

void OutputCardPresenter::pressMute() {
    if (!controller() || !canMute_) return;
    // The new state is the opposite of the one reload() last read.
    controller()->devices().setMutedFromPanel(!muted_, device_.id);
}

} // namespace mufflin
