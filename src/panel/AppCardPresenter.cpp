/*
 * Turns one app object's state into what its card shows. AppItem::changed leads to refresh, reload
 * copies the state into flags_, and the summary and effect hue are computed from that copy. Level
 * changes go the other way, through the app object.
 */
#include "panel/AppCardPresenter.hpp"

#include "features/OutputProfiles.hpp"
#include "features/SoundModel.hpp"
#include "model/AppItem.hpp"
#include "model/VolumeController.hpp"
#include "toolkit/Palette.hpp"

namespace mufflin {

// The order of the tests is the priority: an app both boosted and equalised gets the orange bolt,
// not the teal slider. Both carry the id "boost", and with no flag set the ellipsis stands for the
// mute button.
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

AppItem* AppCardPresenter::app() const {
    return app_;
}

void AppCardPresenter::setApp(AppItem* app) {
    if (app_ == app) return;
    if (app_) disconnect(app_, nullptr, this, nullptr);
    app_ = app;
    if (app_) connect(app_, &AppItem::changed, this, &CardPresenter::refresh);
    emit inputsChanged();
    refresh();
}

QString AppCardPresenter::effectHue() const {
    return cards::effectHue(flags_.isBoosted, flags_.isEQOn);
}

RowActions::Summary AppCardPresenter::summary() const {
    return summaryFor(flags_);
}

SoundSettings AppCardPresenter::readSettings() const {
    if (!sound()) return {};
    return sound()->profiles().settingsInForce();
}

bool AppCardPresenter::reload() {
    // With no app the last flags stay as they are, and no difference is reported.
    if (!app_) return false;
    bool differs = keep(flags_, Flags{app_->isMuted(), app_->isInCall(), app_->isBoosted(), app_->isEQOn(),
                                      app_->isPinned()});
    // The right side of |= runs each time, so these values are stored even when the flags already
    // differed; with || a later reload would report them again.
    differs |= keep(playing_, app_->isPlaying());
    differs |= keep(volume_, app_->volume());
    return differs;
}

void AppCardPresenter::trackMoved(float volume) {
    if (!app_) return;
    // The write runs at once, while the app and this card are there.
    cards::changeLevel(app_->volume(), volume, [this](float v) { app_->setVolume(v); });
}

void AppCardPresenter::scrolled(float volume) {
    trackMoved(volume);
}

} // namespace mufflin
