#include "panel/AppCardPresenter.hpp"

#include "features/OutputProfiles.hpp"
#include "model/VolumeController.hpp"
#include "toolkit/Palette.hpp"

namespace mufflin {

RowActions::Summary AppCardPresenter::summaryFor(const Flags& f) {
    using Hue = Palette::Hue;
    if (f.isMuted)
        return {QStringLiteral("speaker.slash.fill"), RoundIconStyle::Muted, {}, QStringLiteral("mute")};
    if (f.isInCall)
        return {QStringLiteral("phone.fill"), RoundIconStyle::Feature, Palette::hueName(Hue::yellow),
                QStringLiteral("calls")};
    if (f.isBoosted)
        return {QStringLiteral("bolt.fill"), RoundIconStyle::Feature, Palette::hueName(Hue::orange),
                QStringLiteral("boost")};
    if (f.isEQOn)
        return {QStringLiteral("slider.vertical.3"), RoundIconStyle::Feature, Palette::hueName(Hue::teal),
                QStringLiteral("boost")};
    if (f.isPinned) return {QStringLiteral("pin.fill"), RoundIconStyle::On, {}, QStringLiteral("pin")};
    return {QStringLiteral("ellipsis"), RoundIconStyle::Off, {}, QStringLiteral("mute")};
}

void AppCardPresenter::setApp(const QVariant& app) {
    setApp(app.value<AudioApp>());
}

void AppCardPresenter::setApp(const AudioApp& app) {
    if (app_ == app) return;
    app_ = app;
    emit inputsChanged();
    refresh();
    emit changed();
}

QString AppCardPresenter::effectHue() const {
    return cards::effectHue(level_.isBoosted, level_.isEQOn);
}

RowActions::Summary AppCardPresenter::summary() const {
    return summaryFor({level_.isMuted, inCall_, level_.isBoosted, level_.isEQOn, pinned_});
}

SoundSettings AppCardPresenter::readSettings() const {
    if (!controller()) return {};
    return controller()->profiles().settingsInForce();
}

bool AppCardPresenter::reload() {
    VolumeController* vc = controller();
    if (!vc || app_.id.isEmpty()) return false;
    const auto route = vc->route(app_.id);
    bool differs = keep(level_, vc->effectiveLevel(app_.id));
    differs |= keep(pinned_, vc->pinnedAppIDs().contains(app_.id));
    differs |= keep(inCall_, vc->isInCall(app_.id));
    differs |= keep(routeName_, route ? route->name : QString());
    return differs;
}

void AppCardPresenter::changeVolume(float volume) {
    QPointer<VolumeController> vc = controller();
    if (!vc) return;
    const QString id = app_.id;
    cards::changeLevel(level_.volume, volume, [vc, id](float v) {
        // The app as the model lists it now; a card fading out changes nothing.
        for (const AudioApp& listed : vc->allApps())
            if (listed.id == id) return vc->changeVolume(listed, v);
    });
}

void AppCardPresenter::trackMoved(float volume) {
    changeVolume(volume);
}

void AppCardPresenter::scrolled(float volume) {
    changeVolume(volume);
}

void AppCardPresenter::pressMute() {
    VolumeController* vc = controller();
    if (!vc) return;
    for (const AudioApp& listed : vc->allApps())
        if (listed.id == app_.id) return vc->changeMute(listed);
}

void AppCardPresenter::pressPin() {
    VolumeController* vc = controller();
    if (!vc || app_.id.isEmpty()) return;
    const bool pinned = vc->pinnedAppIDs().contains(app_.id);
    vc->setPinned(pinned ? PanelPlacement::automatic : PanelPlacement::pinned, app_.id);
}

} // namespace mufflin
